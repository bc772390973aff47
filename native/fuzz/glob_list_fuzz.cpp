// The glob list compiler. Input: a ";"-separated glob list, then names, each
// after a NUL byte. Checked:
// - a list compiles, or fails with a glob parse or size text;
// - the compiled set matches a name exactly when one of its globs alone does;
// - a name with its glob characters bracketed matches itself and nothing longer;
// - for plain ASCII globs and names, the set agrees with a slow matcher.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/utf8.h"
#include "search/glob_list.h"

namespace {

using bq::workspace::compile_glob_list;

// Names past the eighth are left unread, which bounds the work of one input.
constexpr std::size_t max_names = 8;
constexpr std::ptrdiff_t max_stars = 8;
constexpr std::size_t max_slow_name = 64;

// Aborts, so a broken property ends the run as a crash. The detail is a view without a terminator,
// so its length goes along as the int that "%.*s" takes.
void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "glob list fuzz: %s [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim_ascii(std::string_view piece) {
  while (!piece.empty() && is_space(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && is_space(piece.back())) piece.remove_suffix(1);
  return piece;
}

// Yields every piece, empty ones too: "a;;b" gives "a", "" and "b", and an empty list gives one
// empty piece. The pieces are views into the list and are not trimmed.
std::vector<std::string_view> split_list(std::string_view list) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // "<=" lets a list that ends in ";" yield its last, empty piece; the step past the final piece
  // then ends the loop.
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// ---- A slow matcher for ASCII globs without "/" --------------------------------

struct Element {
  enum Kind { Literal, Any, Star, Class, Group } kind;
  char c = 0;
  bool negated = false;
  // Both ends are included; a single member c is stored as the pair (c, c).
  std::vector<std::pair<char, char>> ranges;
  std::vector<std::vector<Element>> choices;  // a group
};
using Elements = std::vector<Element>;

// Parses one glob; nothing for a glob the compiler must refuse.
std::optional<Elements> parse_glob(std::string_view glob) {
  Elements top;
  // Set only between "{" and "}". Its last entry is the choice being filled, so current() must be
  // asked again after each "," or brace.
  std::optional<std::vector<Elements>> group;
  auto current = [&]() -> Elements& { return group ? group->back() : top; };
  for (std::size_t i = 0; i < glob.size(); ++i) {
    const char c = glob[i];
    if (c == '?') {
      current().push_back({Element::Any});
    } else if (c == '*') {
      current().push_back({Element::Star});
    } else if (c == '{') {
      // Groups do not nest; match_with relies on this, since each splice then leaves one group
      // fewer.
      if (group) return std::nullopt;
      // Starts with one empty choice, so that current() has a place for the first element.
      group.emplace(1);
    } else if (c == '}') {
      if (!group) return std::nullopt;
      Element e{Element::Group};
      for (auto& choice : *group) {
        // Empty choices are dropped: "a{,b}" keeps only "b" and so matches "ab" but not "a". With
        // "{}" no choice is left, and match_here steps over the group.
        if (!choice.empty()) e.choices.push_back(std::move(choice));
      }
      group.reset();
      top.push_back(std::move(e));
    } else if (c == ',' && group) {
      group->emplace_back();
    } else if (c == '[') {
      Element e{Element::Class};
      std::size_t j = i + 1;
      if (j < glob.size() && (glob[j] == '!' || glob[j] == '^')) {
        e.negated = true;
        ++j;
      }
      // "]" first is a member; "-" first or last is a member; "a-z" a range
      // (a "-" after a range stretches that range).
      bool first = true;
      bool in_range = false;
      for (;; ++j) {
        // "[]" ends here as well: its "]" comes first, counts as a member, and nothing closes the
        // class.
        if (j >= glob.size()) return std::nullopt;
        const char m = glob[j];
        if (m == ']' && !first) break;
        if (m == '-' && !first && !in_range) {
          in_range = true;
        } else if (in_range) {
          // Overwriting the upper end is what stretches a range: "[a-c-e]" first stores a-c, then
          // turns it into a-e. A reversed range such as "[z-a]" is refused.
          e.ranges.back().second = m;
          if (m < e.ranges.back().first) return std::nullopt;
          in_range = false;
        } else {
          e.ranges.emplace_back(m, m);
        }
        first = false;
      }
      // The class closed right after a "-", as in "[a-]", so the dash was a member and not the
      // start of a range.
      if (in_range) e.ranges.emplace_back('-', '-');
      // Leaves i on the closing "]", which the loop's own step then passes.
      i = j;
      current().push_back(std::move(e));
    } else {
      current().push_back({Element::Literal, c});
    }
  }
  if (group) return std::nullopt;
  return top;
}

bool in_class(const Element& e, char c) {
  bool in = false;
  for (auto [low, high] : e.ranges) {
    // Either case of the name's character may hit a range, and negation applies only afterwards.
    // So "[!a]" refuses "A" too: its lower form lies in a-a.
    for (char x : {c, lower(c), upper(c)}) in = in || (x >= low && x <= high);
  }
  return in != e.negated;
}

bool match_here(const Elements& glob, std::size_t g, std::string_view name, std::size_t n);

// The rest of the glob after element `g` is spliced in behind a group choice.
bool match_with(const Elements& choice, const Elements& glob, std::size_t g, std::string_view name, std::size_t n) {
  // Splicing lets a choice be undone when the rest fails. For "{a,ab}c" and "abc", the choice "a"
  // leaves "c" facing "b"; the choice "ab" gives a, b, c and matches.
  Elements joined(choice);
  joined.insert(joined.end(), glob.begin() + static_cast<std::ptrdiff_t>(g) + 1, glob.end());
  return match_here(joined, 0, name, n);
}

// Matches elements from g on against the name from offset n; the glob must use up the whole name.
bool match_here(const Elements& glob, std::size_t g, std::string_view name, std::size_t n) {
  if (g == glob.size()) return n == name.size();
  const Element& e = glob[g];
  switch (e.kind) {
    case Element::Star:
      // k starts at n, so a star may take nothing, and runs to the name's end. It also crosses
      // "/", as "?" and a negated class do.
      for (std::size_t k = n; k <= name.size(); ++k) {
        if (match_here(glob, g + 1, name, k)) return true;
      }
      return false;
    case Element::Group:
      if (e.choices.empty()) return match_here(glob, g + 1, name, n);
      for (const Elements& choice : e.choices) {
        if (match_with(choice, glob, g, name, n)) return true;
      }
      return false;
    default:
      if (n == name.size()) return false;
      if (e.kind == Element::Literal && lower(e.c) != lower(name[n])) return false;
      if (e.kind == Element::Class && !in_class(e, name[n])) return false;
      return match_here(glob, g + 1, name, n + 1);
  }
}

bool plain_ascii(std::string_view text, bool allow_slash) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E || (c == '/' && !allow_slash)) return false;
  }
  return true;
}

