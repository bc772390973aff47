/*
 * Converts file bytes to UTF-8 text and back for the encodings of the Encoding enum. decode_text
 * chooses the encoding: a requested one from Windows1252 on in enum order is used directly,
 * otherwise a byte-order mark decides, otherwise the bytes are tried as UTF-8, with a detector
 * behind it when detection is on. It cuts the mark off, passes the rest to decode_with_encoding
 * and then applies one rule about U+0000 to the result. encode_text goes the other way: it
 * validates the text first, because the loops behind it step through it with next_utf8, then
 * writes mark and bytes or names the first character that does not fit. The only shared state is
 * the set of code page tables in page_of, built on first use and constant afterwards.
 */
#include "documents/encoding.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <array>
#include <cstring>

#include "documents/codecs.h"
#include "documents/detection.h"
#include "documents/encoding_tables.h"
#include "documents/utf8.h"

namespace bq::documents {
namespace {

// Indexed by the enum's value, so the order must match Encoding exactly: index 13 is "shift-jis"
// because ShiftJis has the value 13. A new encoding needs its entry at the same place here and in
// variant_names, and encoding_count raised.
constexpr std::array<std::string_view, encoding_count> wire_names = {
    "utf8",        "utf8-bom",  "utf16-le", "utf16-be", "utf32-le",        "utf32-be",
    "windows1252", "latin1",    "ibm037",   "ibm437",   "utf16-le-no-bom", "utf16-be-no-bom",
    "windows1251", "shift-jis", "gbk",      "big5",     "euc-kr"};

// Same order rule as wire_names. These names also reach the user: the IBM pages appear under them
// in the sentence from unrepresentable.
constexpr std::array<std::string_view, encoding_count> variant_names = {
    "Utf8",   "Utf8Bom",      "Utf16Le",      "Utf16Be",     "Utf32Le",  "Utf32Be", "Windows1252", "Latin1", "Ibm037",
    "Ibm437", "Utf16LeNoBom", "Utf16BeNoBom", "Windows1251", "ShiftJis", "Gbk",     "Big5",        "EucKr"};

// Relies on the enum order: values 0 to 5 are UTF-8 and the encodings with a mark, values from 6
// on are taken at the caller's word. The two UTF-16 encodings without a mark fall in the second
// group, since no mark could reveal them.
bool is_direct(Encoding e) { return static_cast<int>(e) >= static_cast<int>(Encoding::Windows1252); }

// Meaningful for the UTF-16 and UTF-32 encodings only; the answer is false for everything else,
// not just for big-endian ones.
bool is_little_endian(Encoding e) {
  return e == Encoding::Utf16Le || e == Encoding::Utf16LeNoBom || e == Encoding::Utf32Le;
}

// NUL search: memchr for 16 bytes or more, a plain loop below.
bool has_nul(std::string_view text) {
  if (text.size() >= 16) return std::memchr(text.data(), 0, text.size()) != nullptr;
  for (char c : text) {
    if (c == 0) return true;
  }
  return false;
}

// Strict decode: an odd length or an unpaired surrogate fails the whole text and nothing is
// replaced. The writing lambda can only return a length, so it reports failure through `ok` and a
// length of 0.
std::optional<std::string> decode_utf16(ByteView bytes, bool little) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string text;
  bool ok = true;
  // A unit takes at most three UTF-8 bytes; a surrogate pair four for two.
  text.resize_and_overwrite(bytes.size() / 2 * 3, [&](char* out, std::size_t) {
    // `n` is even here, so whenever i < n the byte at i + 1 exists as well, and `unit` needs no
    // bounds check of its own.
    std::size_t o = 0, n = bytes.size();
    const std::uint8_t* p = bytes.data();
    auto unit = [&](std::size_t i) -> char16_t {
      return little ? static_cast<char16_t>(p[i] | (p[i + 1] << 8)) : static_cast<char16_t>((p[i] << 8) | p[i + 1]);
    };
    for (std::size_t i = 0; i < n; i += 2) {
      char16_t u = unit(i);
      if (u < 0x80) {
        out[o++] = static_cast<char>(u);
      } else if (u < 0xD800 || u > 0xDFFF) {
        o += put_utf8(out + o, u);
      } else if (u <= 0xDBFF && i + 2 < n) {
        // Reached only for a high surrogate with another unit behind it; that unit must be a low
        // surrogate, DC00 to DFFF.
        char16_t low = unit(i + 2);
        if (low < 0xDC00 || low > 0xDFFF) {
          ok = false;
          return std::size_t{0};
        }
        // Each half carries ten bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600.
        o += put_utf8(out + o, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        // Steps over the low half; the loop's own step then passes the high half.
        i += 2;
      } else {
        // Either a low surrogate with no high one before it, or a high surrogate as the last unit.
        ok = false;
        return std::size_t{0};
      }
    }
    return o;
  });
  if (!ok) return std::nullopt;
  return text;
}

std::optional<std::string> decode_utf32(ByteView bytes, bool little) {
  if (bytes.size() % 4 != 0) return std::nullopt;
  std::string text;
  bool ok = true;
  // Four input bytes become at most four UTF-8 bytes, so the input size is enough room. As in
  // decode_utf16, failure leaves through `ok`.
  text.resize_and_overwrite(bytes.size(), [&](char* out, std::size_t) {
    std::size_t o = 0;
    const std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
      char32_t c =
          little ? (char32_t{p[i]} | char32_t{p[i + 1]} << 8 | char32_t{p[i + 2]} << 16 | char32_t{p[i + 3]} << 24)
                 : (char32_t{p[i]} << 24 | char32_t{p[i + 1]} << 16 | char32_t{p[i + 2]} << 8 | char32_t{p[i + 3]});
      // Beyond the last code point or inside the surrogate range: neither is a character, and
      // UTF-8 has no valid form for it.
      if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ok = false;
        return std::size_t{0};
      }
      o += put_utf8(out + o, c);
    }
    return o;
  });
  if (!ok) return std::nullopt;
  return text;
}

