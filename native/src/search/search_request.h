// What a workspace search or file list is asked to do: the scope record, its
// result mode and its targets, as plain values.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/encoding.h"

namespace bq::workspace {

enum class ResultMode : std::uint8_t {
  Matches,
  FilesWithMatch,
  FilesWithoutMatch,
  LinesWithoutMatch,
};

// "matches", "filesWithMatch", "filesWithoutMatch", "linesWithoutMatch".
inline constexpr std::array<std::string_view, 4> result_mode_names = {"matches", "filesWithMatch", "filesWithoutMatch",
                                                                      "linesWithoutMatch"};

struct SearchTarget {
  enum class Kind : std::uint8_t { File, Folder };
  Kind kind = Kind::File;
  std::string path;

  bool operator==(const SearchTarget&) const = default;
};

inline constexpr std::array<std::string_view, 2> search_target_kinds = {"file", "folder"};

// Every field has its default; a default-constructed scope is the all-default scope.
struct SearchScope {
  std::string include;
  std::string exclude;
  std::string exclude_directories;
  bool include_hidden = false;
  bool top_level_only = false;
  bool whole_word = false;
  bool across_lines = false;
  std::optional<std::vector<std::string>> special_replacement;
  std::optional<std::string> request_id;
  ResultMode result_mode = ResultMode::Matches;
  // Path text as the front end holds it -> the encoding of that open file.
  std::map<std::string, documents::Encoding, std::less<>> encodings;
  std::optional<documents::Encoding> fallback_encoding;
  std::optional<std::vector<SearchTarget>> targets;
};

// The thirteen wire keys of a scope, in declared order.
inline constexpr std::array<std::string_view, 13> search_scope_keys = {
    "include",      "exclude",    "excludeDirectories", "includeHidden",
    "topLevelOnly", "wholeWord",  "acrossLines",        "specialReplacement",
    "requestId",    "resultMode", "encodings",          "fallbackEncoding",
    "targets"};

}  // namespace bq::workspace
