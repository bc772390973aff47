/*
 * Checks links and paths before handing them to the desktop's handlers. Free-form addresses must
 * pass the link test, while the about links are picked by key from fixed addresses. Showing a file
 * first works out its parent folder and confirms that it exists.
 */
#include "app/links.h"

#include "documents/utf8.h"
#include "platform/desktop.h"
#include "platform/file_system.h"

namespace bq::app {
namespace {

// Only the text is lowered, so the prefix must be given in lower case.
bool starts_with_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Covers both control ranges, U+0000 to U+001F and U+007F to U+009F.
bool is_refused_character(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == '"' || documents::is_white_space(c);
}

}  // namespace

bool is_openable_link(std::string_view url) {
  if (url.size() < 7 || url.size() > 4096) return false;
  if (!starts_with_ascii_case(url, "http://") && !starts_with_ascii_case(url, "https://") &&
      !starts_with_ascii_case(url, "mailto:")) {
    return false;
  }
  // Must come before the loop, which decodes the text as UTF-8.
  if (!documents::is_utf8(url)) return false;
  for (std::size_t i = 0; i < url.size();) {
    // The decoding call moves the index past each character; the loop has no step of its own.
    if (is_refused_character(documents::next_utf8(url, i))) return false;
  }
  return true;
}

std::optional<std::string_view> about_site_address(std::string_view site) {
  if (site == "tavrin") return maker_site;
  if (site == "brightquill") return product_site;
  return std::nullopt;
}

// Trailing slashes are dropped first, so "/a/b/" gives "/a". "/a" gives "/", since its only slash
// is the root, and "a" gives none.
std::optional<std::string> parent_folder(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty() || path == "/") return std::nullopt;
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (slash == 0) return std::string("/");
  return std::string(path.substr(0, slash));
}

std::expected<void, std::string> shell_open(const std::string& target) {
  return platform::open_with_default_handler(target);
}

std::expected<void, std::string> open_url(const std::string& url) {
  if (!is_openable_link(url)) return std::unexpected(std::string(link_refusal));
  return shell_open(url);
}

std::expected<void, std::string> open_about_link(std::string_view site) {
  auto address = about_site_address(site);
  if (!address) return std::unexpected(std::string(unknown_site_text));
  return shell_open(std::string(*address));
}

std::expected<void, std::string> default_apps() { return platform::open_default_apps_settings(); }

std::expected<void, std::string> show_in_folder(const std::string& path) {
  auto folder = parent_folder(path);
  if (!folder) return std::unexpected(std::string(no_folder_text));
  // The parent comes from the text of the path alone, so it may be missing or not a folder.
  auto info = platform::path_info(*folder);
  if (!info || !info->folder()) return std::unexpected(std::string(no_folder_text));
  return platform::show_in_file_manager(path, *folder);
}

std::string_view build_target() {
#if defined(__x86_64__)
  return "Linux x86_64";
#elif defined(__aarch64__)
  return "Linux aarch64";
#else
  return "Linux unknown";
#endif
}

}  // namespace bq::app
