/*
 * Expands "$" references in a replacement template. The scan copies plain text up to the next "$",
 * decides what follows it and appends either the group's text or the "$" itself. The overload for
 * a match passes a lookup by number or name to the general one, so both read templates alike.
 */
#include "search/replace_template.h"

#include <algorithm>
#include <charconv>

namespace bq::workspace {
namespace {

bool is_name_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

std::optional<std::string_view> group_text(std::string_view name, const Captures& match) {
  const bool digits = std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  std::optional<std::string_view> text;
  if (digits) {
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
    // A number too large for the index fails to parse and inserts nothing, like a group that does
    // not exist.
    if (error == std::errc() && end == name.data() + name.size()) text = match.group(index);
  } else {
    text = match.named(name);
  }
  return text;
}

}  // namespace

void expand_template(std::string_view replacement, const Captures& match, std::string& out) {
  expand_template(replacement, GroupText([&](std::string_view name) { return group_text(name, match); }), out);
}

void expand_template(std::string_view replacement, const GroupText& group, std::string& out) {
  auto append_group = [&](std::string_view name) {
    if (auto text = group(name)) out.append(*text);
  };
  std::size_t i = 0;
  const std::size_t n = replacement.size();
  while (i < n) {
    const std::size_t dollar = replacement.find('$', i);
    if (dollar == std::string_view::npos) {
      out.append(replacement.substr(i));
      return;
    }
    out.append(replacement.substr(i, dollar - i));
    i = dollar + 1;
    if (i < n && replacement[i] == '$') {
      // Both signs are consumed, so "$$1" gives the text "$1" and not group 1.
      out += '$';
      ++i;
      continue;
    }
    if (i < n && replacement[i] == '{') {
      std::size_t end = i + 1;
      while (end < n && is_name_character(replacement[end])) ++end;
      if (end > i + 1 && end < n && replacement[end] == '}') {
        append_group(replacement.substr(i + 1, end - i - 1));
        i = end + 1;
        continue;
      }
      // Only the "$" is written and i stays on the brace, so what follows is read again: "${a$1}"
      // gives "${a", group 1 and "}".
      out += '$';
      continue;
    }
    std::size_t end = i;
    while (end < n && is_name_character(replacement[end])) ++end;
    if (end == i) {
      out += '$';
      continue;
    }
    // The longest run counts: "$1a" asks for a group named 1a, while "${1}a" gives group 1 and an
    // a.
    append_group(replacement.substr(i, end - i));
    i = end;
  }
}

std::size_t count_dollars(std::string_view replacement) {
  return static_cast<std::size_t>(std::count(replacement.begin(), replacement.end(), '$'));
}

}  // namespace bq::workspace
