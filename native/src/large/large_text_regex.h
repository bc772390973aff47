// Regular expressions over large texts one line at a time: Find next and
// previous from a cursor with one wrap, and the line-by-line Replace All
// matcher. Lines end at LF, CR LF and a lone CR; each is decoded on its own.
//
// UTF-8 files are searched in blocks of about 1 MiB of whole lines for the
// lines that hold one of the expression's required texts, or else with a
// relaxed form of the expression that never misses a line the exact one
// matches; only the lines found go through the exact per-line matcher, and
// the others are validated in bulk; on long windows helper threads read the
// next blocks while the search scans one. Other encodings go line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "documents/encoding.h"
#include "large/encoded_text.h"
#include "large/output_sink.h"
#include "large/regex_request.h"
#include "platform/file_system.h"
#include "platform/threads.h"
#include "search/literal_scan.h"
#include "search/search_pattern.h"

namespace bq::large {

inline constexpr std::uint64_t max_line_bytes = 16ull * 1024 * 1024;
inline constexpr std::uint64_t backward_window = 1024 * 1024;
inline constexpr std::size_t line_read_size = 65536;
inline constexpr std::size_t filter_block_size = 1024 * 1024;

inline constexpr const char* line_too_long_text = "Large-file regular expressions support lines up to 16 MiB.";
inline constexpr const char* ends_inside_character_text = "The file ends inside an encoded character.";

// The number of file bytes that text[0, position) of a decoded line takes;
// positions are asked in rising order. A position inside the two characters
// one Big5 pair decodes to counts as the pair's start.
class LineWidths {
 public:
  LineWidths(documents::Encoding encoding, documents::ByteView bytes, std::string_view text)
      : encoding_(encoding), bytes_(bytes), text_(text) {}
  std::uint64_t bytes_before(std::size_t position);

 private:
  documents::Encoding encoding_;
  documents::ByteView bytes_;
  std::string_view text_;
  std::size_t text_at_ = 0;
  std::size_t byte_at_ = 0;
};

// How the lines of a UTF-8 file are found: `Filtered` looks for the lines
// that can match in whole blocks first; `EachLine` hands every line to the
// exact matcher, as other encodings go. Both give the same answers.
enum class LineSearch { Filtered, EachLine };

// The read and block sizes of the line search. Tests pass small ones so that
// short texts cross every border; nothing else changes with them.
struct LineBlocks {
  std::size_t read = line_read_size;         // line reads, and the first filter block
  std::size_t filter = filter_block_size;    // the largest filter block
  std::uint64_t backward = backward_window;  // the width of a backward window
  unsigned readers = 3;                      // helpers reading the next blocks ahead, on long windows
};

// Find next or previous from the cursor, wrapping once; none when nothing
// matches anywhere. UTF-8 blocks are read ahead on up to `blocks.readers` of
// `helpers` while the search scans the block before.
std::expected<std::optional<LargeRegexMatch>, std::string> find_large_text_regex(const std::string& path,
                                                                                 const FindRegex& query,
                                                                                 const platform::Helpers& helpers = {});
std::expected<std::optional<LargeRegexMatch>, std::string> find_regex_in_large_text(
    const platform::File& file, std::uint64_t size, std::uint64_t bom, const FindRegex& query,
    LineSearch how = LineSearch::Filtered, const LineBlocks& blocks = {}, const platform::Helpers& helpers = {});

// A compiled line expression, with what finds its lines in UTF-8 blocks: the
// texts one of which every match holds, and a relaxed block filter.
class LineExpression {
 public:
  static std::expected<LineExpression, std::string> compile(std::string_view query, bool case_sensitive,
                                                            LineSearch how = LineSearch::Filtered);
  const workspace::SearchPattern& exact() const { return *exact_; }
  // None when no sound filter exists (the expression switches multi-line off).
  const workspace::SearchPattern* filter() const { return filter_ ? &*filter_ : nullptr; }
  // None when no required text is known.
  const workspace::LiteralScan* literals() const { return literals_ && !literals_->empty() ? &*literals_ : nullptr; }
  // One byte every match holds (lower-case; a letter in either case), when no
  // longer text is required.
  std::optional<char> required_byte() const { return byte_; }

 private:
  std::optional<workspace::SearchPattern> exact_;
  std::optional<workspace::SearchPattern> filter_;
  std::optional<workspace::LiteralScan> literals_;
  std::optional<char> byte_;
};

// The relaxed filter pattern of a line expression: \A and \z become line
// anchors; none when the expression turns multi-line mode off itself.
std::optional<std::string> relaxed_filter_pattern(std::string_view query);

// The first (forward) or last (backward) match whose offset is in [from, to).
std::expected<std::optional<LargeRegexMatch>, std::string> search_lines(
    const platform::File& file, const EncodedBreaks& breaks, const LineExpression& expression, std::uint64_t size,
    std::uint64_t from, std::uint64_t to, bool backwards, const LineBlocks& blocks = {},
    const platform::Helpers& helpers = {});

// Replace All line by line into `sink`; `line_break` is the file's first line
// break, used for template line feeds in the unterminated last line.
std::expected<ReplaceCount, std::string> replace_regex_by_line(const platform::File& file, OutputSink& sink,
                                                               std::uint64_t size, documents::Encoding encoding,
                                                               const workspace::SearchPattern& expression,
                                                               std::string_view replacement,
                                                               std::string_view line_break);

}  // namespace bq::large
