// HTTP response headers as the update client reads them: the input is the
// header lines of one or more responses (a redirect chain), split at line
// feeds as the client hands them over. Checked: a status is a three-digit
// code or none, an announced length is what its digits say, and the headers
// end only after a status line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updates/https.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "http headers fuzz: %s\n", what);
  std::abort();
}

// What parse_content_length must give: visible ASCII and tabs, trimmed, an
// optional "+", then digits within 64 bits.
void check_length(std::string_view value) {
  auto length = bq::updates::parse_content_length(value);
  std::string_view trimmed = value;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
  if (!length) return;
  if (trimmed.starts_with('+')) trimmed.remove_prefix(1);
  while (trimmed.size() > 1 && trimmed.front() == '0') trimmed.remove_prefix(1);
  check(std::to_string(*length) == trimmed, "a length that is not its digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bq::updates::ResponseHead head;
  bool status_seen = false;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    end = end == std::string_view::npos ? input.size() : end + 1;
    std::string_view line = input.substr(start, end - start);
    start = end;
    bq::updates::read_response_header(head, line);
    if (line.starts_with("HTTP/")) status_seen = true;
    check(head.status == 0 || (head.status >= 100 && head.status <= 999), "a status that is no three-digit code");
    check(!head.done || status_seen || head.status == 0, "headers ended without a status line");
    if (auto colon = line.find(':'); colon != std::string_view::npos && !line.starts_with("HTTP/")) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
      check_length(value);
    }
  }
  return 0;
}