// The single-byte code pages as packed tables, built once.
struct PackedPage {
  std::uint32_t values[256];
};

// Asks `code_point_of` for the code point of each byte value 0 to 255 and has pack_single_byte
// turn the list into the form decode_single_byte reads.
template <class CodePointOf>
PackedPage packed_page(CodePointOf code_point_of) {
  char16_t table[256];
  for (int b = 0; b < 256; ++b) table[b] = code_point_of(b);
  PackedPage page;
  pack_single_byte(table, page.values);
  return page;
}

// The first call builds all four pages, whichever one is asked for; the language makes that
// initialization run once even with several threads. Any encoding other than the first three gets
// the IBM437 page, so callers must pass only one of the four.
const PackedPage& page_of(Encoding encoding) {
  static const PackedPage w1252 = packed_page([](int b) -> char16_t {
    // Only 0x80 to 0x9F differ from Latin-1, hence the table of 32 and the offset: byte 0x85 reads
    // entry 5.
    return b >= 0x80 && b < 0xA0 ? tables::windows1252_high[b - 0x80] : static_cast<char16_t>(b);
  });
  static const PackedPage latin1 = packed_page([](int b) { return static_cast<char16_t>(b); });
  static const PackedPage ibm037 = packed_page([](int b) { return tables::ibm037[b]; });
  static const PackedPage ibm437 = packed_page([](int b) { return tables::ibm437[b]; });
  switch (encoding) {
    case Encoding::Windows1252: return w1252;
    case Encoding::Latin1: return latin1;
    case Encoding::Ibm037: return ibm037;
    default: return ibm437;
  }
}

// The Unicode encodings leave encode_text before this is called, so the default branch serves the
// encodings that go through converter_encode.
std::string unrepresentable(Encoding encoding, char32_t c) {
  std::string shown = debug_char(c);
  switch (encoding) {
    case Encoding::Windows1252:
      return fmt::format("Windows-1252 cannot represent {}. Choose a Unicode encoding in Format \u203A Text encoding.",
                         shown);
    case Encoding::Latin1: return fmt::format("ISO-8859-1 cannot represent {}. Choose a Unicode encoding.", shown);
    case Encoding::Ibm037:
    case Encoding::Ibm437:
      return fmt::format("{} cannot represent {}. Choose a Unicode encoding.", encoding_variant_name(encoding), shown);
    default:
      return fmt::format("{} cannot represent {}. Choose a Unicode encoding in Format \u203A Text encoding.",
                         converter_name(encoding), shown);
  }
}

// The mark U+FEFF shows the order: FF FE when little, FE FF when big.
void put_unit16(Bytes& out, char16_t u, bool little) {
  if (little) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  } else {
    out.push_back(static_cast<std::uint8_t>(u >> 8));
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  }
}

