// Path texts: the display form, equality, file names and folders.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace bq::documents {

// The text the user sees for a path: the path itself, or
// "Path is not valid Unicode." for a name that is not UTF-8.
std::expected<std::string, std::string> display_path(const std::string& path);
// display_path of the canonical path (every link resolved); a failure to
// resolve is the system error text.
std::expected<std::string, std::string> canonical_display_path(const std::string& path);

bool is_valid_unicode(std::string_view text);

// Names that other systems keep for devices: CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM1-9 and LPT1-9 (also with superscript 1-3), before the first ".".
bool is_reserved_device_name(std::string_view file_name);

// Paths of any length move as they are here.
std::string long_path_for_move(const std::string& path);

// Equal after dropping repeated and trailing "/" and "." components.
bool paths_equal(std::string_view a, std::string_view b);

// The last component, none for "", "/" or a path ending in "/", "." or "..".
std::optional<std::string> file_name_of(std::string_view path);
// Everything before the last component: "." for a bare name, "/" for "/x";
// none when there is no file name.
std::optional<std::string> folder_of(std::string_view path);
// `folder` joined with `name` by one "/" (none after a folder that ends in
// "/"); an empty folder gives `name` alone.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace bq::documents
