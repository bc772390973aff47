// The command-line grammar: arguments become start-up file records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state.h"

namespace bq::app {

// `arguments` holds the executable path first. Never fails: arguments it
// cannot use are ignored, paths that match nothing become missing records.
std::vector<StartupFile> parse_startup_arguments(const std::vector<std::string>& arguments,
                                                 const std::string& working_folder);

// One path argument against `base`: a folder, the files its wildcards match
// (optionally with a "/line" or "/line/column" suffix), the file itself when
// `literal`, or one missing record. No checksum is set.
std::vector<StartupFile> parse_startup_path(const std::string& base, const std::string& argument, bool literal,
                                            bool read_only);

// The argument joined to `base` when that is an existing file; else the files
// matching the "*" and "?" of its last component (letter case ignored), in
// byte order of their names; else nothing.
std::vector<std::string> expand_wildcards(const std::string& base, const std::string& argument);

// ASCII digits only; values past 32 bits become 4294967295; 0 is no line.
std::optional<std::uint32_t> parse_line_number(std::string_view text);

// The paths listed in a text file, one per line, relative to the list file's
// folder and never expanded. Any failure to read or decode it gives nothing.
std::vector<StartupFile> read_startup_list_file(const std::string& base, const std::string& argument, bool read_only);

// "/md5", "/crc", "/crc32", "/sha1" or "/sha256" in any ASCII case: the
// algorithm name ("md5", "crc32", "sha1", "sha256").
std::optional<std::string> parse_hash_switch(std::string_view argument);

// `argument` joined to `base`: an absolute argument replaces the base, an
// empty base leaves the argument alone, else one "/" joins them.
std::string join_startup_path(const std::string& base, const std::string& argument);

// List files above this size give no records.
inline constexpr std::uint64_t startup_list_limit = 16u * 1024 * 1024;

}  // namespace bq::app