// ---- Properties ---------------------------------------------------------------

void check_against_singles(std::string_view list, const bq::workspace::GlobList& globs,
                           const std::vector<std::string_view>& names) {
  std::vector<bq::workspace::GlobList> singles;
  for (std::string_view piece : split_list(list)) {
    auto single = compile_glob_list(piece);
    if (!single) fail("a glob of a list that compiles does not compile alone", piece);
    // Pieces without a pattern are left out. Repeated globs still count one by one, so "a;a" must
    // report two patterns.
    if (single->pattern_count() > 0) singles.push_back(std::move(*single));
  }
  if (singles.size() != globs.pattern_count()) fail("a pattern count unlike the list's globs", list);
  for (std::string_view name : names) {
    bool any = false;
    for (const auto& single : singles) any = any || single.matches(name);
    if (any != globs.matches(name)) fail("the set and its globs disagree on a name", name);
  }
}

// A null globs means the list did not compile; the slow parser must then refuse one of its pieces
// as well.
void check_reference(std::string_view list, const bq::workspace::GlobList* globs,
                     const std::vector<std::string_view>& names) {
  if (!plain_ascii(list, false)) return;
  // The slow matcher backtracks: keep its work small.
  if (std::count(list.begin(), list.end(), '*') > max_stars) return;
  std::vector<Elements> parsed;
  bool refused = false;
  for (std::string_view piece : split_list(list)) {
    piece = trim_ascii(piece);
    if (piece.empty()) continue;
    auto elements = parse_glob(piece);
    if (!elements) refused = true;
    else parsed.push_back(std::move(*elements));
  }
  if (refused != (globs == nullptr)) fail(refused ? "a glob compiled that should fail" : "a glob failed", list);
  if (refused) return;
  // Not refused means globs is not null, by the check above. A list of blank pieces leaves parsed
  // empty, and so must match no name.
  for (std::string_view name : names) {
    if (!plain_ascii(name, true) || name.size() > max_slow_name) continue;
    bool any = false;
    for (const auto& glob : parsed) any = any || match_here(glob, 0, name, 0);
    if (any != globs->matches(name)) fail("the set and the slow matcher disagree on a name", name);
  }
}

// Every character with a meaning in a glob, in brackets.
void check_bracketed(std::string_view name) {
  // A ";" would split the name into two globs, and outer blanks would be trimmed off, so such
  // names could not match themselves.
  if (name.empty() || name.find(';') != std::string_view::npos || trim_ascii(name) != name) return;
  if (!bq::documents::is_utf8(name)) return;
  if (static_cast<unsigned char>(name.front()) >= 0x80 || static_cast<unsigned char>(name.back()) >= 0x80) return;
  std::string glob;
  for (char c : name) {
    // "]" needs no brackets, being a literal outside a class. "a*b" becomes "a[*]b".
    if (c == '?' || c == '*' || c == '[' || c == '{' || c == '}' || c == ',') {
      glob += '[';
      glob += c;
      glob += ']';
    } else {
      glob += c;
    }
  }
  auto globs = compile_glob_list(glob);
  if (!globs) fail("a bracketed name does not compile", glob);
  if (!globs->matches(name)) fail("a bracketed name does not match itself", name);
  // A star left with its meaning at the end of the glob would accept the added "x".
  if (globs->matches(std::string(name) + "x")) fail("a bracketed name matches a longer name", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  auto end = rest.find('\0');
  const std::string_view list = rest.substr(0, end);
  std::vector<std::string_view> names;
  // "a;b", NUL, "x", NUL gives the list "a;b" and the names "x" and "": a closing NUL adds an
  // empty name.
  while (end != std::string_view::npos && names.size() < max_names) {
    rest = rest.substr(end + 1);
    end = rest.find('\0');
    names.push_back(rest.substr(0, end));
  }

  auto globs = compile_glob_list(list);
  // Lists from the page are always valid UTF-8; other bytes need only not crash.
  const bool text = bq::documents::is_utf8(list);
  if (!globs) {
    if (text && !globs.error().starts_with("error parsing glob '") && !globs.error().starts_with("Compiled regex"))
      fail("an unexpected error text", globs.error());
  } else {
    check_against_singles(list, *globs, names);
  }
  // Runs for both outcomes, as a wrongly refused list is also a finding.
  check_reference(list, globs ? &*globs : nullptr, names);
  for (std::string_view name : names) check_bracketed(name);
  return 0;
}
