// The seventeen text encodings: names, decoding bytes to text and encoding
// text to bytes. Text is always UTF-8 in a std::string. Nothing here ever
// invents or drops a character: bytes that are not valid in an encoding are
// not text, and a character an encoding cannot hold fails the encode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bq::documents {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView byte_view(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Values 0..16 in this order; the wire names are "utf8" .. "euc-kr".
enum class Encoding : std::uint8_t {
  Utf8,
  Utf8Bom,
  Utf16Le,
  Utf16Be,
  Utf32Le,
  Utf32Be,
  Windows1252,
  Latin1,
  Ibm037,
  Ibm437,
  Utf16LeNoBom,
  Utf16BeNoBom,
  Windows1251,
  ShiftJis,
  Gbk,
  Big5,
  EucKr,
};

inline constexpr std::size_t encoding_count = 17;

// "utf8", "utf8-bom", ... as they travel on the wire.
std::string_view encoding_wire_name(Encoding encoding);
// "Utf8", "Utf8Bom", ... the enum's own names.
std::string_view encoding_variant_name(Encoding encoding);
// The seventeen wire names in value order.
std::span<const std::string_view> encoding_wire_names();
// A wire name, matched exactly (case-sensitive).
std::optional<Encoding> parse_encoding_name(std::string_view name);

// The byte-order mark encode_text writes: 3 for utf8-bom, 2 for utf16-le/be,
// 4 for utf32-le/be, else 0.
std::size_t bom_length(Encoding encoding);
// 2 for the UTF-16 encodings, 4 for UTF-32, else 1.
std::size_t code_unit_size(Encoding encoding);

struct DecodedText {
  std::string text;
  Encoding encoding;

  bool operator==(const DecodedText&) const = default;
};

struct Bom {
  Encoding encoding;
  std::size_t length;

  bool operator==(const Bom&) const = default;
};

// The byte-order mark at the start: FF FE 00 00, 00 00 FE FF, FF FE, FE FF,
// EF BB BF, tested in that order.
std::optional<Bom> sniff_bom(ByteView bytes);

// Bytes to text: the requested encoding, else a byte-order mark, else UTF-8
// (with the binary test and the detector when `detect` is on). None means the
// bytes are not text. `tested` says the caller ran the binary test already
// and the bytes passed it.
std::optional<DecodedText> decode_text(ByteView bytes, std::optional<Encoding> requested, bool detect,
                                       bool tested = false);

// The strict decode in one encoding; `detect` matters only for Utf8 (invalid
// UTF-8 then goes to the detector). No byte-order mark handling.
std::optional<DecodedText> decode_with_encoding(ByteView bytes, Encoding encoding, bool detect);

// The table decoders (windows1252, latin1, ibm037, ibm437) and windows1251;
// none for any other encoding or for bytes that do not decode.
std::optional<std::string> decode_legacy(ByteView bytes, Encoding encoding);

// windows-1252 byte by byte; cannot fail.
std::string decode_windows1252(ByteView bytes);

// 16-bit units from consecutive byte pairs in the encoding's byte order; a
// trailing odd byte is not read.
std::vector<std::uint16_t> collect_utf16_units(ByteView bytes, Encoding encoding);

// Text to bytes, with the byte-order mark the encoding writes. The error is
// the sentence naming the first character the encoding cannot represent.
// `text` must be valid UTF-8; an unpaired surrogate in it (as a page's text
// may hold one) fails with `lone_surrogate_text`, other invalid UTF-8 with
// the validator's text.
std::expected<Bytes, std::string> encode_text(std::string_view text, Encoding encoding);
std::string lone_surrogate_text(char32_t code);

// How an error sentence shows a character: 'A', '\n', '\u{80}', in quotes.
std::string debug_char(char32_t c);

}  // namespace bq::documents
