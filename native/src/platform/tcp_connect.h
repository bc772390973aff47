// A TCP connection to a host name or address, made within a deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace bq::platform {

struct ConnectFailure {
  bool timed_out = false;  // the deadline passed first
  std::string text;        // the system's description otherwise
};

// Resolves `host` (abandoning the resolver at the deadline) and tries its
// addresses in the resolver's order until one accepts. Answers the connected,
// blocking socket; the caller owns it.
std::expected<int, ConnectFailure> connect_tcp(const std::string& host, std::uint16_t port,
                                               std::chrono::steady_clock::time_point deadline);

void close_socket(int socket);

}  // namespace bq::platform
