/*
 * Converts typed text to bytes and a page of bytes to text for the hex view, and refuses what is
 * too long with a sentence for the user.
 */
#include "documents/hex_text.h"

namespace bq::documents {
namespace {
constexpr const char* too_long = "Enter text that encodes to at most 256 bytes.";
}

std::expected<Bytes, std::string> encode_hex_text(std::string_view text, Encoding encoding) {
  // This bounds the work before encoding. Text within this limit can still encode to more than 256
  // bytes, which the second check refuses.
  if (text.size() > hex_text_max_input) return std::unexpected(too_long);
  auto encoded = encode_text(text, encoding);
  if (!encoded) return std::unexpected(encoded.error());
  Bytes bytes = std::move(*encoded);
  // The minimum keeps the erase inside the buffer should the encoded text be shorter than the
  // mark.
  std::size_t mark = std::min(bom_length(encoding), bytes.size());
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(mark));
  if (bytes.size() > hex_text_max_bytes) return std::unexpected(too_long);
  return bytes;
}

std::expected<Bytes, std::string> encode_hex_search_bytes(std::string_view text, Encoding encoding) {
  if (text.empty()) return std::unexpected("Enter text that encodes to 1\u2013256 bytes.");
  return encode_hex_text(text, encoding);
}

std::expected<std::string, std::string> preview_code_page(ByteView bytes, Encoding encoding) {
  if (bytes.size() > hex_preview_max_bytes) return std::unexpected("Preview exceeds the hex page size.");
  auto text = decode_legacy(bytes, encoding);
  // Whatever keeps decode_legacy from giving a text is reported as a wrong choice of encoding.
  if (!text) return std::unexpected("Choose a single-byte encoding.");
  return std::move(*text);
}

}  // namespace bq::documents
