/*
 * Converts text between UTF-8 and the encodings windows-1251, Shift_JIS, GBK, Big5 and EUC-KR. For
 * decoding, the code point tables are first turned into packed entries that hold a character's
 * UTF-8 bytes together with their count, so a character is written with one four-byte store.
 * converter_decode handles windows-1251 byte by byte and passes the others to
 * codecs::converter_decode_to, which writes into a Utf8Sink. converter_encode goes the other way
 * through the reverse tables and stops at the first character the encoding lacks.
 */
#include "documents/codecs.h"

#include <algorithm>
#include <vector>

namespace bq::documents {
namespace {

// Writes UTF-8 into a string that grows when a character would not fit.
// Sized for the usual text up front, so it rarely grows.
struct Utf8Sink {
  std::string text;
  // Points into text, so it must be set again whenever reserve may have moved the buffer.
  char* out = nullptr;
  std::size_t length = 0;
  std::size_t capacity = 0;

  explicit Utf8Sink(std::size_t initial) { reserve(initial); }

  void reserve(std::size_t size) {
    // Keeps the bytes written so far; no zero fill.
    text.resize_and_overwrite(size, [size](char*, std::size_t) { return size; });
    out = text.data();
    capacity = size;
  }
  void need(std::size_t k) {
    // At least doubles, so repeated growth stays cheap: with capacity 16, length 15 and k 4 the
    // new size is 32. The larger need wins when one piece exceeds the doubled size.
    if (length + k > capacity) [[unlikely]]
      reserve(std::max(capacity * 2, length + k));
  }
  void ascii(const std::uint8_t* p, std::size_t n) {
    need(n);
    __builtin_memcpy(out + length, p, n);
    length += n;
  }
  void put(char32_t c) {
    // Four bytes is the longest UTF-8 form.
    need(4);
    length += put_utf8(out + length, c);
  }
  void packed(std::uint32_t v) {
    // Room for all four bytes is needed even for a one-byte character, because the store below
    // always writes four.
    need(4);
    // 0xFF marks a character whose UTF-8 form fills four bytes and leaves no room for a count; the
    // low 24 bits then hold its code point. Otherwise the top byte is the count to advance by.
    if ((v >> 24) == 0xFF) [[unlikely]] {
      length += put_utf8(out + length, v & 0xFFFFFF);
    } else {
      __builtin_memcpy(out + length, &v, 4);  // the spare fourth byte is overwritten next
      length += v >> 24;
    }
  }
  std::string finish() {
    // Cuts off the unused capacity. The sink must not be written to afterwards, since its text is
    // moved out.
    text.resize(length);
    return std::move(text);
  }
};

// The first UTF-8 byte goes lowest and the count goes in the top byte: U+3042 is E3 81 82 and
// packs to 0x038281E3. From U+10000 on the code point itself is kept, so U+20000 packs to
// 0xFF020000. Zero stays zero and has a count of 0.
std::uint32_t pack(char32_t c) {
  if (c == 0) return 0;
  if (c >= 0x10000) return 0xFF000000u | c;
  char bytes[4] = {};
  std::size_t n = put_utf8(bytes, c);
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[0])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[2])) << 16 | static_cast<std::uint32_t>(n) << 24;
}

template <class T>
std::vector<std::uint32_t> packed_of(const T* table, std::size_t size) {
  std::vector<std::uint32_t> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = pack(table[i]);
  return out;
}

// Also decides which encodings count as converter encodings; a new one needs a case here and in
// converter_name.
const tables::ReverseTable* encoder_table(Encoding encoding) {
  switch (encoding) {
    case Encoding::Windows1251: return &tables::windows1251_encoder;
    case Encoding::ShiftJis: return &tables::shift_jis_encoder;
    case Encoding::Gbk: return &tables::gbk_encoder;
    case Encoding::Big5: return &tables::big5_encoder;
    case Encoding::EucKr: return &tables::euc_kr_encoder;
    default: return nullptr;
  }
}

}  // namespace

namespace codecs {

// Built once, on first use.
const PackedIndex& packed_jis0208() {
  static const std::vector<std::uint32_t> values = [] {
    auto v = packed_of(tables::jis0208, tables::jis0208_size);
    // Makes index 10715 exist for the loop below, without shortening a table that is already
    // longer.
    v.resize(std::max<std::size_t>(v.size(), 10716));
    // These pointers run through the private use area in order: 8836 gives U+E000 and 10715 gives
    // U+E757.
    for (unsigned p = 8836; p <= 10715; ++p) v[p] = pack(0xE000 - 8836 + p);
    return v;
  }();
  // Refers to the storage of the static vector above, which must therefore be set up first and
  // never change.
  static const PackedIndex index{values.data(), values.size()};
  return index;
}

const PackedIndex& packed_euc_kr() {
  static const std::vector<std::uint32_t> values = packed_of(tables::euc_kr, tables::euc_kr_size);
  static const PackedIndex index{values.data(), values.size()};
  return index;
}

const PackedIndex& packed_gb18030() {
  static const std::vector<std::uint32_t> values = packed_of(tables::gb18030, tables::gb18030_size);
  static const PackedIndex index{values.data(), values.size()};
  return index;
}

const PackedIndex& packed_big5() {
  static const std::vector<std::uint32_t> values = packed_of(tables::big5, tables::big5_size);
  static const PackedIndex index{values.data(), values.size()};
  return index;
}

std::optional<char32_t> gb18030_ranges_code_point(std::uint32_t pointer) {
  // Refuses the gap from 39420 to 188999 and everything above 1237575; 39419 and 189000 themselves
  // pass.
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return std::nullopt;
  // A single exception, answered before the ranges are searched.
  if (pointer == 7457) return 0xE7C7;
  const tables::GbRange* begin = tables::gb18030_ranges;
  const tables::GbRange* end = begin + tables::gb18030_ranges_size;
  // Finds the first range that starts after the pointer; the one before it holds the pointer. If
  // that range starts at pointer 100 with code point 0x500, pointer 103 gives 0x503. The search
  // needs the ranges sorted by pointer.
  auto it =
      std::upper_bound(begin, end, pointer, [](std::uint32_t p, const tables::GbRange& r) { return p < r.pointer; });
  if (it == begin) return std::nullopt;
  --it;
  return static_cast<char32_t>(it->code_point + pointer - it->pointer);
}

}  // namespace codecs