void put_unit32(Bytes& out, char32_t c, bool little) {
  for (int k = 0; k < 4; ++k) {
    // Little-endian shifts by 0, 8, 16, 24 and big-endian by 24, 16, 8, 0, so U+FEFF becomes FF FE
    // 00 00 or 00 00 FE FF.
    int shift = little ? 8 * k : 8 * (3 - k);
    out.push_back(static_cast<std::uint8_t>((c >> shift) & 0xFF));
  }
}

// Single-byte encoders: a byte per character, or the first character missing.
template <class ByteOf>
std::optional<char32_t> encode_single(std::string_view text, Bytes& out, ByteOf byte_of) {
  // A character takes at least one byte in UTF-8 and exactly one here, so the text's size is an
  // upper bound.
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next_utf8(text, i);
    std::optional<std::uint8_t> b = byte_of(c);
    // `out` keeps the bytes written so far; encode_text drops them when it returns the error.
    if (!b) return c;
    out.push_back(*b);
  }
  return std::nullopt;
}

}  // namespace

// No bounds check: the value must be one of the enum's.
std::string_view encoding_wire_name(Encoding encoding) { return wire_names[static_cast<std::size_t>(encoding)]; }

std::string_view encoding_variant_name(Encoding encoding) { return variant_names[static_cast<std::size_t>(encoding)]; }

std::span<const std::string_view> encoding_wire_names() { return wire_names; }

std::optional<Encoding> parse_encoding_name(std::string_view name) {
  for (std::size_t i = 0; i < wire_names.size(); ++i) {
    // The position in the table is the enum value, the reverse of encoding_wire_name.
    if (wire_names[i] == name) return static_cast<Encoding>(i);
  }
  return std::nullopt;
}

// The two encodings without a mark fall to 0, which is how encode_text's shared UTF-16 branch
// knows to leave it out.
std::size_t bom_length(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8Bom: return 3;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: return 2;
    case Encoding::Utf32Le:
    case Encoding::Utf32Be: return 4;
    default: return 0;
  }
}

std::size_t code_unit_size(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
    case Encoding::Utf16LeNoBom:
    case Encoding::Utf16BeNoBom: return 2;
    case Encoding::Utf32Le:
    case Encoding::Utf32Be: return 4;
    default: return 1;
  }
}

// The order matters: FF FE 00 00 also begins with the UTF-16 mark FF FE, so the four-byte test
// must come first or little-endian UTF-32 would never be recognized. Each length test stands
// before the indexing it protects, so short and empty input is fine.
std::optional<Bom> sniff_bom(ByteView b) {
  std::size_t n = b.size();
  if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) return Bom{Encoding::Utf32Le, 4};
  if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return Bom{Encoding::Utf32Be, 4};
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return Bom{Encoding::Utf16Le, 2};
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return Bom{Encoding::Utf16Be, 2};
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return Bom{Encoding::Utf8Bom, 3};
  return std::nullopt;
}

std::string decode_windows1252(ByteView bytes) {
  return decode_single_byte(bytes, page_of(Encoding::Windows1252).values);
}

std::optional<std::string> decode_legacy(ByteView bytes, Encoding encoding) {
  switch (encoding) {
    case Encoding::Windows1252: return decode_windows1252(bytes);
    case Encoding::Latin1:
    case Encoding::Ibm037:
    case Encoding::Ibm437: return decode_single_byte(bytes, page_of(encoding).values);
    case Encoding::Windows1251: return converter_decode(bytes, encoding);
    default: return std::nullopt;
  }
}

// Units are copied as they are, so unpaired surrogates survive, unlike in decode_utf16. Any
// encoding but the two little-endian UTF-16 ones is read high byte first.
std::vector<std::uint16_t> collect_utf16_units(ByteView bytes, Encoding encoding) {
  bool little = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16LeNoBom;
  std::vector<std::uint16_t> units;
  units.reserve(bytes.size() / 2);
  // Written as i + 1 < size because size - 1 would wrap around for empty input.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(little ? static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8))
                           : static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]));
  }
  return units;
}

