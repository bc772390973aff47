// Builds random ASCII expressions and searches random bytes with them: the
// search that confirms whole-buffer candidates must give exactly what the
// stretch-by-stretch search gives, forward, backward and in Replace All, and
// no match may hold a byte of 0x80 or more.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "large/hex_search.h"

namespace {

// Long literals push the engine off its DFA; the backward refinement then
// costs seconds, which says nothing about agreement.
constexpr std::size_t max_query = 128;
constexpr std::size_t max_bytes = 8192;
// Generous for 8 KiB under sanitizers; a super-linear run blows far past it.
constexpr auto time_bound = std::chrono::seconds(10);

void fail(const char* what) {
  std::fprintf(stderr, "hex regex fuzz: %s\n", what);
  std::abort();
}

void check_match(std::span<const std::uint8_t> bytes, const std::optional<bq::large::AsciiRegexMatch>& match) {
  if (!match) return;
  if (match->length == 0 || match->offset + match->length > bytes.size()) fail("match outside the buffer");
  for (std::uint64_t i = match->offset; i < match->offset + match->length; ++i) {
    if (bytes[i] >= 0x80) fail("match holds a high byte");
  }
  if ((match->length <= 256) != match->bytes.has_value()) fail("bytes given for the wrong length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto started = std::chrono::steady_clock::now();
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t end = rest.find('\0');
  const std::string_view query = rest.substr(0, std::min(end, max_query));
  const std::string_view text = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            std::min(text.size(), max_bytes));

  auto regex = bq::large::build_ascii_regex(query);
  if (!regex) {
    if (regex.error().empty()) fail("empty error text");
    return 0;
  }
  using bq::large::RunSearch;
  const std::uint64_t cursors[] = {0, flags, bytes.size() / 2, bytes.size(), bytes.size() + 1};
  for (std::uint64_t cursor : cursors) {
    for (int way = 0; way < 4; ++way) {
      const bool backwards = way & 1, inclusive = way & 2;
      auto fast = bq::large::find_ascii_regex_match(bytes, *regex, cursor, backwards, inclusive, RunSearch::Candidates);
      auto plain = bq::large::find_ascii_regex_match(bytes, *regex, cursor, backwards, inclusive, RunSearch::EachRun);
      if (fast != plain) fail("candidate search and stretch search disagree");
      check_match(bytes, fast);
    }
  }
  const std::uint64_t start = bytes.empty() ? 0 : flags % (bytes.size() + 1);
  const std::uint8_t replacement[] = {'#', '1'};
  const auto count = static_cast<std::size_t>(flags >> 6) % 3;
  auto fast =
      bq::large::plan_regex_replacements(bytes, start, *regex, std::span(replacement, count), RunSearch::Candidates);
  auto plain =
      bq::large::plan_regex_replacements(bytes, start, *regex, std::span(replacement, count), RunSearch::EachRun);
  if (!fast || !plain) fail("a small plan failed");
  if (fast->content != plain->content || fast->count != plain->count) fail("Replace All plans disagree");

  if (std::chrono::steady_clock::now() - started > time_bound) fail("run exceeded the time bound");
  return 0;
}
