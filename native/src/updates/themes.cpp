/*
 * Finds, reads and stores theme files in a per-user folder. Listing is the base for reading: one
 * filter on kind, size and extension decides what counts, and both the change stamp and the texts
 * are built from that list, so they follow the same names and order. Saving goes the other way: a
 * requested name is cleaned, a free variant is searched for, and finished content is placed under
 * it, with a retry if the name was taken meanwhile. Nothing is cached between calls; the folder
 * itself is the only state.
 */
#include "updates/themes.h"

#include <algorithm>
#include <array>

#include "documents/safe_write.h"
#include "documents/utf8.h"
#include "platform/desktop.h"
#include "platform/directory.h"
#include "platform/user_dirs.h"

namespace bq::updates {
namespace {

constexpr std::string_view saved_extension = ".brightquill-theme";
// Saves that may take a chosen name first before this one gives up.
constexpr int max_name_races = 16;

// `lower` must already be lower case, because just the letters of `text` are folded. Bytes outside
// A to Z compare exactly.
bool equals_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool has_theme_extension(std::string_view name) {
  auto dot = name.rfind('.');
  // A leading dot does not start an extension, so ".json" alone is refused while "Night.JSON"
  // passes. As the last dot counts, "night.json.bak" is refused too.
  if (dot == std::string_view::npos || dot == 0) return false;
  auto extension = name.substr(dot + 1);
  return equals_ascii_case(extension, "brightquill-theme") || equals_ascii_case(extension, "json");
}

// Works in whole milliseconds: 12 s and 345678901 ns give 12345.
std::int64_t milliseconds_since_1970(const platform::FileInfo& info) {
  std::int64_t ms = info.modified_seconds * 1000 + info.modified_nanoseconds / 1'000'000;
  return ms < 0 ? 0 : ms;
}

// Reads at most `limit` bytes; none when the file holds more.
platform::Sys<std::optional<std::string>> read_bounded(const platform::File& file, std::uint64_t limit) {
  std::string bytes;
  std::array<unsigned char, 65536> buffer{};
  while (true) {
    auto got = platform::read_some(file, buffer);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    // The check precedes the append, so the text never grows past `limit`, and a file of exactly
    // that size still passes. Too much content is an empty optional, which callers can tell from a
    // read error.
    if (bytes.size() + *got > limit) return std::optional<std::string>();
    bytes.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
  return std::optional<std::string>(std::move(bytes));
}

// Loops because a text may start with several marks in a row, and all of them go.
std::string_view without_leading_boms(std::string_view text) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  while (text.starts_with(bom)) text.remove_prefix(bom.size());
  return text;
}

// The code points of valid UTF-8 text.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const documents::Utf8Char c = documents::decode_utf8_at(text, i);
    out.push_back(c.code);
    i += c.length;
  }
  return out;
}

