// The themes folder: which of its files are theme files, their texts and a
// cheap change stamp of them, saving new themes under free names, and the
// bytes of a theme package the user chose. Themes are never parsed here.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace bq::updates {

inline constexpr std::uint64_t theme_file_limit = 2 * 1024 * 1024;
inline constexpr std::size_t listed_theme_files = 300;
inline constexpr std::uint64_t theme_package_limit = 64 * 1024 * 1024;
inline constexpr std::size_t theme_name_length = 80;

inline constexpr std::string_view no_data_folder_text = "The application data folder could not be determined.";
inline constexpr std::string_view select_theme_text = "Select a theme file.";
inline constexpr std::string_view theme_too_big_text = "This file is too big to be a theme.";

// A theme file as the folder listing reported it: its name (bytes as listed),
// size and last-write time in whole milliseconds since 1970 (0 before).
struct ListedThemeFile {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;
};

struct ThemeFile {
  std::string file;  // the name as text
  std::string text;  // the content without leading U+FEFF
};

// The 24 CR LF lines of the folder's README.txt; `site_host` ends line 24.
std::string themes_readme(std::string_view site_host);

// The themes folder of `product`, created with its README.txt when missing.
std::expected<std::string, std::string> themes_dir(std::string_view product, std::string_view site_host);

// The entry named `name` with what lstat tells of it, when it is a theme file.
std::optional<ListedThemeFile> theme_file_entry(const std::string& name, const platform::FileInfo& info);

// The theme files directly in `folder`, sorted by name, the first 300; never fails.
std::vector<ListedThemeFile> list_theme_files(const std::string& folder);

// "name|size|milliseconds" per file, in the same order.
std::vector<std::string> theme_stamp_lines(const std::vector<ListedThemeFile>& files);

// The listed files that read whole as UTF-8, in listing order.
std::vector<ThemeFile> read_themes(const std::string& folder);

// The stamp lines of the folder joined by line feeds.
std::string themes_stamp(const std::string& folder);

// Control characters and < > : " / \ | ? * become "-".
std::string sanitize_theme_name(std::string_view name);

// The base name a saved theme gets: sanitised, trimmed, without trailing dots,
// "Theme" when nothing is left, at most 80 characters.
std::string theme_base_name(std::string_view name);

// The file name a theme with base name `base` is saved under: "{base}.brightquill-theme"
// when free, else "{base} {k}.brightquill-theme" for a free k from 2 up, found by
// doubling k and then halving the gap between a taken and a free one, so that
// n taken names cost about 2·log2(n) probes. With no gaps among the taken
// names it is the first free one.
std::string free_theme_name(std::string_view base, const std::function<bool(const std::string&)>& taken);

// Writes `text` into a new file of `folder` named after `name` and answers
// the file name. The content is written to an unnamed file that takes the
// name only once it is whole, so a failed save leaves nothing behind.
std::expected<std::string, std::string> save_theme(const std::string& folder, std::string_view name,
                                                   std::string_view text);

// The bytes of the file at `path` (links followed), at most 64 MiB.
std::expected<std::vector<std::uint8_t>, std::string> read_theme_package(const std::string& path);

}  // namespace bq::updates
