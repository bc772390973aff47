// The replacement template expander, against a slow reading of its rules.
// Input: a pattern, the text and the template, separated by NUL bytes. For
// every match of the pattern (a fixed pattern with numbered and named groups
// when the input's does not compile) the expansion must equal the reference's.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "search/replace_template.h"
#include "search/search_pattern.h"

namespace {

using bq::workspace::Captures;
using bq::workspace::SearchPattern;

// The reference compares a name with every group number as text, so the part size and the match
// count are kept small.
constexpr std::size_t max_part = 2048;
constexpr std::size_t max_matches = 64;
// A match of "abc" sets word and leaves groups 2 to 4 without a span, so templates also meet names
// whose group took no part.
constexpr std::string_view fallback_pattern = R"((?P<word>\w+)|(\d)(?P<x_1>.)?|(?P<Z>z)?\$)";

void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "replace template fuzz: %s [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

std::string_view take_part(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return part.substr(0, max_part);
}

// The cast matters: isalnum is undefined for negative values, which bytes above 0x7F have where
// char is signed.
bool name_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The group a name stands for: by number when every character is a digit
// (leading zeros allowed), by name otherwise.
std::optional<std::string_view> group_text(std::string_view name, const SearchPattern& pattern, const Captures& match) {
  std::optional<std::size_t> index;
  // Numbers are compared as text, so a name of thirty digits cannot overflow and just equals no
  // group. "007" becomes "7", and "000", which has no other digit, becomes "0".
  if (name.find_first_not_of("0123456789") == std::string_view::npos) {
    const std::size_t digits = name.find_first_not_of('0');
    const std::string_view value = digits == std::string_view::npos ? "0" : name.substr(digits);
    for (std::size_t i = 0; i < pattern.group_count(); ++i) {
      if (std::to_string(i) == value) index = i;
    }
  } else {
    index = pattern.group_index(name);
  }
  // An unknown group and one that took no part look the same to the caller, which writes nothing
  // for either.
  if (!index || !match.span(*index)) return std::nullopt;
  const auto span = *match.span(*index);
  return match.text().substr(span.start, span.size());
}

// A name runs as far as its characters allow: "$1b" asks for the group "1b", while "${1}b" gives
// group 1 and then a "b".
std::string reference(std::string_view tmpl, const SearchPattern& pattern, const Captures& match) {
  std::string out;
  std::size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl[i] != '$') {
      out += tmpl[i++];
      continue;
    }
    // This comes before the name rules, so "$$1" gives the literal text "$1".
    if (tmpl.substr(i, 2) == "$$") {
      out += '$';
      i += 2;
      continue;
    }
    const bool braced = tmpl.substr(i, 2) == "${";
    std::size_t start = i + (braced ? 2 : 1);
    std::size_t end = start;
    while (end < tmpl.size() && name_character(tmpl[end])) ++end;
    const bool closed = !braced || (end < tmpl.size() && tmpl[end] == '}');
    // Only the "$" is written and the scan resumes right behind it. "${a-b}" thus comes out
    // unchanged, while in "${$1}" the inner "$1" is still expanded.
    if (end == start || !closed) {
      out += '$';
      ++i;
      continue;
    }
    if (auto text = group_text(tmpl.substr(start, end - start), pattern, match)) out += *text;
    // The reference is skipped even when it gave no text, together with its closing brace.
    i = end + (braced ? 1 : 0);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view query = take_part(rest);
  const std::string_view text = take_part(rest);
  const std::string_view tmpl = take_part(rest);

  auto pattern = SearchPattern::compile(query, {});
  // The text and the template still get a test when the input's own pattern is refused.
  if (!pattern) pattern = SearchPattern::compile(fallback_pattern, {});
  if (!pattern) fail("the fallback pattern does not compile");

  if (bq::workspace::count_dollars(tmpl) != static_cast<std::size_t>(std::count(tmpl.begin(), tmpl.end(), '$')))
    fail("a wrong dollar count");
  bq::workspace::MatchIterator matches(*pattern, text);
  Captures captures;
  for (std::size_t n = 0; n < max_matches && matches.next(captures); ++n) {
    // The prefix shows that the expansion is appended to the string and does not replace what it
    // held.
    std::string expanded = "kept:";
    bq::workspace::expand_template(tmpl, captures, expanded);
    if (expanded != "kept:" + reference(tmpl, *pattern, captures)) fail("an expansion unlike the reference", tmpl);
  }
  return 0;
}