bool is_converter_encoding(Encoding encoding) { return encoder_table(encoding) != nullptr; }

std::string_view converter_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::Windows1251: return "windows-1251";
    case Encoding::ShiftJis: return "Shift_JIS";
    case Encoding::Gbk: return "GBK";
    case Encoding::Big5: return "Big5";
    case Encoding::EucKr: return "EUC-KR";
    default: return "";
  }
}

std::string decode_single_byte(ByteView bytes, const std::uint32_t (&packed)[256]) {
  // The exact length first, so the text is allocated once at its size.
  std::size_t length = 0;
  for (std::uint8_t b : bytes) length += packed[b] >> 24;
  std::string text;
  // Every step stores four bytes but advances only by the count, so the last store can run past
  // the exact length; the four extra bytes take that up, and the returned length drops them.
  // Entries must carry a real count, not the 0xFF mark.
  text.resize_and_overwrite(length + 4, [&](char* out, std::size_t) {
    std::size_t o = 0;
    for (std::uint8_t b : bytes) {
      std::uint32_t v = packed[b];
      __builtin_memcpy(out + o, &v, 4);
      o += v >> 24;
    }
    return o;
  });
  return text;
}

void pack_single_byte(const char16_t (&table)[256], std::uint32_t (&packed)[256]) {
  // A zero entry would pack to a count of 0 and vanish from the text. Setting the count to 1 makes
  // it a single NUL byte instead.
  for (int b = 0; b < 256; ++b) packed[b] = pack(table[b]) | (table[b] == 0 ? 1u << 24 : 0u);
}

namespace {

const std::uint32_t (&windows1251_packed())[256] {
  static const auto table = [] {
    struct Table {
      std::uint32_t values[256];
    } t;
    for (int b = 0; b < 256; ++b) {
      // The lower half is ASCII; the table covers only the upper half, so byte 0xC0 reads its
      // entry 0x40.
      char32_t c = b < 0x80 ? static_cast<char32_t>(b) : tables::windows1251[b - 0x80];
      t.values[b] = pack(c) | (c == 0 ? 1u << 24 : 0u);
    }
    return t;
  }();
  return table.values;
}

}  // namespace

// Flattened so the sink lives in registers, not behind the text's stores.
__attribute__((flatten)) std::optional<std::string> converter_decode(ByteView bytes, Encoding encoding) {
  if (!is_converter_encoding(encoding)) return std::nullopt;
  // Every windows-1251 byte is a character.
  if (encoding == Encoding::Windows1251) return decode_single_byte(bytes, windows1251_packed());
  // Three UTF-8 bytes for two bytes of CJK text; grows for anything longer.
  std::size_t n = bytes.size();
  Utf8Sink sink(n + n / 2 + 16);
  // A refusal by the decoder drops whatever the sink had received.
  if (!codecs::converter_decode_to(bytes, encoding, sink)) return std::nullopt;
  return sink.finish();
}

// Appends to `out` and answers nothing on success, or else the first character that cannot be
// encoded, with `out` back at its former length. An encoding without a table answers '?' and
// leaves `out` alone.
std::optional<char32_t> converter_encode(std::string_view text, Encoding encoding, Bytes& out) {
  const tables::ReverseTable* table = encoder_table(encoding);
  if (table == nullptr) return U'?';
  // Every character takes at most as many bytes as its UTF-8 form.
  std::size_t base = out.size();
  out.resize(base + text.size());
  std::uint8_t* o = out.data() + base;
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t n = text.size(), i = 0;
  while (i < n) {
    if (in[i] < 0x80) {
      *o++ = in[i++];
      while (i + 8 <= n) {
        std::uint64_t word;
        __builtin_memcpy(&word, in + i, 8);
        // The mask tests the top bit of all eight bytes at once. If one is set, nothing is copied
        // and the outer loop goes on byte by byte up to that character.
        if (word & 0x8080808080808080ull) break;
        __builtin_memcpy(o, &word, 8);
        o += 8;
        i += 8;
      }
      continue;
    }
    char32_t c = next_utf8(text, i);
    std::uint16_t v = tables::lookup(*table, c);
    // Zero in the reverse table means the encoding has no such character.
    if (v == 0) {
      out.resize(base);
      return c;
    }
    // Values below 0x100 are one byte; larger ones are two, high byte first, so 0x82A0 is written
    // as 82 A0.
    if (v < 0x100) {
      *o++ = static_cast<std::uint8_t>(v);
    } else {
      *o++ = static_cast<std::uint8_t>(v >> 8);
      *o++ = static_cast<std::uint8_t>(v & 0xFF);
    }
  }
  // Gives back the room left over where characters took fewer bytes than in UTF-8.
  out.resize(static_cast<std::size_t>(o - out.data()));
  return std::nullopt;
}

}  // namespace bq::documents
