/*
 * Handles paths as plain text with "/" between the parts; only canonical_display_path asks the
 * system about them. Equality compares lists of components, while file_name_of and folder_of cut
 * at the last slash. folder_of asks file_name_of first, so the two agree on which paths have a
 * name.
 */
#include "documents/paths.h"

#include <algorithm>
#include <array>
#include <vector>

#include "documents/utf8.h"
#include "platform/errors.h"
#include "platform/file_system.h"

namespace bq::documents {
namespace {

// "/a//./b/" gives "a" and "b". A ".." is kept, because dropping it with the part before it would
// be wrong when that part is a link. The pieces point into the path and must not outlive it.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view piece = path.substr(i, end - i);
    if (!piece.empty() && piece != ".") out.push_back(piece);
    i = end + 1;
  }
  return out;
}

// Bytes outside a to z pass unchanged, so non-ASCII letters match only byte for byte, whatever the
// locale.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

}  // namespace

bool is_valid_unicode(std::string_view text) { return is_utf8(text); }

std::expected<std::string, std::string> display_path(const std::string& path) {
  if (!is_valid_unicode(path)) return std::unexpected(std::string("Path is not valid Unicode."));
  return path;
}

std::expected<std::string, std::string> canonical_display_path(const std::string& path) {
  auto canonical = platform::canonical_path(path);
  if (!canonical) return std::unexpected(platform::os_error_text(canonical.error()));
  // The check comes after resolving, since a link with a valid name can lead to a path that is not
  // valid Unicode.
  return display_path(*canonical);
}

bool is_reserved_device_name(std::string_view file_name) {
  // Without a dot, find gives npos and the whole name is the stem. "con.tar.gz" is reserved
  // through its stem "con".
  std::string_view stem = file_name.substr(0, file_name.find('.'));
  // Later code cuts the stem after three characters, and substr throws when it starts beyond the
  // end.
  if (stem.size() < 3) return false;
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equals_ignoring_ascii_case(stem, name)) return true;
  }
  if (!equals_ignoring_ascii_case(stem.substr(0, 3), "COM") && !equals_ignoring_ascii_case(stem.substr(0, 3), "LPT"))
    return false;
  std::string_view digit = stem.substr(3);
  // "COM1" leaves "1" and is reserved; "COM0" and "COM10" are not. The superscript digits take two
  // bytes in UTF-8, so they get past this test to the comparison below.
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  return digit == "\u00B9" || digit == "\u00B2" || digit == "\u00B3";
}

std::string long_path_for_move(const std::string& path) { return path; }

bool paths_equal(std::string_view a, std::string_view b) {
  // components drops the leading slash, so "/a" and "a" would look equal without this comparison.
  bool a_absolute = !a.empty() && a.front() == '/';
  bool b_absolute = !b.empty() && b.front() == '/';
  return a_absolute == b_absolute && components(a) == components(b);
}

std::optional<std::string> file_name_of(std::string_view path) {
  if (path.empty() || path.back() == '/') return std::nullopt;
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

std::optional<std::string> folder_of(std::string_view path) {
  if (!file_name_of(path)) return std::nullopt;
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string(".");
  // "/a//b" is cut to "/a/" and then trimmed to "/a". "/x" leaves an empty text, which stands for
  // the root.
  std::string_view folder = path.substr(0, slash);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder.empty()) return std::string("/");
  return std::string(folder);
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  // An empty folder gets no slash, which would turn a relative name into one under the root.
  if (!folder.empty() && folder.back() != '/') out += '/';
  out.append(name);
  return out;
}

}  // namespace bq::documents