// `from` and `to` count code points and `to` is exclusive, so a cut never falls inside a
// multi-byte character.
std::string utf8_of(const std::vector<char32_t>& points, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) documents::append_utf8(out, points[i]);
  return out;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string themes_readme(std::string_view site_host) {
  const std::array<std::string, 24> lines = {
      "Brightquill themes",
      "",
      "Put Brightquill theme files (.brightquill-theme or .json) here. Brightquill lists them under",
      "View > Theme and picks up changes while it runs. File > Import theme copies VS Code themes",
      "(.json or .vsix) here as Brightquill theme files.",
      "",
      "A theme file looks like this; every color is optional and missing ones come from the base theme:",
      "",
      "{",
      "\"brightQuillTheme\": 1,",
      "\"name\": \"My theme\",",
      "\"base\": \"dark\",",
      "\"colors\": {",
      "\"base\": \"#1e1e2e\",",
      "\"text\": \"#cdd6f4\",",
      "\"syntax-keyword\": \"#cba6f7\"",
      "}",
      "}",
      "",
      "base is dark, light, soft or contrast. Colors are #rgb, #rrggbb or #rrggbbaa. The color names are:",
      "base, panel, control, hover, edge, text, muted, accent, selection, line-highlight, cursor,",
      "gutter, gutter-text, tab-active, status, status-text, find-match, invisible, diff-added,",
      "diff-removed, syntax-keyword, syntax-string, syntax-number, syntax-function, syntax-type,",
      "syntax-comment. The user guide at " + std::string(site_host) + "/guide.html describes each one.",
  };
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

std::expected<std::string, std::string> themes_dir(std::string_view product, std::string_view site_host) {
  auto data = platform::roaming_data_folder(product);
  if (!data) return std::unexpected(std::string(no_data_folder_text));
  std::string folder = *data + "/themes";
  if (auto made = platform::create_folders(folder); !made) return std::unexpected(made.error());
  std::string readme = folder + "/README.txt";
  // The text is written just when no README can be found, so one the user has edited stays as it
  // is.
  if (!platform::path_info(readme)) {
    // A failed write leaves the folder usable; the next call tries again.
    if (auto file = platform::create_replacing(readme, 0666)) {
      auto text = themes_readme(site_host);
      (void)platform::write_all(*file, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    }
  }
  return folder;
}

std::optional<ListedThemeFile> theme_file_entry(const std::string& name, const platform::FileInfo& info) {
  if (!info.regular()) return std::nullopt;
  // The limit is inclusive: 2097152 bytes pass, one more does not.
  if (info.size > theme_file_limit) return std::nullopt;
  if (!has_theme_extension(name)) return std::nullopt;
  return ListedThemeFile{name, info.size, milliseconds_since_1970(info)};
}

std::vector<ListedThemeFile> list_theme_files(const std::string& folder) {
  std::vector<ListedThemeFile> files;
  auto handle = platform::open_folder(folder, true);
  if (!handle) return files;
  auto listing = platform::list_folder(*handle);
  if (!listing) return files;
  for (const platform::DirectoryEntry& entry : listing->entries) {
    // Skips folders before asking for their details. Other kinds go on to theme_file_entry, which
    // decides from the details themselves.
    if (entry.kind == platform::EntryKind::Folder) continue;
    auto info = platform::entry_info(*handle, entry.name);
    // An entry may vanish between the listing and this query; it is left out and the rest of the
    // list stands.
    if (!info) continue;
    if (auto listed = theme_file_entry(entry.name, *info)) files.push_back(std::move(*listed));
  }
  // Sorting comes before the cut, so which 300 files remain does not depend on the order the
  // folder reports them in. Names compare as bytes, which puts "Z" before "a".
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  if (files.size() > listed_theme_files) files.resize(listed_theme_files);
  return files;
}

std::vector<std::string> theme_stamp_lines(const std::vector<ListedThemeFile>& files) {
  std::vector<std::string> lines;
  lines.reserve(files.size());
  for (const auto& file : files) {
    // A file of 512 bytes gives "night.json|512|1700000000000". A rename, a new size or a new
    // write time changes the line, without the content being read.
    lines.push_back(documents::lossy_utf8(file.name) + "|" + std::to_string(file.size) + "|" +
                    std::to_string(file.modified_ms));
  }
  return lines;
}

std::vector<ThemeFile> read_themes(const std::string& folder) {
  std::vector<ThemeFile> themes;
  auto handle = platform::open_folder(folder, true);
  if (!handle) return themes;
  for (const auto& listed : list_theme_files(folder)) {
    auto opened = platform::open_regular_in(*handle, listed.name);
    if (!opened) continue;
    // The size was checked during listing, but the file may have grown since, so the read is
    // bounded again.
    auto bytes = read_bounded(opened->file, theme_file_limit);
    // Tests run from the outside in: read error, then too large, then not UTF-8. The content is
    // reached just after both wrappers are known to be filled, and a file that fails is skipped
    // without ending the loop.
    if (!bytes || !*bytes || !documents::is_utf8(**bytes)) continue;
    themes.push_back({documents::lossy_utf8(listed.name), std::string(without_leading_boms(**bytes))});
  }
  return themes;
}

// A folder that cannot be opened and one without theme files both give an empty stamp.
std::string themes_stamp(const std::string& folder) {
  std::string out;
  for (const auto& line : theme_stamp_lines(list_theme_files(folder))) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

// Replaces one code point by one, so the length in characters is kept: "a/b:c" becomes "a-b-c". No
// path separator is left to point outside the folder.
std::string sanitize_theme_name(std::string_view name) {
  auto points = code_points(name);
  for (auto& c : points) {
    if (is_control(c) || std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos) {
      c = '-';
    }
  }
  return utf8_of(points, 0, points.size());
}

std::string theme_base_name(std::string_view name) {
  auto points = code_points(sanitize_theme_name(name));
  std::size_t from = 0;
  std::size_t to = points.size();
  auto trim = [&] {
    while (from < to && documents::is_white_space(points[from])) ++from;
    while (to > from && documents::is_white_space(points[to - 1])) --to;
  };
  // Removing dots can expose white space, hence the second trim: "Night . " becomes "Night .",
  // then "Night ", then "Night".
  trim();
  while (to > from && points[to - 1] == '.') --to;
  trim();
  // A name such as "..." ends up here, as its dots are all dropped.
  if (from == to) return "Theme";
  return utf8_of(points, from, std::min(to, from + theme_name_length));
}

std::string free_theme_name(std::string_view base, const std::function<bool(const std::string&)>& taken) {
  std::string plain = std::string(base) + std::string(saved_extension);
  if (!taken(plain)) return plain;
  auto numbered = [&](std::uint64_t k) {
    return std::string(base) + " " + std::to_string(k) + std::string(saved_extension);
  };
  // `low` is taken, `high` is free.
  std::uint64_t low = 1;
  std::uint64_t high = 2;
  // With the plain name and 2 to 6 taken, this probes 2, 3, 5 and 9 and stops at 9, with `low` at
  // 5. The halving then finds 7 free and 6 taken, and the answer is 7. The starting `low` of 1
  // stands for the plain name.
  for (std::uint64_t step = 1; taken(numbered(high)); step *= 2) {
    low = high;
    high = low + step;
  }
  // Each round keeps `low` taken and `high` free, so when they are neighbours `high` is a name
  // that was seen free.
  while (high - low > 1) {
    std::uint64_t middle = low + (high - low) / 2;
    if (taken(numbered(middle))) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return numbered(high);
}

std::expected<std::string, std::string> save_theme(const std::string& folder, std::string_view name,
                                                   std::string_view text) {
  std::string base = theme_base_name(name);
  auto sibling = documents::TemporarySibling::create_unnamed(folder);
  if (!sibling) return std::unexpected(sibling.error());
  const auto& file = sibling->file();
  auto bytes = std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  if (auto written = platform::write_all(file, bytes); !written) return std::unexpected(written.error().text());
  // The creation mask is applied by hand: a mask of 022 gives mode 0644.
  if (auto mode = platform::set_mode(file, 0666 & ~platform::creation_mask()); !mode)
    return std::unexpected(mode.error().text());
  // Synced before it gets a name, so that the name does not appear ahead of content that may still
  // be lost.
  if (auto synced = platform::sync_file(file); !synced) return std::unexpected(synced.error().text());
  // A lookup that fails for whatever reason counts as free. That is only a hint; the placing below
  // has the final word on whether the name exists.
  auto taken = [&](const std::string& candidate) { return platform::link_info(folder + "/" + candidate).has_value(); };
  // Another save may take the chosen name first; then the search runs again.
  for (int attempt = 0;; ++attempt) {
    std::string chosen = free_theme_name(base, taken);
    auto placed = sibling->place(folder + "/" + chosen, false);
    if (placed) return chosen;
    // Just a name collision is worth another search; other errors end the save at once. Attempts
    // run from 0 to 16, so the seventeenth collision is reported.
    if (placed.error().kind() != platform::ErrorKind::Exists || attempt == max_name_races)
      return std::unexpected(placed.error().text());
  }
}

std::expected<std::vector<std::uint8_t>, std::string> read_theme_package(const std::string& path) {
  auto info = platform::path_info(path);
  if (!info) return std::unexpected(info.error().text());
  if (info->folder() || !info->regular()) return std::unexpected(std::string(select_theme_text));
  // Refuses an oversized file before opening it. read_bounded repeats the limit on the bytes
  // really read, in case the file grows in between, and gives the same sentence.
  if (info->size > theme_package_limit) return std::unexpected(std::string(theme_too_big_text));
  auto opened = platform::open_regular_for_reading(path);
  if (!opened) return std::unexpected(opened.error().text());
  auto bytes = read_bounded(opened->file, theme_package_limit);
  if (!bytes) return std::unexpected(bytes.error().text());
  if (!*bytes) return std::unexpected(std::string(theme_too_big_text));
  return std::vector<std::uint8_t>((*bytes)->begin(), (*bytes)->end());
}

}  // namespace bq::updates
