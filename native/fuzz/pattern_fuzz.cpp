// Compiles random search patterns and glob lists and runs them over random text:
// no input may crash, break the match-order rules or take more than linear time.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "documents/utf8.h"
#include "large/regex_request.h"
#include "search/glob_list.h"
#include "search/replace_template.h"
#include "search/search_pattern.h"

namespace {

// The query, the text and the extra part are each held to this many bytes, whatever the size of
// the input.
constexpr std::size_t max_part = 4096;
// Generous for 4 KiB of text under sanitizers; a super-linear run blows far past it.
constexpr auto time_bound = std::chrono::seconds(5);

// Gives the bytes before the next NUL and moves rest past it. When no NUL is left it takes
// everything and empties rest, so "ab" alone gives "ab" and then only empty parts.
std::string_view take_part(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  // The cut comes after rest has moved on, so the tail of a long part is dropped and does not
  // spill into the next part.
  return part.substr(0, max_part);
}

void fail(const char* what, std::string_view detail = {}) {
  // A string_view need not end in a NUL, so its length is passed as the precision.
  std::fprintf(stderr, "pattern fuzz: %s %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void run_matches(const bq::workspace::SearchPattern& pattern, std::string_view text, std::string_view replacement) {
  bq::workspace::MatchIterator matches(pattern, text);
  bq::workspace::Captures captures;
  const std::size_t dollars = bq::workspace::count_dollars(replacement);
  std::string expansion;
  std::size_t count = 0;
  std::size_t previous_end = 0;
  while (matches.next(captures)) {
    const auto whole = captures.whole();
    // A start equal to the previous end is allowed, since matches may touch or be empty; an
    // overlap is not.
    if (whole.start < previous_end || whole.end < whole.start || whole.end > text.size()) fail("match out of order");
    // A text of n bytes has n + 1 places for an empty match: "ab" allows three, at 0, 1 and 2.
    // This also ends the loop if the iterator stops advancing.
    if (++count > text.size() + 1) fail("more matches than positions");
    for (std::size_t i = 0; i < captures.size(); ++i) {
      // A group that took no part in the match has no span and is skipped.
      if (const auto& group = captures.span(i); group && (group->end > text.size() || group->start > group->end)) {
        fail("group out of the text");
      }
    }
    (void)bq::large::check_capture_expansion(captures, replacement, dollars, expansion);
    previous_end = whole.end;
  }
  // The first iterator is used up, so the pass without captures needs its own, started again at
  // the beginning of the text.
  bq::workspace::MatchIterator spans(pattern, text);
  std::size_t again = 0;
  while (spans.next()) ++again;
  if (again != count) fail("span and capture iteration disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no flag byte, and size - 1 below would wrap around.
  if (size == 0) return 0;
  const auto started = std::chrono::steady_clock::now();
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view query = take_part(rest);
  const std::string_view text = take_part(rest);
  const std::string_view extra = take_part(rest);

  // In this mode a query that does not compile is simply skipped. Bit 0x02 turns case-insensitive
  // matching on here, while for the reference pattern further down it turns it off.
  if (flags & 0x40) {
    bq::workspace::PatternOptions options{.mode = bq::workspace::TextMode::Bytes,
                                          .case_insensitive = (flags & 0x02) != 0,
                                          .multi_line = (flags & 0x08) != 0,
                                          .size_limit = 1024 * 1024};
    if (auto pattern = bq::workspace::SearchPattern::compile(query, options)) run_matches(*pattern, text, extra);
  } else {
    auto pattern =
        bq::workspace::build_search_regex(query, flags & 0x01, flags & 0x02, flags & 0x04, flags & 0x08, flags & 0x10);
    if (pattern) {
      run_matches(*pattern, text, extra);
      if (!(flags & 0x01) && (flags & 0x10)) {
        // A plain query is found without the engine; the engine must agree.
        bq::workspace::PatternOptions options{.case_insensitive = !(flags & 0x02), .whole_word = (flags & 0x04) != 0};
        // Escaping makes the engine look for the literal characters of the query, which is what
        // the plain search does.
        auto reference = bq::workspace::SearchPattern::compile(bq::workspace::escape_pattern(query), options);
        if (!reference) fail("a plain query compiles only one way");
        bq::workspace::MatchIterator fast(*pattern, text);
        bq::workspace::MatchIterator engine(*reference, text);
        while (true) {
          auto a = fast.next();
          auto b = engine.next();
          // Comparing before testing for the end also catches one side stopping early. Once the
          // two are equal, an empty a means that b has ended too.
          if (a != b) fail("plain query found differently by the engine");
          if (!a) break;
        }
      }
    } else if (pattern.error().empty()) {
      fail("empty error text");
    }
  }

  // This runs whatever became of the pattern. The text and the query serve as names to match, and
  // the answers are ignored.
  if (auto globs = bq::workspace::compile_glob_list(extra)) {
    (void)globs->matches(text);
    (void)globs->matches(query);
  } else if (bq::documents::is_utf8(extra) && !globs.error().starts_with("error parsing glob '") &&
             !globs.error().starts_with("Compiled regex")) {
    // Lists from the page are valid UTF-8; other bytes need only not crash.
    fail("unexpected glob error", globs.error());
  }

  // The clock started before compilation, so the bound covers the patterns and the globs together.
  if (std::chrono::steady_clock::now() - started > time_bound) fail("run exceeded the time bound");
  return 0;
}