std::optional<DecodedText> decode_with_encoding(ByteView bytes, Encoding encoding, bool detect) {
  // Pairs a decoded text with the encoding that produced it, and passes a failed decode on as
  // none.
  auto with = [&](std::optional<std::string> text, Encoding used) -> std::optional<DecodedText> {
    if (!text) return std::nullopt;
    return DecodedText{std::move(*text), used};
  };
  switch (encoding) {
    case Encoding::Utf8: {
      if (auto text = utf8_copy(bytes)) return DecodedText{std::move(*text), Encoding::Utf8};
      if (!detect) return std::nullopt;
      // Only bytes that are not valid UTF-8 get here, so a guess can never override a valid UTF-8
      // reading. The result carries the detected encoding, not the Utf8 that was asked for.
      Encoding detected = detect_cjk_encoding(bytes);
      // Windows-1252 is decoded from the page table here; the other answers go to the converter,
      // which may still refuse the bytes.
      if (detected == Encoding::Windows1252) return DecodedText{decode_windows1252(bytes), detected};
      return with(converter_decode(bytes, detected), detected);
    }
    // Expects the mark to be cut off already, as decode_text does.
    case Encoding::Utf8Bom: return with(utf8_copy(bytes), encoding);
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
    case Encoding::Utf16LeNoBom:
    case Encoding::Utf16BeNoBom: return with(decode_utf16(bytes, is_little_endian(encoding)), encoding);
    case Encoding::Utf32Le:
    case Encoding::Utf32Be: return with(decode_utf32(bytes, is_little_endian(encoding)), encoding);
    case Encoding::Windows1252:
    case Encoding::Latin1:
    case Encoding::Ibm037:
    case Encoding::Ibm437: return with(decode_legacy(bytes, encoding), encoding);
    case Encoding::Windows1251:
    case Encoding::ShiftJis:
    case Encoding::Gbk:
    case Encoding::Big5:
    case Encoding::EucKr: return with(converter_decode(bytes, encoding), encoding);
  }
  return std::nullopt;
}

std::optional<DecodedText> decode_text(ByteView bytes, std::optional<Encoding> requested, bool detect, bool tested) {
  // An explicit request for UTF-8 switches off both the binary test and the detector, even when
  // `detect` is on.
  bool screen = detect && requested != Encoding::Utf8;
  // The binary test found no NUL byte, so a byte-based decode holds no U+0000.
  bool no_nul_byte = false;
  std::optional<DecodedText> result;
  // A direct request skips the mark test, so a mark in the bytes is decoded like any other
  // content. A request for one of the values 0 to 5 does not force that encoding; the mark or the
  // UTF-8 attempt decides.
  if (requested && is_direct(*requested)) {
    result = decode_with_encoding(bytes, *requested, detect);
  } else {
    std::optional<Bom> bom = sniff_bom(bytes);
    if (bom && bom->encoding != Encoding::Utf8Bom) {
      // The mark has settled the encoding, so detection is off. UTF-16 and UTF-32 also skip the
      // binary test, as their ordinary text is full of zero bytes.
      result = decode_with_encoding(bytes.subspan(bom->length), bom->encoding, false);
      // FF FE 00 00 that is no UTF-32: the mark FF FE and the character U+0000.
      if (!result && bom->encoding == Encoding::Utf32Le) {
        // For FF FE 00 00 41 00 the two bytes after the long mark are no whole UTF-32 unit; read
        // from offset 2 they are U+0000 and 'A'. FF FE 00 00 alone stays UTF-32 with empty text.
        result = decode_with_encoding(bytes.subspan(2), Encoding::Utf16Le, false);
      }
    } else if (bom) {
      if (screen) {
        if (!tested && looks_binary(bytes)) return std::nullopt;
        no_nul_byte = true;
      }
      result = decode_with_encoding(bytes.subspan(bom->length), Encoding::Utf8Bom, false);
    } else {
      if (screen) {
        if (!tested && looks_binary(bytes)) return std::nullopt;
        no_nul_byte = true;
      }
      // Passes `screen`, not `detect`: with UTF-8 requested explicitly, invalid bytes give none
      // instead of a detector's guess.
      result = decode_with_encoding(bytes, Encoding::Utf8, screen);
    }
  }
  if (!result) return std::nullopt;
  bool byte_based = code_unit_size(result->encoding) == 1;
  if (!(no_nul_byte && byte_based) && has_nul(result->text)) {
    bool wide = result->encoding == Encoding::Utf16Le || result->encoding == Encoding::Utf16Be ||
                result->encoding == Encoding::Utf32Le || result->encoding == Encoding::Utf32Be;
    // U+0000 is accepted in two cases: UTF-8 was requested with detection on, or a mark announced
    // UTF-16 or UTF-32 while screening. With detection off it always makes the result none, and so
    // it does for the UTF-16 encodings without a mark.
    bool accepted = (detect && requested == Encoding::Utf8) || (screen && wide);
    if (!accepted) return std::nullopt;
  }
  return result;
}

