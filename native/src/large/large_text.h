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
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "documents/encoding.h"
#include "documents/file_stamp.h"
#include "platform/file_system.h"

namespace bq::large {

using documents::Encoding;

inline constexpr std::uint64_t page_span = 65536;
inline constexpr std::uint64_t line_look_back = 65536;
inline constexpr std::uint64_t read_page_limit = 65536;

inline constexpr const char* page_changed_text = "File changed on disk. Reload before reading another page.";
inline constexpr const char* page_invalid_text =
    "This page is invalid in the selected encoding. Choose another encoding or switch to hex view.";

// How a page boundary is kept out of the middle of a character.
enum class BoundaryRule { Utf8, Utf16, Utf32, LineLookBack, None };

struct EncodingGeometry {
  std::size_t bom_length;  // bytes of the mark a file in this encoding begins with
  std::size_t code_unit;   // bytes per code unit
  BoundaryRule rule;
};
EncodingGeometry geometry(Encoding encoding);

// min(mark length, size): the leading bytes that never belong to a page.
std::uint64_t effective_bom_length(Encoding encoding, std::uint64_t size);

// Moves `position` (at most `size`) back to a safe page boundary.
std::expected<std::uint64_t, std::string> snap_page_boundary(const platform::File& file, std::uint64_t position,
                                                             std::uint64_t size, Encoding encoding);

// The index of the last byte that is not a UTF-8 continuation byte (10xxxxxx)
// among up to 4 bytes; none when all are.
std::optional<std::size_t> utf8_char_start(std::span<const std::uint8_t> bytes);

// `length` zero bytes to read into.
std::vector<std::uint8_t> zeroed_buffer(std::size_t length);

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

}  // namespace bq::large
