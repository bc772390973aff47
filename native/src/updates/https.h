// One HTTPS GET through libcurl: HTTPS only (redirects too, at most 5), a
// User-Agent, time limits, the announced length and the body in blocks.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bq::updates {

struct HttpsLimits {
  long total_ms = 0;       // the whole exchange; 0: none
  long connect_ms = 0;     // connecting; 0: the client's own
  long stall_seconds = 0;  // ends after this long below 1 byte a second; 0: never
  long buffer_bytes = 65536;
};

struct HttpsFailure {
  bool after_response = false;  // the status and headers had arrived
  bool timed_out = false;
  std::string description;  // the client's short description
};

struct HttpsHandlers {
  // The final response's status was below 400; `length` is the announced one.
  // An error text ends the exchange with it.
  std::function<std::optional<std::string>(std::optional<std::uint64_t> length)> on_response;
  // A block of the body; an error text ends the exchange with it.
  std::function<std::optional<std::string>(std::span<const char> bytes)> on_data;
};

std::expected<void, HttpsFailure> https_get(const std::string& url, std::string_view user_agent,
                                            const HttpsLimits& limits, HttpsHandlers& handlers);

// What a response's header lines said, read one line at a time as the client
// hands them over (the status line of each response in a redirect chain
// starts afresh).
struct ResponseHead {
  long status = 0;  // the status line's three-digit code (100 to 999); 0 when it has none
  bool has_location = false;
  std::optional<std::uint64_t> length;  // the announced length
  bool done = false;                    // the final response's headers have ended
};
void read_response_header(ResponseHead& head, std::string_view line);

// The "content-length" value as an announced length: visible ASCII and tabs,
// trimmed, one or more digits with at most one leading "+", within 64 bits.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The host name of an address ("https://host:port/..." gives "host").
std::string host_of(std::string_view url);

}  // namespace bq::updates