std::string lone_surrogate_text(char32_t code) {
  return fmt::format(
      "The text holds {}, half of a surrogate pair, which no encoding can represent. Delete it and try again.",
      debug_char(code));
}

std::expected<Bytes, std::string> encode_text(std::string_view text, Encoding encoding) {
  // Tested before validate_utf8, so that an unpaired surrogate gets its own sentence rather than
  // the validator's general one. Both checks come before any output.
  if (auto lone = find_lone_surrogate(text)) return std::unexpected(lone_surrogate_text(lone->code));
  if (auto error = validate_utf8(text)) return std::unexpected(utf8_error_text(*error));
  Bytes out;
  std::optional<char32_t> missing;
  switch (encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom: {
      std::size_t mark = encoding == Encoding::Utf8Bom ? 3 : 0;
      out.resize(mark + text.size());
      if (mark) {
        out[0] = 0xEF;
        out[1] = 0xBB;
        out[2] = 0xBF;
      }
      // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
      if (!text.empty()) std::memcpy(out.data() + mark, text.data(), text.size());
      return out;
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
    case Encoding::Utf16LeNoBom:
    case Encoding::Utf16BeNoBom: {
      bool little = is_little_endian(encoding);
      // A UTF-8 byte never becomes more than two bytes of UTF-16: ASCII goes from 1 to 2, a
      // four-byte character stays at 4. The extra 2 is for the mark.
      out.reserve(text.size() * 2 + 2);
      if (bom_length(encoding)) put_unit16(out, 0xFEFF, little);
      for (std::size_t i = 0; i < text.size();) {
        char32_t c = next_utf8(text, i);
        if (c < 0x10000) {
          put_unit16(out, static_cast<char16_t>(c), little);
        } else {
          // The reverse of decode_utf16: for U+1F600 the remainder 0xF600 splits into 0x3D and
          // 0x200, giving D83D and DE00.
          put_unit16(out, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), little);
          put_unit16(out, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), little);
        }
      }
      return out;
    }
    case Encoding::Utf32Le:
    case Encoding::Utf32Be: {
      bool little = is_little_endian(encoding);
      // The worst case is ASCII, one byte to four, plus four for the mark, which both UTF-32
      // encodings carry.
      out.reserve(text.size() * 4 + 4);
      put_unit32(out, 0xFEFF, little);
      for (std::size_t i = 0; i < text.size();) put_unit32(out, next_utf8(text, i), little);
      return out;
    }
    case Encoding::Windows1252: missing = encode_single(text, out, tables::windows1252_byte); break;
    case Encoding::Latin1:
      missing = encode_single(text, out, [](char32_t c) -> std::optional<std::uint8_t> {
        // The first 256 code points are the Latin-1 bytes themselves, so a range test replaces a
        // table.
        if (c > 0xFF) return std::nullopt;
        return static_cast<std::uint8_t>(c);
      });
      break;
    case Encoding::Ibm037: missing = encode_single(text, out, tables::ibm037_byte); break;
    case Encoding::Ibm437: missing = encode_single(text, out, tables::ibm437_byte); break;
    case Encoding::Windows1251:
    case Encoding::ShiftJis:
    case Encoding::Gbk:
    case Encoding::Big5:
    case Encoding::EucKr: missing = converter_encode(text, encoding, out); break;
  }
  if (missing) return std::unexpected(unrepresentable(encoding, *missing));
  return out;
}

std::string debug_char(char32_t c) {
  switch (c) {
    case U'\t': return "'\\t'";
    case U'\r': return "'\\r'";
    case U'\n': return "'\\n'";
    case U'\0': return "'\\0'";
    case U'\'': return "'\\''";
    case U'\\': return "'\\\\'";
    default: break;
  }
  // The general category decides whether the character can be shown as itself. Surrogates count as
  // unprintable, so lone_surrogate_text gets an escape and append_utf8 below is not handed one.
  auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  bool printable = true;
  switch (category) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: printable = false; break;
    // Only the plain space is shown as itself; others, such as U+3000, would look like it or like
    // nothing and are escaped.
    case U_SPACE_SEPARATOR: printable = c == U' '; break;
    default: break;
  }
  if (!printable || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND)) {
    return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(c));
  }
  std::string out = "'";
  append_utf8(out, c);
  out += "'";
  return out;
}

}  // namespace bq::documents
