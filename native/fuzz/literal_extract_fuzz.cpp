// The required texts of random queries: every match the engine finds holds
// one of them, the scan never skips a match's place, and the scan finds their
// first place exactly as a naive search. The same for the required bytes of
// an expression: every match inside a line holds one of them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "search/byte_set_scan.h"
#include "search/literal_scan.h"
#include "search/search_pattern.h"

namespace {

// The limit holds for the query and the text separately, so an input can use up to 8192 bytes plus
// the flag byte and the separator.
constexpr std::size_t max_part = 4096;

// Splits at the first zero byte and moves rest past it. Without one, the whole remainder is the
// part and rest becomes empty, so an input with no zero byte gives a query and an empty text.
std::string_view take_part(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  // The cut comes after rest has moved on, so the tail of an overlong query is dropped and does
  // not leak into the text.
  return part.substr(0, max_part);
}

void fail(const char* what) {
  std::fprintf(stderr, "literal extract fuzz: %s\n", what);
  std::abort();
}

// ASCII only and independent of the locale: "A" (65) becomes "a" (97), while bytes of 0x80 or more
// stay as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// at must not exceed text.size(), because the subtraction is unsigned. With fold only the text is
// lowered, so the needle must already be lower case: "xABC" holds "abc" at 1, but not at 2, where
// two bytes remain.
bool holds_at(std::string_view text, std::size_t at, const std::string& needle, bool fold) {
  if (needle.size() > text.size() - at) return false;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    if ((fold ? lower(text[at + i]) : text[at + i]) != needle[i]) return false;
  }
  return true;
}

// Places form the outer loop, so the earliest place wins whatever the order of the alternatives.
std::size_t first_naive(const bq::workspace::RequiredLiterals& literals, std::string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    for (const std::string& needle : literals.alternatives) {
      if (holds_at(text, at, needle, literals.fold)) return at;
    }
  }
  return std::string_view::npos;
}

void check_required_bytes(std::string_view query, bool case_sensitive, bool whole_word, std::string_view text) {
  const auto set = bq::workspace::required_bytes(query, case_sensitive);
  if (!set) return;
  if (set->contains('\n') || set->contains('\r')) fail("a line break among the required bytes");
  const auto pattern = bq::workspace::build_search_regex(query, true, case_sensitive, whole_word, false, false);
  if (!pattern) return;
  const bq::workspace::ByteSetScan scan(*set);
  bq::workspace::MatchIterator matches(*pattern, text);
  while (auto span = matches.next()) {
    const std::string_view match = text.substr(span->start, span->size());
    // The required bytes are promised only for matches inside one line, so a match across a break
    // proves nothing.
    if (match.find_first_of("\r\n") != std::string_view::npos) continue;
    // An empty match also fails here, as none_of is true for no bytes: an expression that can
    // match nothing must give no set.
    if (std::ranges::none_of(match, [&](char c) { return set->contains(static_cast<unsigned char>(c)); })) {
      fail("a match holds none of the required bytes");
    }
    // A miss counts as a skip too, since npos is larger than any end.
    if (scan.find(text, span->start) >= span->end) fail("the byte scan skips a match");
  }
  for (std::size_t from : {std::size_t{0}, text.size() / 3, text.size() / 2}) {
    std::size_t naive = from;
    while (naive < text.size() && !set->contains(static_cast<unsigned char>(text[naive]))) ++naive;
    // The loop stops at the text's size when nothing is found, while the scan reports npos.
    if (naive >= text.size()) naive = std::string_view::npos;
    if (scan.find(text, from) != naive) fail("the byte scan and a naive search disagree");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view query = take_part(rest);
  const std::string_view text = take_part(rest);
  // A query with a line break is searched across lines, without these texts.
  if (query.find_first_of("\r\n") != std::string_view::npos) return 0;
  const bool regex = flags & 0x01;
  const bool case_sensitive = flags & 0x02;
  const bool whole_word = flags & 0x04;

  // The byte mode bit counts only for an expression: flags 0x09 select it, 0x08 alone leaves a
  // plain query in Unicode mode.
  const bool bytes = regex && (flags & 0x08);
  const auto mode = bytes ? bq::workspace::TextMode::Bytes : bq::workspace::TextMode::Unicode;
  const auto literals = bq::workspace::required_literals(query, regex, case_sensitive, mode);
  // Only a case-sensitive plain query keeps its case; an expression's texts are folded even when
  // its match is case-sensitive.
  if (literals.fold != (regex || !case_sensitive)) fail("fold flag differs from the case rule");
  if (literals.alternatives.size() > bq::workspace::max_required_alternatives) fail("too many alternatives");
  for (const std::string& needle : literals.alternatives) {
    if (needle.size() < 3) fail("an alternative shorter than three bytes");
    if (literals.fold) {
      for (char c : needle) {
        // Unicode case folding also pairs "k" with the Kelvin sign and "s" with the long s. Both
        // are several bytes in UTF-8, so a scan that folds only ASCII would pass over such a
        // match.
        const bool folds_outside = !bytes && !case_sensitive && (c == 'k' || c == 's');
        if (static_cast<unsigned char>(c) >= 0x80 || lower(c) != c || folds_outside) {
          fail("a folded alternative with a byte that folds outside ASCII");
        }
      }
    }
  }
  // Runs before the return below, so an expression without required texts still has its required
  // bytes checked.
  if (regex && !bytes) check_required_bytes(query, case_sensitive, whole_word, text);
  if (literals.empty()) return 0;

  const bq::workspace::LiteralScan scan(literals);
  // The byte mode pattern is compiled directly and ignores whole_word.
  auto pattern = bytes ? [&] {
    bq::workspace::PatternOptions options;
    options.mode = bq::workspace::TextMode::Bytes;
    options.case_insensitive = !case_sensitive;
    return bq::workspace::SearchPattern::compile(query, options);
  }()
                       : bq::workspace::build_search_regex(query, regex, case_sensitive, whole_word, false, false);
  // A query that does not compile skips only the match checks; the scan is still compared with the
  // naive search below.
  if (pattern) {
    bq::workspace::MatchIterator matches(*pattern, text);
    while (auto span = matches.next()) {
      const std::string_view match = text.substr(span->start, span->size());
      bool held = false;
      // Looks inside the match alone, so a required text that merely overlaps or follows it does
      // not count.
      for (std::size_t at = 0; at < match.size() && !held; ++at) {
        for (const std::string& needle : literals.alternatives) {
          if (holds_at(match, at, needle, literals.fold)) {
            held = true;
            break;
          }
        }
      }
      if (!held) fail("a match holds none of the required texts");
      // The filter jumps to the scan's next hit: it must not pass the match.
      if (!scan.empty() && scan.find(text, span->start) >= span->end) fail("the scan skips a match");
    }
  }

  for (std::size_t from : {std::size_t{0}, text.size() / 3, text.size() / 2}) {
    if (scan.find(text, from) != first_naive(literals, text, from)) fail("the scan and a naive search disagree");
  }
  return 0;
}
