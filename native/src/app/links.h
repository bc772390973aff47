// Links, the editor's web sites, a file's folder, the default-applications
// settings and the build's platform, opened through the desktop's handlers.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace bq::app {

// Home pages of the maker and of the product (settings of the build).
inline constexpr std::string_view maker_site = "https://www.tavrin.com/";
inline constexpr std::string_view product_site = "https://www.brightquill.com/";

inline constexpr std::string_view link_refusal = "Only http, https and mailto links can be opened.";
inline constexpr std::string_view unknown_site_text = "Unknown Brightquill link.";
inline constexpr std::string_view no_folder_text = "The file has no containing folder.";

// http, https or mailto (scheme in any ASCII case), 7 to 4,096 bytes, with no
// white space, control character or double quote anywhere.
bool is_openable_link(std::string_view url);

// The home page of site "tavrin" or "brightquill" (exact case); none otherwise.
std::optional<std::string_view> about_site_address(std::string_view site);

// The folder that holds `path`: none for a bare name or "/".
std::optional<std::string> parent_folder(std::string_view path);

// The desktop's "open" action on a file, folder, link or settings address; it
// does not wait for what it starts. Default handlers take the target alone.
std::expected<void, std::string> shell_open(const std::string& target);

std::expected<void, std::string> open_url(const std::string& url);
std::expected<void, std::string> open_about_link(std::string_view site);
std::expected<void, std::string> default_apps();
// Shows the file in its folder; the folder must exist.
std::expected<void, std::string> show_in_folder(const std::string& path);

// The operating system, one space and the processor architecture.
std::string_view build_target();

}  // namespace bq::app
