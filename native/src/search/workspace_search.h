// Find in Files: a text or regular expression searched in every file of a
// workspace walk, per line or across lines, in four result modes, with the
// result cap, the skipped-file list and cancellation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/encoding.h"
#include "search/search_cancel.h"
#include "search/search_pattern.h"
#include "search/search_read.h"
#include "search/search_request.h"
#include "search/workspace_walk.h"

namespace bq::workspace {

inline constexpr std::size_t max_search_results = 500;
inline constexpr std::size_t preview_characters = 180;

struct SearchMatch {
  std::string path;
  std::string relative;
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // UTF-16 code units from the line's start
  std::string preview;
  documents::Encoding encoding = documents::Encoding::Utf8;
  bool operator==(const SearchMatch&) const = default;
};

struct SearchFile {
  std::string path;
  std::string relative;
  std::optional<documents::Encoding> encoding;  // none when the file was not read
  bool operator==(const SearchFile&) const = default;
};

struct WorkspaceSearchResult {
  std::vector<SearchMatch> matches;
  std::optional<std::vector<SearchFile>> files;  // only in file mode
  SkippedTally skipped;
  bool truncated = false;
  unsigned threads = 1;  // the threads that read and matched files
};

// Records committed since the last report, in result order; file records come
// in walk order (the final list is sorted).
struct SearchProgress {
  std::span<const SearchMatch> matches;
  std::optional<std::span<const SearchFile>> files;  // only for a search listing files
};
using SearchProgressSink = std::function<void(const SearchProgress&)>;

struct SearchRequest {
  std::string root;
  std::string query;
  bool regex = false;
  bool case_sensitive = false;
  SearchScope scope;
  std::vector<std::string> legacy_paths;
  // Told of committed records while the search runs, on the searching thread.
  SearchProgressSink progress;
};

// Starts a job on another thread of a pool. With helpers, folders are listed
// and files read and matched on several threads; every result is the same as
// one file at a time. The search starts `helpers` of them: as many as a
// tool like ripgrep would, so that on a busy machine it gets its share.
struct SearchThreads {
  std::function<void(std::function<void()>)> spawn;
  unsigned helpers = 0;
};

std::expected<WorkspaceSearchResult, std::string> search_workspace(const SearchRequest& request,
                                                                   const SearchThreads& threads = {});

// One line of a text: where it starts, its length and its break's length
// (2 for CR LF, 1 for CR or LF, 0 at the end).
struct TextLine {
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t break_length = 0;
  std::size_t end() const { return start + length + break_length; }
};

// The line at `cursor`, moving the cursor past it and its break; nothing when
// the rest is empty.
std::optional<TextLine> next_line(std::string_view text, std::size_t& cursor);

// Whether the pattern matches: across lines over the whole text, else in any
// one line.
bool text_has_match(std::string_view text, const SearchPattern& pattern, bool multi_line, bool special);

// The line trimmed of white space and cut to its first 180 characters.
std::string line_preview(std::string_view line);

#ifdef BQ_TEST_SEAMS
// Test-only: a hook run on the searching thread after each walk step that
// yields an item (with the step count), when the result cap is reached, and
// just before the final cancel check; and on any thread as a file is about to
// be read.
namespace seams {
enum class SearchPoint { WalkStep, Capped, FileRead, EndCheck };
void on_search_point(std::function<void(SearchPoint, std::size_t)> hook);
}  // namespace seams
#endif

}  // namespace bq::workspace
