// The request and result records of regular-expression search in large files,
// and the bound on expanding a replacement template for one match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "documents/encoding.h"
#include "search/search_pattern.h"

namespace bq::large {

// An expression is at most this many bytes.
inline constexpr std::size_t max_regex_bytes = 4096;
inline constexpr const char* regex_too_long_text = "Enter a regular expression of up to 4 KiB.";
// A capture expansion may grow to at most this many bytes.
inline constexpr std::uint64_t max_capture_expansion = 32ull * 1024 * 1024;
// Matched text returned to the front end, in characters.
inline constexpr std::size_t max_match_text_characters = 65536;

// The query of find_large_text_regex.
struct FindRegex {
  std::string query;
  std::string expected;  // the FileStamp the front end holds
  documents::Encoding encoding = documents::Encoding::Utf8;
  std::uint64_t cursor = 0;
  bool backwards = false;
  bool inclusive = false;
  bool case_sensitive = true;
  bool across_lines = false;
};

struct LargeRegexMatch {
  std::uint64_t offset = 0;
  std::string text;  // cut to its first 65,536 characters
  bool wrapped = false;

  bool operator==(const LargeRegexMatch&) const = default;
};

// The first 65,536 characters of a matched text.
std::string cut_match_text(std::string_view text);

// Bounds the expansion of `replacement` for `match`, then clears `out` and
// expands into it. `dollars` is the number of "$" in the template, counted
// once per Replace All.
std::expected<void, std::string> check_capture_expansion(const workspace::Captures& match, std::string_view replacement,
                                                         std::size_t dollars, std::string& out);

}  // namespace bq::large
