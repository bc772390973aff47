// The version a release carries: the "Brightquill" version note of its
// executable, read from the executable itself or from the install folder's
// archive, without running or extracting anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bq::updates {

// The note: owner "Brightquill", type 1, a 64-byte description holding the
// version text padded with NULs. It sits in a note segment near the start of
// the executable, so the first bytes of the file are enough to find it.
inline constexpr std::string_view version_note_owner = "Brightquill";
inline constexpr std::uint32_t version_note_type = 1;
inline constexpr std::size_t version_note_size = 64;
inline constexpr std::size_t version_note_window = 65536;

// The version of the note among the first bytes of a 64-bit little-endian ELF
// file; none when there is no such note inside `head` or its text is empty.
std::optional<std::string> version_in_executable(std::span<const unsigned char> head);

// The version of the release file at `path`: the executable itself, or with
// `archive` the gzip tar archive of an install folder whose executable is the
// top-level entry `executable_name`. None when the release has no version
// note; a failure is the reason a file or archive could not be read.
std::expected<std::optional<std::string>, std::string> release_version(const std::string& path, bool archive,
                                                                       const std::string& executable_name);

}  // namespace bq::updates
