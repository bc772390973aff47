// A TCP connection to a host name or address, made within a deadline.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace bq::platform {

struct ConnectFailure {
  bool timed_out = false;  // the deadline passed first
  std::string text;        // the system's description otherwise
  bool lookup = false;     // the name was not resolved (empty text: to no address)
};

// Resolves `host` (abandoning the resolver at the deadline) and tries its
// addresses in the resolver's order until one accepts (only the first with
// `first_only`). Answers the connected, blocking socket; the caller owns it.
std::expected<int, ConnectFailure> connect_tcp(const std::string& host, std::uint16_t port,
                                               std::chrono::steady_clock::time_point deadline, bool first_only = false);

void close_socket(int socket);

// While it lives, a write on this thread to a socket whose peer has gone
// fails with EPIPE instead of ending the process (for libraries that write
// with plain write()).
class BrokenPipeGuard {
 public:
  BrokenPipeGuard();
  ~BrokenPipeGuard();
  BrokenPipeGuard(const BrokenPipeGuard&) = delete;
  BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

 private:
  sigset_t previous_{};
  bool pending_before_ = false;
};

// A new connection to the address `socket` is connected to, at another port.
std::expected<int, ConnectFailure> connect_to_peer(int socket, std::uint16_t port,
                                                   std::chrono::steady_clock::time_point deadline);
bool peer_is_ipv6(int socket);
struct SocketStop {
  bool timed_out = false;  // `until` passed first
  std::string text;        // the system's description otherwise
};
// What has arrived (0 at the end of the stream), waiting until `until` for the first byte.
std::expected<std::size_t, SocketStop> socket_receive(int socket, std::span<unsigned char> buffer,
                                                      std::chrono::steady_clock::time_point until);
// What the socket takes now (at least one byte), waiting until `until` for room.
std::expected<std::size_t, SocketStop> socket_send(int socket, std::span<const unsigned char> bytes,
                                                   std::chrono::steady_clock::time_point until);

}  // namespace bq::platform
