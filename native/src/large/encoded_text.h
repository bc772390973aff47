// What the large-text engines share: page geometry and safe page boundaries
// per encoding, line breaks in a file's encoding, the double-byte sequence
// rules, and the open that checks a file is still the one the front end read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documents/encoding.h"
#include "platform/file_system.h"

namespace bq::large {

using documents::Encoding;

inline constexpr std::uint64_t line_look_back = 65536;

inline constexpr const char* line_invalid_text = "A line is invalid in the selected encoding.";
inline constexpr const char* size_overflow_text = "number too large to fit in target type";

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

// CR and LF in the file's encoding, one code unit each, without a mark.
struct EncodedBreaks {
  documents::Bytes cr;
  documents::Bytes lf;
  std::size_t unit = 1;
  documents::Encoding encoding = documents::Encoding::Utf8;
};
std::expected<EncodedBreaks, std::string> encode_line_breaks(documents::Encoding encoding);

bool is_utf8_encoding(documents::Encoding encoding);
// The text in `encoding` without the byte-order mark encode_text puts first.
std::expected<documents::Bytes, std::string> encode_without_mark(std::string_view text, documents::Encoding encoding);

// One line's bytes as text: UTF-8 is checked (the index counts from the
// line's start), other encodings are decoded strictly.
std::expected<std::string, std::string> decode_line(documents::Encoding encoding, documents::ByteView bytes);

// Bytes of the character sequence at bytes[0] in a double-byte encoding, as
// the decoder reads it (1, 2 or, in GBK, 4); `bytes` may be cut short.
std::size_t double_byte_sequence_length(documents::Encoding encoding, documents::ByteView bytes);
bool is_double_byte(documents::Encoding encoding);

// Opens a text file to search or rewrite: a regular file still at
// `expected` and at least `bom` bytes long, else the conflict sentence.
// Answers the file and its size.
std::expected<std::pair<platform::File, std::uint64_t>, std::string> open_unchanged(const std::string& path,
                                                                                    const std::string& expected,
                                                                                    std::uint64_t bom);

// The count of a Replace All and the size of the new content.
struct ReplaceCount {
  std::uint64_t count = 0;
  std::uint64_t size = 0;  // of the new content
};

// Every LF of `text` as `line_break`.
std::string convert_line_breaks(std::string text, std::string_view line_break);

}  // namespace bq::large
