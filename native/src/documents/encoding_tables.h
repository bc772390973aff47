// Character tables of the encodings: the single-byte code pages, and the
// converter indexes generated at build time from the Encoding Standard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace bq::documents::tables {

// windows-1252 bytes 0x80..0x9F (the rest are the code point of the same value).
extern const char16_t windows1252_high[32];
// Byte to code point, all 256 bytes.
extern const char16_t ibm037[256];
extern const char16_t ibm437[256];

// A code point's byte in IBM037 / IBM437 (maps built once, on first use).
std::optional<std::uint8_t> ibm037_byte(char32_t c);
std::optional<std::uint8_t> ibm437_byte(char32_t c);
// windows-1252 by range tests and the 0x80..0x9F table.
std::optional<std::uint8_t> windows1252_byte(char32_t c);

// Pointer -> code point; 0 where the index has none.
extern const std::uint16_t jis0208[];
extern const std::size_t jis0208_size;
extern const std::uint16_t euc_kr[];
extern const std::size_t euc_kr_size;
extern const std::uint16_t gb18030[];
extern const std::size_t gb18030_size;
extern const std::uint32_t big5[];
extern const std::size_t big5_size;
extern const std::uint16_t windows1251[];  // bytes 0x80..0xFF
extern const std::size_t windows1251_size;

struct GbRange {
  std::uint32_t pointer;
  std::uint32_t code_point;
};
extern const GbRange gb18030_ranges[];
extern const std::size_t gb18030_ranges_size;

// Code point (below U+30000) -> the bytes an encoder writes: 0 for none, a
// value below 0x100 for one byte, else lead << 8 | trail.
struct ReverseTable {
  const std::uint16_t* pages;   // 0x300 entries: block number of each 256-code-point page
  const std::uint16_t* blocks;  // 256 values per block; block 0 is empty
};
extern const ReverseTable shift_jis_encoder;
extern const ReverseTable euc_kr_encoder;
extern const ReverseTable gbk_encoder;
extern const ReverseTable big5_encoder;
extern const ReverseTable windows1251_encoder;

inline std::uint16_t lookup(const ReverseTable& table, char32_t c) {
  if (c >= 0x30000) return 0;
  return table.blocks[static_cast<std::size_t>(table.pages[c >> 8]) * 256 + (c & 0xFF)];
}

}  // namespace bq::documents::tables
