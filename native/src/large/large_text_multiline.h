// Regular expressions across lines of a large text: a UTF-8 copy of the whole
// file (every line break stored as one LF) in a nameless temporary file,
// mapped read-only, with a page map that turns text positions back into file
// offsets. One copy is cached for the whole process, keyed by path, stamp and
// encoding, so repeated searches and both calls of a Replace All share it.
//
// Because every break is one LF, the engine's multi-line ^ and $ and its dot
// behave as in CR LF line mode: ^ and $ never fall between a CR and its LF,
// and the dot matches no break. Patterns are rewritten to match: \r\n, \r?\n,
// a raw CR LF and any other \r stand for one break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documents/encoding.h"
#include "documents/file_stamp.h"
#include "large/encoded_text.h"
#include "large/output_sink.h"
#include "large/regex_request.h"
#include "platform/file_system.h"
#include "platform/temp_mapping.h"
#include "search/search_pattern.h"

namespace bq::large {

inline constexpr std::uint64_t free_space_margin = 64ull * 1024 * 1024;
inline constexpr std::uint64_t snapshot_page = 65536;
inline constexpr std::size_t snapshot_read_block = 1024 * 1024;
// The DFA budget of expressions that run over whole snapshots.
inline constexpr std::size_t snapshot_dfa_budget = 64ull * 1024 * 1024;

inline constexpr const char* snapshot_invalid_text = "The file contains text that is invalid in the selected encoding.";
inline constexpr const char* snapshot_too_large_text = "The UTF-8 snapshot is too large.";
inline constexpr const char* poisoned_lock_text = "poisoned lock: another task failed inside";

struct SnapshotPage {
  std::uint64_t text_offset = 0;
  std::uint64_t file_offset = 0;
  bool plain = false;  // UTF-8 without CR: text and file bytes are the same
};

struct Utf8Snapshot {
  platform::File file;  // nameless: gone once closed
  platform::ReadOnlyMapping mapping;
  // One entry per page, then (text length, file size).
  std::vector<SnapshotPage> pages;
  documents::Encoding encoding = documents::Encoding::Utf8;
  std::uint64_t file_size = 0;

  std::string_view text() const { return mapping.view(); }
};
using SharedSnapshot = std::shared_ptr<const Utf8Snapshot>;

// The page and read sizes of the copy. Tests pass small ones so that short
// texts cross every border; the answers do not change with them.
struct SnapshotBlocks {
  std::uint64_t page = snapshot_page;
  std::size_t read = snapshot_read_block;
  friend bool operator==(const SnapshotBlocks&, const SnapshotBlocks&) = default;
};

// Rewrites CR forms of a pattern into LF ones (see above).
std::string rewrite_line_breaks(std::string_view pattern);

// Compiles a multi-line expression: 1 to 4,096 bytes, compiled size 2 MiB.
std::expected<workspace::SearchPattern, std::string> check_regex_length(std::string_view pattern, bool case_sensitive);

// The cached copy of `file`, or a new one; the caller checked that the open
// file's stamp is `stamp`.
std::expected<SharedSnapshot, std::string> build_utf8_snapshot(const std::string& path, const platform::File& file,
                                                               std::uint64_t size, documents::Encoding encoding,
                                                               const documents::FileStamp& stamp,
                                                               const SnapshotBlocks& blocks = {});

// Turns positions of a snapshot's text into offsets of its file and back.
class SnapshotPositions {
 public:
  SnapshotPositions(const Utf8Snapshot& snapshot, const platform::File& file);
  // The file offset of text position `q`.
  std::expected<std::uint64_t, std::string> file_offset(std::uint64_t q);
  // The text position of the first character at or after file offset `p`.
  std::expected<std::uint64_t, std::string> text_position(std::uint64_t p);

 private:
  struct Step {
    std::size_t file_bytes;
    std::size_t text_bytes;
  };
  std::expected<void, std::string> load(std::size_t page);
  Step step() const;

  const Utf8Snapshot* snapshot_;
  const platform::File* file_;
  EncodedBreaks breaks_;
  std::vector<std::uint8_t> single_lengths_;  // UTF-8 length of each byte, single-byte encodings
  std::size_t page_ = SIZE_MAX;
  documents::Bytes bytes_;
  std::size_t at_ = 0;      // in bytes_
  std::uint64_t text_ = 0;  // text position at at_
};

std::expected<std::optional<LargeRegexMatch>, std::string> find_multiline_regex(const std::string& path,
                                                                                const platform::File& file,
                                                                                std::uint64_t size,
                                                                                const FindRegex& query,
                                                                                const SnapshotBlocks& blocks = {});

// Replace All across lines; without a sink it only counts.
std::expected<ReplaceCount, std::string> replace_multiline(const std::string& path, const platform::File& file,
                                                           OutputSink* sink, std::uint64_t size,
                                                           const documents::FileStamp& stamp,
                                                           documents::Encoding encoding,
                                                           const workspace::SearchPattern& expression,
                                                           std::string_view replacement);

// Empties the cache when it holds one of `paths`.
void discard_multiline_snapshot(const std::vector<std::string>& paths);

// The "Not enough free disk space" sentence.
std::string free_space_text(std::uint64_t needed, std::uint64_t free, std::string_view where);

}  // namespace bq::large
