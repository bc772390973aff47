// Line numbers of large texts: one pass counts the line breaks and keeps the
// counting state at every mebibyte, so that any later question scans at most
// about one mebibyte. One index, of the file asked about last, is cached.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "documents/encoding.h"
#include "documents/file_stamp.h"
#include "platform/file_system.h"

namespace bq::large {

// The stretch of file between two checkpoints, and the size of one read.
inline constexpr std::uint64_t line_checkpoint_span = 1'048'576;

// CR and LF as the file's encoding writes them, without a byte-order mark.
struct LineBreakCodes {
  documents::Bytes cr;
  documents::Bytes lf;
  std::size_t unit = 1;
};

LineBreakCodes line_break_codes(documents::Encoding encoding);

// Where a scan stands: a CR whose next unit is not known yet, and the breaks
// completed so far.
struct LineScanState {
  bool pending_cr = false;
  std::uint64_t pending_cr_offset = 0;
  std::uint64_t breaks = 0;

  bool operator==(const LineScanState&) const = default;
};

// Told of each break: the break count including it, and the offset where the
// next line starts. Answers whether to go on.
using LineBreakCallback = std::function<bool(std::uint64_t breaks, std::uint64_t line_start)>;

// Scans one file with one reused buffer of `line_checkpoint_span` bytes.
class LineScanner {
 public:
  LineScanner(const platform::File& file, const LineBreakCodes& codes);

  // Scans [from, to), updating `state`; an empty callback always goes on.
  // Answers true when the scan reached `to`, false when the callback stopped
  // it. A trailing part of a code unit before `to` is not read.
  std::expected<bool, std::string> scan(std::uint64_t from, std::uint64_t to, LineScanState& state,
                                        const LineBreakCallback& callback);

 private:
  const platform::File* file_;
  const LineBreakCodes* codes_;
  std::unique_ptr<unsigned char[]> buffer_;
};

std::expected<bool, std::string> scan_line_breaks(const platform::File& file, const LineBreakCodes& codes,
                                                  std::uint64_t from, std::uint64_t to, LineScanState& state,
                                                  const LineBreakCallback& callback);

// Never changed once built; shared between the cache and the commands using it.
struct LineIndex {
  std::string path;  // as the caller gave it
  documents::FileStamp stamp;
  documents::Encoding encoding = documents::Encoding::Utf8;
  // Entry k: the state after scanning from the first line's start up to
  // k mebibytes further; one entry per such offset below the size.
  std::vector<LineScanState> checkpoints;
  std::uint64_t size = 0;
  std::uint64_t lines = 1;
};

struct OpenedLineIndex {
  std::shared_ptr<const LineIndex> index;
  platform::File file;
  LineBreakCodes codes;
};

// The index of the file at `path` in the version `expected`, from the cache or
// built and cached.
std::expected<OpenedLineIndex, std::string> open_line_index(const std::string& path,
                                                            const documents::FileStamp& expected,
                                                            documents::Encoding encoding);

struct LinePosition {
  std::uint64_t line = 1;
  std::uint64_t lines = 1;

  bool operator==(const LinePosition&) const = default;
};

// The 1-based line holding `offset`, and the file's line count.
std::expected<LinePosition, std::string> large_text_line_at(const std::string& path,
                                                            const documents::FileStamp& expected,
                                                            documents::Encoding encoding, std::uint64_t offset);

// The offset where `line` starts; 0 means line 1, a line past the end the last.
std::expected<std::uint64_t, std::string> large_text_line_start(const std::string& path,
                                                                const documents::FileStamp& expected,
                                                                documents::Encoding encoding, std::uint64_t line);

#ifdef BQ_TEST_SEAMS
namespace seams {
// Counts with the 16-byte vector kernel even where a wider one is available.
void use_narrow_count(bool narrow);
}  // namespace seams
#endif

}  // namespace bq::large
