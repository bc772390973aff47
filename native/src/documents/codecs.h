// The converter encodings (windows-1251, Shift_JIS, GBK, Big5, EUC-KR) as the
// Encoding Standard's decoders and encoders define them, with no replacement:
// a malformed or unmapped sequence fails the decode, an unmappable character
// fails the encode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "documents/encoding.h"
#include "documents/encoding_tables.h"
#include "documents/utf8.h"

namespace bq::documents {

bool is_converter_encoding(Encoding encoding);
// "windows-1251", "Shift_JIS", "GBK", "Big5", "EUC-KR".
std::string_view converter_name(Encoding encoding);

// Strict decode to UTF-8; none on the first error.
std::optional<std::string> converter_decode(ByteView bytes, Encoding encoding);

// Appends the encoded text (valid UTF-8) to `out`; answers the first
// character the encoding cannot represent, or none when all were written.
std::optional<char32_t> converter_encode(std::string_view text, Encoding encoding, Bytes& out);

// One character per byte through a packed table (see PackedIndex; byte
// values that decode to U+0000 carry length 1).
std::string decode_single_byte(ByteView bytes, const std::uint32_t (&packed)[256]);
void pack_single_byte(const char16_t (&table)[256], std::uint32_t (&packed)[256]);

namespace codecs {

// A pointer's character as its UTF-8 bytes, ready to store: the low three
// bytes hold the UTF-8 form and the high byte its length; a character above
// U+FFFF is 0xFF in the high byte and its code point below; 0 is none.
struct PackedIndex {
  const std::uint32_t* values;
  std::size_t size;
};
const PackedIndex& packed_jis0208();  // with the private-use pointers 8836..10715
const PackedIndex& packed_euc_kr();
const PackedIndex& packed_gb18030();
const PackedIndex& packed_big5();

inline char32_t packed_code_point(std::uint32_t v) {
  if ((v >> 24) == 0xFF) return v & 0xFFFFFF;
  auto b = [&](int k) { return static_cast<char32_t>((v >> (8 * k)) & 0xFF); };
  switch (v >> 24) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    default: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  }
}

// Sinks take `put(c)` for one character; a sink with `packed(v)` takes the
// indexed characters in their packed form instead.
template <class Sink>
concept TakesPacked = requires(Sink& s, std::uint32_t v) { s.packed(v); };

template <class Sink>
inline bool put_indexed(const PackedIndex& index, unsigned pointer, Sink& sink) {
  std::uint32_t v = pointer < index.size ? index.values[pointer] : 0;
  if (v == 0) return false;
  if constexpr (TakesPacked<Sink>) sink.packed(v);
  else sink.put(packed_code_point(v));
  return true;
}

// The gb18030 four-byte pointer to its code point, or none.
std::optional<char32_t> gb18030_ranges_code_point(std::uint32_t pointer);

// Each decoder walks the bytes once and hands the characters to the sink:
// `sink.ascii(p, n)` for a run of ASCII bytes, `sink.put(c)` for any other
// character. Answers false on the first malformed or unmapped sequence.
template <class Sink>
bool ascii_run(const std::uint8_t* in, std::size_t n, std::size_t& i, Sink& sink) {
  std::size_t start = i;
  while (i + 8 <= n) {
    std::uint64_t word;
    __builtin_memcpy(&word, in + i, 8);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && in[i] < 0x80) ++i;
  if (i > start) sink.ascii(in + start, i - start);
  return i < n;
}

template <class Sink>
bool decode_shift_jis(ByteView bytes, Sink& sink) {
  const PackedIndex& index = packed_jis0208();
  const std::uint8_t* in = bytes.data();
  std::size_t n = bytes.size(), i = 0;
  while (i < n) {
    if (in[i] < 0x80 && !ascii_run(in, n, i, sink)) break;
    std::uint8_t b = in[i];
    if (b == 0x80) {
      sink.put(0x80);
      ++i;
    } else if (b >= 0xA1 && b <= 0xDF) {
      sink.put(0xFF61 - 0xA1 + b);
      ++i;
    } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      if (i + 1 >= n) return false;
      std::uint8_t t = in[i + 1];
      if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) return false;
      unsigned pointer = (b - (b < 0xA0 ? 0x81 : 0xC1)) * 188 + t - (t < 0x7F ? 0x40 : 0x41);
      if (!put_indexed(index, pointer, sink)) return false;
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

template <class Sink>
bool decode_euc_kr(ByteView bytes, Sink& sink) {
  const PackedIndex& index = packed_euc_kr();
  const std::uint8_t* in = bytes.data();
  std::size_t n = bytes.size(), i = 0;
  while (i < n) {
    if (in[i] < 0x80 && !ascii_run(in, n, i, sink)) break;
    std::uint8_t b = in[i];
    if (b < 0x81 || b == 0xFF || i + 1 >= n) return false;
    std::uint8_t t = in[i + 1];
    if (t < 0x41 || t == 0xFF) return false;
    if (!put_indexed(index, (b - 0x81) * 190 + (t - 0x41), sink)) return false;
    i += 2;
  }
  return true;
}

template <class Sink>
bool decode_gb18030(ByteView bytes, Sink& sink) {
  const PackedIndex& index = packed_gb18030();
  const std::uint8_t* in = bytes.data();
  std::size_t n = bytes.size(), i = 0;
  while (i < n) {
    if (in[i] < 0x80 && !ascii_run(in, n, i, sink)) break;
    std::uint8_t b = in[i];
    if (b == 0x80) {
      sink.put(0x20AC);
      ++i;
      continue;
    }
    if (b == 0xFF || i + 1 >= n) return false;
    std::uint8_t b2 = in[i + 1];
    if (b2 >= 0x30 && b2 <= 0x39) {
      if (i + 3 >= n) return false;
      std::uint8_t b3 = in[i + 2], b4 = in[i + 3];
      if (b3 < 0x81 || b3 == 0xFF || b4 < 0x30 || b4 > 0x39) return false;
      std::uint32_t pointer = ((b - 0x81) * 10 + (b2 - 0x30)) * 1260 + (b3 - 0x81) * 10 + (b4 - 0x30);
      auto c = gb18030_ranges_code_point(pointer);
      if (!c) return false;
      sink.put(*c);
      i += 4;
      continue;
    }
    if (!((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFE))) return false;
    if (!put_indexed(index, (b - 0x81) * 190 + b2 - (b2 < 0x7F ? 0x40 : 0x41), sink)) return false;
    i += 2;
  }
  return true;
}

template <class Sink>
bool decode_big5(ByteView bytes, Sink& sink) {
  const PackedIndex& index = packed_big5();
  const std::uint8_t* in = bytes.data();
  std::size_t n = bytes.size(), i = 0;
  while (i < n) {
    if (in[i] < 0x80 && !ascii_run(in, n, i, sink)) break;
    std::uint8_t b = in[i];
    if (b < 0x81 || b == 0xFF || i + 1 >= n) return false;
    std::uint8_t t = in[i + 1];
    if (!((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE))) return false;
    unsigned pointer = (b - 0x81) * 157 + t - (t < 0x7F ? 0x40 : 0x62);
    switch (pointer) {
      case 1133:
        sink.put(0xCA);
        sink.put(0x304);
        break;
      case 1135:
        sink.put(0xCA);
        sink.put(0x30C);
        break;
      case 1164:
        sink.put(0xEA);
        sink.put(0x304);
        break;
      case 1166:
        sink.put(0xEA);
        sink.put(0x30C);
        break;
      default:
        if (!put_indexed(index, pointer, sink)) return false;
    }
    i += 2;
  }
  return true;
}

template <class Sink>
bool decode_windows1251(ByteView bytes, Sink& sink) {
  const std::uint8_t* in = bytes.data();
  std::size_t n = bytes.size(), i = 0;
  while (i < n) {
    if (in[i] < 0x80 && !ascii_run(in, n, i, sink)) break;
    char32_t c = tables::windows1251[in[i] - 0x80];
    if (c == 0) return false;
    sink.put(c);
    ++i;
  }
  return true;
}

template <class Sink>
bool converter_decode_to(ByteView bytes, Encoding encoding, Sink& sink) {
  switch (encoding) {
    case Encoding::Windows1251: return decode_windows1251(bytes, sink);
    case Encoding::ShiftJis: return decode_shift_jis(bytes, sink);
    case Encoding::Gbk: return decode_gb18030(bytes, sink);
    case Encoding::Big5: return decode_big5(bytes, sink);
    case Encoding::EucKr: return decode_euc_kr(bytes, sink);
    default: return false;
  }
}

}  // namespace codecs
}  // namespace bq::documents
