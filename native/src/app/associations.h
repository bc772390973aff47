// File associations for the current user: a desktop entry in the user's
// applications folder that opens files with "<exe> -- <files>", records the
// registered extensions and names their content types, and the
// "Added Associations" of the user's mimeapps.list.
#pragma once

#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bq::app {

inline constexpr std::string_view desktop_entry_id = "com.brightquill.editor.desktop";
// The desktop entry's key that lists the registered extensions.
inline constexpr std::string_view extensions_key = "X-Brightquill-Extensions";
inline constexpr std::string_view extensions_refusal = "Use extensions like .txt, .log or .md (up to 100).";
inline constexpr std::size_t max_extensions = 100;

// ASCII letters lowered, sorted in byte order, duplicates dropped; refused
// unless each is "." and 1 to 16 of a-z, A-Z, 0-9, "_", "-" and at most 100 remain.
std::expected<std::vector<std::string>, std::string> normalize_extensions(std::vector<std::string> extensions);

// One argument of a desktop entry's Exec value: quoted, with the characters
// the Desktop Entry format reserves escaped.
std::string exec_argument(std::string_view argument);

// The whole desktop entry for `executable`.
std::string desktop_entry_text(std::string_view executable, const std::vector<std::string>& extensions,
                               const std::set<std::string>& content_types);

// `text` of a mimeapps.list with `desktop_id` added to the "Added
// Associations" of each type in `add` (and taken out of its "Removed
// Associations") and taken out of those of each type in `remove`. Every other
// line stays as it was.
std::string edit_mimeapps(std::string_view text, std::string_view desktop_id, const std::set<std::string>& add,
                          const std::set<std::string>& remove);

// The registered extensions, sorted; empty when nothing can be read.
std::vector<std::string> association_extensions();

// Makes `extensions` the registered set.
std::expected<void, std::string> register_associations(std::vector<std::string> extensions);

}  // namespace bq::app
