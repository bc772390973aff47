// A TCP connection to a host name or address, made within a deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace bq::platform {

struct ConnectFailure {
  bool timed_out = false;  // the deadline passed first
  std::string text;        // the system's description otherwise
  bool lookup = false;     // the name was not resolved (empty text: to no address)
};

// A connected, blocking TCP socket, closed when dropped. An empty one holds
// nothing.
class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool is_open() const { return handle_ != closed; }
  void close();
  // Hands the system's handle to a library that takes the connection over
  // and closes it itself; this socket holds nothing afterwards.
  std::intptr_t release();

 private:
  friend struct SocketHandle;  // the platform's own access to the handle
  static constexpr std::intptr_t closed = -1;
  std::intptr_t handle_ = closed;
};

// Whether `host` is a literal IPv4 or IPv6 address rather than a name.
bool is_ip_address(const std::string& host);

// Resolves `host` (abandoning the resolver at the deadline) and tries its
// addresses in the resolver's order until one accepts (only the first with
// `first_only`). Answers the connected socket.
std::expected<Socket, ConnectFailure> connect_tcp(const std::string& host, std::uint16_t port,
                                                  std::chrono::steady_clock::time_point deadline,
                                                  bool first_only = false);

// A new connection to the address `socket` is connected to, at another port.
std::expected<Socket, ConnectFailure> connect_to_peer(const Socket& socket, std::uint16_t port,
                                                      std::chrono::steady_clock::time_point deadline);
bool peer_is_ipv6(const Socket& socket);
struct SocketStop {
  bool timed_out = false;  // `until` passed first
  std::string text;        // the system's description otherwise
};
// What has arrived (0 at the end of the stream), waiting until `until` for the first byte.
std::expected<std::size_t, SocketStop> socket_receive(const Socket& socket, std::span<unsigned char> buffer,
                                                      std::chrono::steady_clock::time_point until);
// What the socket takes now (at least one byte), waiting until `until` for room.
std::expected<std::size_t, SocketStop> socket_send(const Socket& socket, std::span<const unsigned char> bytes,
                                                   std::chrono::steady_clock::time_point until);

}  // namespace bq::platform
