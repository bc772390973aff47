// Large texts: files too big to load whole, read one page of about 64 KiB at
// a time. Page boundaries never fall inside a character of the document's
// encoding nor between the CR and LF of a line break, and a page's end is
// derived from the requested offset, so the pages at k and k + 65,536 tile the
// file exactly. Nothing here keeps state: every operation works on a file its
// caller opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/documents.h"
#include "documents/encoding.h"
#include "documents/file_stamp.h"
#include "documents/save_backup.h"
#include "large/encoded_text.h"
#include "large/output_sink.h"
#include "platform/file_system.h"
#include "search/search_pattern.h"

namespace bq::large {

using documents::Encoding;

inline constexpr std::uint64_t page_span = 65536;
inline constexpr std::uint64_t read_page_limit = 65536;

inline constexpr const char* page_changed_text = "File changed on disk. Reload before reading another page.";
inline constexpr const char* page_invalid_text =
    "This page is invalid in the selected encoding. Choose another encoding or switch to hex view.";

struct TextPage {
  std::uint64_t start = 0;  // first byte of the page, after snapping
  std::uint64_t end = 0;    // just past its last byte; start == end is an empty page
  std::string text;         // the bytes from start to end, decoded strictly
};

// The page around `offset`, checked against the stamp the file was opened with.
std::expected<TextPage, std::string> read_text_page(const std::string& path, std::uint64_t offset,
                                                    const documents::FileStamp& expected, Encoding encoding);

// Up to 65,536 raw bytes from `offset`: fewer near the end, none past it.
std::expected<documents::Bytes, std::string> read_page(const std::string& path, std::uint64_t offset,
                                                       std::uint64_t length);

// ---- Replace All on disk ------------------------------------------------------

inline constexpr std::size_t max_plain_query = 1024;
inline constexpr std::size_t max_encoded_query = 256;
inline constexpr std::size_t max_replacement = 2 * 1024 * 1024;
inline constexpr std::size_t replace_block = 65536;

// The request of replace_large_text: without confirmed_count a preview.
struct ReplaceText {
  std::string query;
  std::string replacement;
  Encoding encoding = Encoding::Utf8;
  std::string expected;
  bool regular_expression = false;
  bool across_lines = false;
  std::optional<std::uint64_t> confirmed_count;
  std::optional<documents::SaveBackup> backup;
};

struct LargeReplaceResult {
  std::uint64_t count = 0;
  std::optional<documents::SaveResult> saved;  // none when nothing was written
};

// What one scan needs, for the preview and the rewrite alike.
struct ReplaceJob {
  std::string path;
  documents::FileStamp expected;
  std::uint64_t bom = 0;
  std::size_t unit = 1;
  Encoding encoding = Encoding::Utf8;
  bool across_lines = false;
  documents::Bytes query;                                      // plain text, encoded, without the mark
  documents::Bytes replacement;                                // plain text, encoded, without the mark
  std::shared_ptr<const workspace::SearchPattern> expression;  // a regular expression
  std::string template_text;
  std::string line_break = "\n";
};

std::expected<LargeReplaceResult, std::string> replace_large_text(const std::string& path, const ReplaceText& request);

// The first line break of the file: "\n", "\r\n" or "\r" ("\n" when none).
std::expected<std::string, std::string> detect_file_line_break(const std::string& path, Encoding encoding);

// Opens the file, checks its stamp, runs the job's matcher into `sink` and
// checks the stamp again; answers the count and the new size.
std::expected<ReplaceCount, std::string> stream_replacements(const ReplaceJob& job, OutputSink& sink, bool writing);

// The plain-text matcher: occurrences on the code-unit grid (and, in the
// double-byte encodings, starting a character), leftmost first.
std::expected<ReplaceCount, std::string> replace_bytes_streaming(const platform::File& file, std::uint64_t size,
                                                                 std::uint64_t bom, std::size_t unit, Encoding encoding,
                                                                 documents::ByteView pattern,
                                                                 documents::ByteView replacement, OutputSink& sink);

// Streams the job into a temporary sibling that replaces the file when the
// count is still `confirmed`.
std::expected<documents::SaveResult, std::string> write_replaced_file(const std::string& path,
                                                                      const documents::FileStamp& expected,
                                                                      std::optional<documents::SaveBackup> backup,
                                                                      const ReplaceJob& job, std::uint64_t confirmed);

}  // namespace bq::large
