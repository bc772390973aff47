// Typed text as hex-view bytes, and single-byte previews of a hex page.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "documents/encoding.h"

namespace bq::documents {

inline constexpr std::size_t hex_text_max_input = 1024;  // UTF-8 bytes
inline constexpr std::size_t hex_text_max_bytes = 256;
inline constexpr std::size_t hex_preview_max_bytes = 65536;

// The text's bytes in the encoding without its byte-order mark, at most 256.
std::expected<Bytes, std::string> encode_hex_text(std::string_view text, Encoding encoding);
// As encode_hex_text, but an empty text is refused.
std::expected<Bytes, std::string> encode_hex_search_bytes(std::string_view text, Encoding encoding);
// The bytes of one hex page as text in a single-byte encoding.
std::expected<std::string, std::string> preview_code_page(ByteView bytes, Encoding encoding);

}  // namespace bq::documents
