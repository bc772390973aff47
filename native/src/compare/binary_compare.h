// Finds the first byte at which two files differ, reading both in lockstep
// blocks and stamping them before and after.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "compare/folder_compare.h"
#include "platform/file_system.h"
#include "search/search_cancel.h"

namespace bq::large {

inline constexpr std::size_t compare_block_size = 65536;

inline constexpr const char* not_two_files_text = "Select two regular files to compare.";
inline constexpr const char* changed_during_compare_text =
    "A file changed during the comparison. Compare the files again.";
inline constexpr const char* comparison_canceled_text = "Comparison canceled.";

struct BinaryComparison {
  std::uint64_t left_size = 0;
  std::uint64_t right_size = 0;
  std::optional<std::uint64_t> difference;  // none: identical bytes
  std::optional<std::uint8_t> left_byte;    // none past the left file's end
  std::optional<std::uint8_t> right_byte;
};

std::expected<BinaryComparison, std::string> compare_binary(const std::string& left, const std::string& right);

// compare_binary that stops with "Comparison canceled." before a block once the
// guard's flag is set.
std::expected<BinaryComparison, std::string> compare_regular_files(const std::string& left, const std::string& right,
                                                                   const workspace::SearchGuard& guard);

// compare_regular_files over two entries of a folder comparison, open at
// their start; each entry is looked at again in its folder afterwards.
std::expected<BinaryComparison, std::string> compare_open_entries(const workspace::OpenedEntry& left,
                                                                  const workspace::OpenedEntry& right,
                                                                  const workspace::SearchGuard& guard);

// Folder compare's test of two equal-sized files, through compare_open_files.
workspace::FileComparer same_bytes_comparer();

}  // namespace bq::large
