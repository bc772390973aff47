/*
 * Performs one blocking GET through libcurl's easy interface and feeds the response to the
 * caller's handlers. https_get hands both callbacks the same Exchange: on_header collects header
 * lines into its ResponseHead, and on_write calls start() before the first body block and then
 * passes blocks to on_data. An error text from a handler is kept in abort_reason, stops the
 * transfer and takes precedence over libcurl's own error.
 */
#include "updates/https.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <curl/curl.h>

namespace bq::updates {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded, 'A' (65) to 'a' (97), so the result doesn't depend on the
    // locale.
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

struct Exchange {
  HttpsHandlers* handlers;
  ResponseHead head;     // of the response whose headers are being read
  bool refused = false;  // a status of 400 or more
  bool started = false;  // on_response ran
  std::optional<std::string> abort_reason;

  // Runs once per exchange, when the final response is known. A status of 400 or more becomes an
  // error before the caller's handler sees it, so an error page is never passed on as the body.
  std::optional<std::string> start() {
    started = true;
    if (head.status >= 400) {
      refused = true;
      return "The requested URL returned error: " + std::to_string(head.status);
    }
    return handlers->on_response ? handlers->on_response(head.length) : std::nullopt;
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  read_response_header(static_cast<Exchange*>(user)->head, std::string_view(data, size * count));
  // Reports the whole line as consumed; libcurl ends the transfer on any other count.
  return size * count;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  if (!exchange->started) {
    if (auto error = exchange->start()) {
      exchange->abort_reason = std::move(error);
      return CURL_WRITEFUNC_ERROR;
    }
  }
  if (exchange->handlers->on_data) {
    if (auto error = exchange->handlers->on_data(std::span<const char>(data, size * count))) {
      exchange->abort_reason = std::move(error);
      return CURL_WRITEFUNC_ERROR;
    }
  }
  return size * count;
}

void initialise_once() {
  static std::once_flag once;
  // libcurl's global setup must not run twice at the same time, so concurrent first calls wait
  // here for one of them to do it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void read_response_header(ResponseHead& head, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    // Each response in a redirect chain starts empty, so the length or Location of a redirect
    // can't be taken for the final response's.
    head = ResponseHead{};
    auto space = line.find(' ');
    std::string_view code = space == std::string_view::npos ? std::string_view() : line.substr(space + 1, 3);
    if (code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      // The digits of "HTTP/2 404" give 4 * 100 + 0 * 10 + 4 = 404. A code below 100 leaves the
      // status at 0.
      long status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
      if (status >= 100) head.status = status;
    }
    return;
  }
  if (trim(line).empty()) {
    // The blank line ends one response's headers. After a 1xx, or a 3xx with a Location, another
    // response is expected; a 304 without one is final.
    bool interim = head.status < 200 || (head.status >= 300 && head.status < 400 && head.has_location);
    if (!interim) head.done = true;
    return;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
  // A repeated header replaces the earlier value, and a malformed repeat leaves no length at all.
  if (equal_ignoring_case(name, "content-length")) head.length = parse_content_length(value);
  if (equal_ignoring_case(name, "location")) head.has_location = true;
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    if (!(c == '\t' || (u >= 0x20 && u < 0x7f))) return std::nullopt;
  }
  value = trim(value);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so nothing wraps. After 1844674407370955161 a digit 5 still fits
    // and gives UINT64_MAX, while a digit 6 is refused.
    if (number > (UINT64_MAX - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

std::string host_of(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  // The path is cut off before the search for '@', which could occur in it too: "me@host:8443/a@b"
  // becomes "me@host:8443" and then "host".
  url = url.substr(0, url.find_first_of("/?#"));
  if (auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  // An IPv6 address has colons of its own, so it is cut at the bracket: "[::1]:443" gives "[::1]".
  // With no closing bracket, npos + 1 is 0 and the result is empty.
  if (url.starts_with('[')) return std::string(url.substr(0, url.find(']') + 1));
  return std::string(url.substr(0, url.find(':')));
}

std::expected<void, HttpsFailure> https_get(const std::string& url, std::string_view user_agent,
                                            const HttpsLimits& limits, HttpsHandlers& handlers) {
  initialise_once();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::unexpected(HttpsFailure{false, false, "the HTTPS client could not start"});
  Exchange exchange{&handlers};
  char error[CURL_ERROR_SIZE] = {};
  // A string_view need not end in a null character, which libcurl expects of its strings.
  std::string agent(user_agent);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  // Keeps libcurl from using signals for its time limits, which would affect the other threads of
  // the process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, limits.buffer_bytes);
  // OpenSSL's own variable names the certificates to trust in place of the system's.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && file[0] != '\0') {
    curl_easy_setopt(curl, CURLOPT_CAINFO, file);
  }
  if (limits.total_ms > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.total_ms);
  if (limits.connect_ms > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_ms);
  if (limits.stall_seconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
  }
  CURLcode code = curl_easy_perform(curl);
  // Without a body on_write may never have run, so the status check and on_response take place
  // here instead.
  if (code == CURLE_OK && !exchange.started) {
    // A response without a body.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.head.status);
    if (auto failed = exchange.start()) exchange.abort_reason = std::move(failed);
  }
  curl_easy_cleanup(curl);

  if (exchange.abort_reason) {
    // A refused status counts as no usable response; a stop by a handler counts as one after the
    // response.
    return std::unexpected(HttpsFailure{!exchange.refused, false, std::move(*exchange.abort_reason)});
  }
  if (code == CURLE_OK) return {};
  std::string description = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code));
  bool timed_out = code == CURLE_OPERATION_TIMEDOUT;
  return std::unexpected(HttpsFailure{exchange.head.done, timed_out, std::move(description)});
}

}  // namespace bq::updates
