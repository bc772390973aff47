// Decoding, encoding and the byte-order-mark rules of the seventeen encodings.
#include "documents/encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "documents/encoding_tables.h"
#include "documents/hex_text.h"
#include "documents/utf8.h"

namespace bq::documents {

// GoogleTest finds this through the namespace of its argument, so it must stay beside DecodedText
// and outside the unnamed namespace. It makes a failed comparison show the text and the encoding
// in place of raw bytes.
inline void PrintTo(const DecodedText& d, std::ostream* os) {
  *os << testing::PrintToString(d.text) << " as " << encoding_wire_name(d.encoding);
}

namespace {

using E = Encoding;

// Keeps the low eight bits of each value; the tables pass numbers from 0 to 0xFF and ASCII
// letters.
Bytes b(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(EncodingNames, WireAndVariantNamesInValueOrder) {
  // The position in this list is the enum's numeric value, so moving or inserting an enumerator
  // fails here.
  const char* wire[] = {"utf8",        "utf8-bom",  "utf16-le", "utf16-be", "utf32-le",        "utf32-be",
                        "windows1252", "latin1",    "ibm037",   "ibm437",   "utf16-le-no-bom", "utf16-be-no-bom",
                        "windows1251", "shift-jis", "gbk",      "big5",     "euc-kr"};
  for (int i = 0; i < 17; ++i) {
    auto e = static_cast<E>(i);
    EXPECT_EQ(encoding_wire_name(e), wire[i]);
    // Names must also parse back, so the two directions cannot drift apart.
    EXPECT_EQ(parse_encoding_name(wire[i]), e);
  }
  EXPECT_EQ(encoding_variant_name(E::Utf8), "Utf8");
  EXPECT_EQ(encoding_variant_name(E::Utf16LeNoBom), "Utf16LeNoBom");
  EXPECT_EQ(encoding_variant_name(E::EucKr), "EucKr");
  // Matching is exact: a difference in case is enough for no result, and an empty name does not
  // stand for a default.
  EXPECT_EQ(parse_encoding_name("UTF8"), std::nullopt);
  EXPECT_EQ(parse_encoding_name("Shift-JIS"), std::nullopt);
  EXPECT_EQ(parse_encoding_name(""), std::nullopt);
}

// FF FE 00 00 also begins with the two-byte UTF-16 LE mark, so the four-byte marks have to be
// tried first. With only FF FE 00 the longer one cannot fit and the shorter wins. The number
// beside each encoding is the mark's length in bytes.
TEST(SniffBom, MarksInOrderAndOnlyWhenLongEnough) {
  struct Case {
    Bytes bytes;
    std::optional<Bom> bom;
  } cases[] = {
      {b({0xFF, 0xFE, 0, 0}), Bom{E::Utf32Le, 4}},
      {b({0xFF, 0xFE, 0, 0, 0x41}), Bom{E::Utf32Le, 4}},
      {b({0, 0, 0xFE, 0xFF}), Bom{E::Utf32Be, 4}},
      {b({0xFF, 0xFE, 0}), Bom{E::Utf16Le, 2}},
      {b({0xFF, 0xFE}), Bom{E::Utf16Le, 2}},
      {b({0xFE, 0xFF}), Bom{E::Utf16Be, 2}},
      {b({0xEF, 0xBB, 0xBF}), Bom{E::Utf8Bom, 3}},
      {b({0xEF, 0xBB}), std::nullopt},
      {b({0, 0, 0xFE}), std::nullopt},
      {b({0xFF}), std::nullopt},
      {b({}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_bom(c.bytes), c.bom) << testing::PrintToString(c.bytes);
}

// One call of decode_text and its answer. An empty requested means that the caller named no
// encoding, and an empty expected means that the bytes are refused as text.
struct DecodeCase {
  const char* name;
  Bytes bytes;
  std::optional<E> requested;
  bool detect;
  std::optional<DecodedText> expected;
};

// The encoding in an answer is the one really used, which may not be the one requested. A request
// for UTF-8 or a marked encoding gives way to a mark that is found: FE FF 00 42 asked for as UTF-8
// with a mark reads as UTF-16 BE. A request for windows-1252 or UTF-16 without a mark is taken
// literally, so the mark's bytes turn into characters.
TEST(DecodeText, EdgeCases) {
  using namespace std::string_literals;
  // In FF FE 00 00 00 D8 11 00 the last four bytes make 0x11D800 as UTF-32, above U+10FFFF, so the
  // input is read again as UTF-16 after FF FE. That gives the units 0000, D800 and 0011, and the
  // unpaired D800 fails too. With 00 00 11 00 at the end, the value 0x110000 is also too large,
  // but the units 0000, 0000 and 0011 are valid. Texts with U+0000 need the s suffix, as a plain
  // literal would stop there.
  const DecodeCase cases[] = {
      {"utf16-le mark decides", b({0xFF, 0xFE, 0x41, 0x00}), std::nullopt, true, DecodedText{"A", E::Utf16Le}},
      {"direct request keeps mark bytes; U+0000 refused", b({0xFF, 0xFE, 0x41, 0x00}), E::Windows1252, true,
       std::nullopt},
      {"direct request keeps mark bytes", b({0xFF, 0xFE, 0x41}), E::Windows1252, true,
       DecodedText{"\u00FF\u00FE"
                   "A",
                   E::Windows1252}},
      {"FF FE 00 00 that is no UTF-32 falls back to UTF-16 with U+0000, detect on", b({0xFF, 0xFE, 0, 0, 0x41, 0}),
       std::nullopt, true, DecodedText{"\0A"s, E::Utf16Le}},
      {"the same with detect off refuses the U+0000", b({0xFF, 0xFE, 0, 0, 0x41, 0}), std::nullopt, false,
       std::nullopt},
      {"utf32-le", b({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0}), std::nullopt, true, DecodedText{"A", E::Utf32Le}},
      {"utf32-be", b({0, 0, 0xFE, 0xFF, 0, 1, 0xF6, 0x00}), std::nullopt, true, DecodedText{"\U0001F600", E::Utf32Be}},
      {"utf32 above U+10FFFF, UTF-16 retry fails too", b({0xFF, 0xFE, 0, 0, 0, 0xD8, 0x11, 0}), std::nullopt, true,
       std::nullopt},
      {"a marked request without a mark reads UTF-8", b({0x48, 0x69}), E::Utf16Be, true, DecodedText{"Hi", E::Utf8}},
      {"odd length after a UTF-16 BE mark", b({0xFE, 0xFF, 0x00}), std::nullopt, true, std::nullopt},
      {"utf8-bom request on a UTF-16 mark", b({0xFE, 0xFF, 0x00, 0x42}), E::Utf8Bom, true,
       DecodedText{"B", E::Utf16Be}},
      {"utf8 mark", b({0xEF, 0xBB, 0xBF, 0x68, 0xC3, 0xA9}), std::nullopt, true, DecodedText{"h\u00E9", E::Utf8Bom}},
      {"utf8 mark, binary test over all the bytes", b({0xEF, 0xBB, 0xBF, 1, 2, 3, 4, 5}), std::nullopt, true,
       std::nullopt},
      {"utf8 request opens NUL characters", b({0x61, 0x00, 0x62}), E::Utf8, true, DecodedText{"a\0b"s, E::Utf8}},
      {"no request: NUL byte is binary", b({0x61, 0x00, 0x62}), std::nullopt, true, std::nullopt},
      {"detect off: NUL refused", b({0x61, 0x00, 0x62}), std::nullopt, false, std::nullopt},
      {"utf8 request with detect off is strict", b({0x61, 0xE9}), E::Utf8, false, std::nullopt},
      {"utf8 request with detect on does not detect", b({0x61, 0xE9}), E::Utf8, true, std::nullopt},
      {"detection picks windows-1252", b({0x63, 0x61, 0x66, 0xE9}), std::nullopt, true,
       DecodedText{"caf\u00E9", E::Windows1252}},
      {"detect off: invalid UTF-8 is not text", b({0x63, 0x61, 0x66, 0xE9}), std::nullopt, false, std::nullopt},
      {"utf32 above U+10FFFF read again as UTF-16", b({0xFF, 0xFE, 0, 0, 0, 0, 0x11, 0}), std::nullopt, true,
       DecodedText{"\0\0\x11"s, E::Utf16Le}},
      {"utf16-be mark: NUL accepted with screen on", b({0xFE, 0xFF, 0, 0, 0, 0x41}), std::nullopt, true,
       DecodedText{"\0A"s, E::Utf16Be}},
      {"utf16-be mark: NUL refused with detect off", b({0xFE, 0xFF, 0, 0, 0, 0x41}), std::nullopt, false, std::nullopt},
      {"utf8 request with detect on accepts U+0000 after a UTF-16 mark", b({0xFE, 0xFF, 0, 0, 0, 0x41}), E::Utf8, true,
       DecodedText{"\0A"s, E::Utf16Be}},
      {"utf8-bom request: no screen, U+0000 refused", b({0xFE, 0xFF, 0, 0, 0, 0x41}), E::Utf8Bom, false, std::nullopt},
      {"utf16 unpaired surrogate", b({0xFF, 0xFE, 0x00, 0xD8, 0x41, 0x00}), std::nullopt, true, std::nullopt},
      {"utf16 surrogate pair", b({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), std::nullopt, true,
       DecodedText{"\U0001F600", E::Utf16Le}},
      {"no-bom request keeps the mark as U+FEFF", b({0xFF, 0xFE, 0x41, 0x00}), E::Utf16LeNoBom, true,
       DecodedText{"\uFEFF"
                   "A",
                   E::Utf16LeNoBom}},
      {"utf16-be-no-bom odd length", b({0x00, 0x41, 0x00}), E::Utf16BeNoBom, true, std::nullopt},
      {"empty input", b({}), std::nullopt, true, DecodedText{"", E::Utf8}},
      {"empty input, direct", b({}), E::ShiftJis, false, DecodedText{"", E::ShiftJis}},
      {"windows-1252 unassigned byte", b({0x81}), E::Windows1252, false, DecodedText{"\u0081", E::Windows1252}},
      {"latin1 C1 control", b({0x80}), E::Latin1, false, DecodedText{"\u0080", E::Latin1}},
      {"ibm037 letter A", b({0xC1, 0x40, 0x15}), E::Ibm037, false, DecodedText{"A \u0085", E::Ibm037}},
      {"ibm437 box drawing and ASCII controls", b({0xC9, 0x01}), E::Ibm437, false,
       DecodedText{"\u2554\u0001", E::Ibm437}},
      {"shift-jis malformed", b({0x82}), E::ShiftJis, false, std::nullopt},
  };
  // The same bytes can pass or fail by the arguments alone. 61 00 62 is refused without a request
  // but opens when UTF-8 is requested with detection on. 63 61 66 E9 becomes windows-1252 with
  // detection and nothing without it.
  for (const auto& c : cases) EXPECT_EQ(decode_text(c.bytes, c.requested, c.detect), c.expected) << c.name;
}

// One call of encode_text; expected holds either the exact bytes or the exact message, so a
// refusal with the wrong wording fails as well.
struct EncodeCase {
  const char* name;
  std::string text;
  E encoding;
  std::expected<Bytes, std::string> expected;
};

// A marked encoding writes its mark even for empty text. A U+FEFF inside the text is an ordinary
// character and does not replace the mark, so UTF-8 with a mark writes EF BB BF twice.
TEST(EncodeText, MarksBytesAndRefusals) {
  // The arrow of the menu path that some refusals name. ISO-8859-1 and the two IBM pages use a
  // shorter message without the menu.
  const std::string angle = "\u203A";
  // For U+1F600 the surrogates come from 0xF600, the value less 0x10000: its upper bits 0x3D give
  // D83D and its lower ten bits 0x200 give DE00. In Windows-1252 U+0081 keeps the unassigned byte
  // 81, but U+0080 is refused because byte 80 is the euro sign. With several unrepresentable
  // characters, the message names the first.
  const EncodeCase cases[] = {
      {"empty utf16-le is the mark", "", E::Utf16Le, b({0xFF, 0xFE})},
      {"empty no-bom is nothing", "", E::Utf16LeNoBom, b({})},
      {"empty utf32-be", "", E::Utf32Be, b({0, 0, 0xFE, 0xFF})},
      {"utf8-bom writes the mark before U+FEFF", "\uFEFFx", E::Utf8Bom, b({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 'x'})},
      {"utf16-be surrogate pair", "\U0001F600", E::Utf16Be, b({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00})},
      {"utf32-le", "A", E::Utf32Le, b({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0})},
      {"windows-1252 unassigned round trip", "\u0081", E::Windows1252, b({0x81})},
      {"windows-1252 euro and trade mark", "\u20AC\u2122\u00FF", E::Windows1252, b({0x80, 0x99, 0xFF})},
      {"windows-1252 U+0080", "a\u0080", E::Windows1252,
       std::unexpected("Windows-1252 cannot represent '\\u{80}'. Choose a Unicode encoding in Format " + angle +
                       " Text encoding.")},
      {"latin1 euro", "\u20AC", E::Latin1,
       std::unexpected("ISO-8859-1 cannot represent '\u20AC'. Choose a Unicode encoding.")},
      {"ibm437 euro", "\u20AC", E::Ibm437,
       std::unexpected("Ibm437 cannot represent '\u20AC'. Choose a Unicode encoding.")},
      {"ibm037 first failing character", "A\u0100\u0101", E::Ibm037,
       std::unexpected("Ibm037 cannot represent '\u0100'. Choose a Unicode encoding.")},
      {"ibm037 letters", "A a", E::Ibm037, b({0xC1, 0x40, 0x81})},
      {"shift-jis hangul", "\uD55C", E::ShiftJis,
       std::unexpected("Shift_JIS cannot represent '\uD55C'. Choose a Unicode encoding in Format " + angle +
                       " Text encoding.")},
      {"gbk four-byte only character", "\u0080", E::Gbk,
       std::unexpected("GBK cannot represent '\\u{80}'. Choose a Unicode encoding in Format " + angle +
                       " Text encoding.")},
      {"euc-kr kana", "\u3042", E::EucKr, b({0xAA, 0xA2})},
      {"big5 tab shown escaped", "\u00E9\t", E::Big5,
       std::unexpected("Big5 cannot represent '\u00E9'. Choose a Unicode encoding in Format " + angle +
                       " Text encoding.")},
      {"windows-1251", "\u0416\u20AC", E::Windows1251, b({0xC6, 0x88})},
      {"windows-1251 refuses CJK", "\u4E00", E::Windows1251,
       std::unexpected("windows-1251 cannot represent '\u4E00'. Choose a Unicode encoding in Format " + angle +
                       " Text encoding.")},
      {"CR and LF everywhere", "\r\n", E::Ibm037, b({0x0D, 0x25})},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_text(c.text, c.encoding), c.expected) << c.name;
}

TEST(EncodeText, InvalidUtf8IsRefusedWithTheValidatorText) {
  // The bad byte follows one good one, hence index 1. The validator's text comes through
  // unchanged, not as a message about a character that cannot be represented.
  EXPECT_EQ(encode_text("a\xFF", E::Latin1),
            std::unexpected(std::string("invalid utf-8 sequence of 1 bytes from index 1")));
}

// Characters that would not show by themselves, such as a combining accent, a no-break space, a
// zero-width space or a private-use character, appear as lower-case hex without leading zeros. A
// double quote stays as it is, since the literal is bounded by single quotes.
TEST(DebugChar, RendersLikeACharacterLiteral) {
  const std::pair<char32_t, const char*> cases[] = {
      {U'A', "'A'"},           {U'\t', "'\\t'"},      {U'\r', "'\\r'"},     {U'\n', "'\\n'"},
      {U'\0', "'\\0'"},        {U'\'', "'\\''"},      {U'\\', "'\\\\'"},    {U'"', "'\"'"},
      {0x80, "'\\u{80}'"},     {0x301, "'\\u{301}'"}, {0xA0, "'\\u{a0}'"},  {0x200B, "'\\u{200b}'"},
      {0xE000, "'\\u{e000}'"}, {U' ', "' '"},         {0x20AC, "'\u20AC'"}, {0x1F600, "'\U0001F600'"},
  };
  // The cast prints the code point as a number; a char32_t cannot be written to a narrow stream in
  // C++20.
  for (auto [c, shown] : cases) EXPECT_EQ(debug_char(c), shown) << static_cast<std::uint32_t>(c);
}

// If two bytes shared a character, only one of them could come back from encoding, so getting all
// 256 back in order proves that the table is one-to-one.
TEST(SingleByte, AllTablesAreOneToOneAndRoundTrip) {
  for (E e : {E::Windows1252, E::Latin1, E::Ibm037, E::Ibm437}) {
    Bytes all;
    // The counter is an int because a byte-sized one would wrap from 255 to 0 and never end the
    // loop.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    auto text = decode_legacy(all, e);
    ASSERT_TRUE(text);
    auto back = encode_text(*text, e);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, all) << encoding_wire_name(e);
  }
}

// glibc's converters hold the same published code pages.
TEST(SingleByte, CodePagesAgreeWithIconv) {
  const std::pair<E, const char*> pages[] = {{E::Ibm037, "IBM037"}, {E::Ibm437, "IBM437"}, {E::Windows1251, "CP1251"}};
  for (auto [e, name] : pages) {
    iconv_t cd = iconv_open("UTF-8", name);
    // iconv_open reports failure as -1 cast to its handle type, not as a null pointer.
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
    for (int byte = 0; byte < 256; ++byte) {
      if (e == E::Windows1251 && byte == 0x98) continue;  // unassigned in glibc; U+0098 here
      char in[1] = {static_cast<char>(byte)};
      // One UTF-8 character takes at most four bytes, so eight are plenty.
      char out[8];
      // iconv moves these pointers as it converts, so they are set afresh for each byte, and
      // afterwards the output lies between out and op.
      char* ip = in;
      char* op = out;
      std::size_t il = 1, ol = sizeof out;
      ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1)) << name << " " << byte;
      // decode_legacy takes unsigned bytes while iconv wants char, so the same value is held in
      // two forms.
      std::uint8_t single[1] = {static_cast<std::uint8_t>(byte)};
      EXPECT_EQ(decode_legacy(single, e), std::string(out, op)) << name << " byte " << byte;
    }
    iconv_close(cd);
  }
}

// The index is the number of good bytes before the fault. The length counts the bytes that could
// still have begun a character: E2 82 followed by x gives 2, but E0 80 gives 1, because 80 is not
// allowed after E0. Input that ends inside a character is called incomplete and has no length.
TEST(Utf8Validator, ErrorTextsAndPositions) {
  struct Case {
    std::string bytes;
    std::optional<std::string> error;
  } cases[] = {
      {"plain", std::nullopt},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"ab\xC3", "incomplete utf-8 byte sequence from index 2"},
      {"\xE2\x82", "incomplete utf-8 byte sequence from index 0"},
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x9F\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    auto error = validate_utf8(c.bytes);
    // A null error must match a null expectation, so the valid rows check that nothing is
    // reported.
    EXPECT_EQ(error ? std::optional(utf8_error_text(*error)) : std::nullopt, c.error) << c.bytes;
  }
}

// The vector path checks 32-byte blocks (128 over ASCII); put every kind of fault at every
// offset around block edges and compare with the byte-by-byte answer.
TEST(Utf8Validator, BlockPathFindsTheSameFirstError) {
  // The first bytes of these faults include leads cut short, a stray continuation byte and a byte
  // that UTF-8 never uses. The last entry opens with a complete character, so its error lies two
  // bytes in.
  const std::string faults[] = {"\xFF",         "\xC3",         "\xE2\x82",         "\xF0\x9F\x98", "\x80",
                                "\xED\xA0\x80", "\xE0\x9F\xBF", "\xF4\x90\x80\x80", "\xC3\xA9\x80"};
  // Fillers of one to four bytes let characters straddle block edges in different ways, and the
  // ASCII one reaches the wide step.
  const std::string fillers[] = {std::string(1, 'a'), "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  for (const auto& filler : fillers) {
    std::string base;
    while (base.size() < 400) base += filler;
    for (const auto& fault : faults) {
      // Past one and two 128-byte ASCII steps too.
      for (std::size_t at = 0; at < 300; at += filler.size()) {
        // The offset moves by whole filler characters, so the fault never splits one. What follows
        // it is then a lead or ASCII byte, which cannot complete a fault that was cut short.
        std::string text = base.substr(0, at) + fault + base.substr(at);
        auto error = validate_utf8(text);
        ASSERT_TRUE(error) << at;
        // The fault alone, followed by ASCII, has the same error length.
        auto alone = validate_utf8(fault + "z");
        ASSERT_TRUE(alone);
        // For C3 A9 80 the fault alone is valid up to 2, so at offset 32 the expected position is
        // 34. For the other faults it is the offset itself.
        EXPECT_EQ(error->valid_up_to, at + alone->valid_up_to)
            << "filler " << filler.size() << " fault " << testing::PrintToString(fault);
        EXPECT_EQ(error->error_length, alone->error_length) << at;
        // utf8_copy agrees.
        EXPECT_FALSE(utf8_copy(byte_view(text)));
      }
      // Truncated at the very end.
      std::string cut = base + fault.substr(0, 1);
      // C2 to F4 are the lead bytes of longer characters. One of them at the very end is an
      // incomplete character, while FF or 80 would be invalid, so those faults are skipped here.
      if (static_cast<unsigned char>(fault[0]) >= 0xC2 && static_cast<unsigned char>(fault[0]) <= 0xF4) {
        auto error = validate_utf8(cut);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->valid_up_to, base.size());
        // An empty length is what tells input that stopped too soon from input that is wrong.
        EXPECT_EQ(error->error_length, std::nullopt);
      }
    }
    // The filler without a fault must come through whole, which rules out a validator that refuses
    // everything.
    EXPECT_EQ(utf8_copy(byte_view(base)), base);
  }
}

// The bytes are meant for a hex view, so even the marked encodings leave their mark out, and empty
// text gives no bytes at all.
TEST(HexText, EncodesWithoutTheMarkWithinLimits) {
  struct Case {
    std::string text;
    E encoding;
    std::expected<Bytes, std::string> expected;
  };
  const std::string too_long = "Enter text that encodes to at most 256 bytes.";
  // The accented letter takes two bytes in UTF-8, so 128 of them fill the 256 exactly and 129 make
  // 258.
  std::string e128, e129;
  for (int i = 0; i < 128; ++i) e128 += "\u00E9";
  e129 = e128 + "\u00E9";
  // The limit counts encoded bytes, not characters: 129 letters would fit as UTF-8 but make 258
  // bytes in UTF-16.
  const Case cases[] = {
      {"A", E::Utf16Le, b({65, 0})},
      {"A", E::Utf16Be, b({0, 65})},
      {"A", E::Utf8Bom, b({65})},
      {"A", E::Utf32Le, b({65, 0, 0, 0})},
      {"A", E::Utf16LeNoBom, b({65, 0})},
      {"", E::Utf32Be, b({})},
      {e129, E::Utf8, std::unexpected(too_long)},
      {std::string(129, 'a'), E::Utf16Le, std::unexpected(too_long)},
      {std::string(1025, 'a'), E::Latin1, std::unexpected(too_long)},
      {std::string(128, 'a') + std::string(300, 'b'), E::Ibm037, std::unexpected(too_long)},
      {"\u20AC", E::Latin1, std::unexpected("ISO-8859-1 cannot represent '\u20AC'. Choose a Unicode encoding.")},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_hex_text(c.text, c.encoding), c.expected) << c.text.size();
  // Exactly 256 bytes is still accepted.
  EXPECT_EQ(encode_hex_text(e128, E::Utf8)->size(), 256u);
  std::string hangul_1025;
  while (hangul_1025.size() < 1025) hangul_1025 += "\uD55C";  // unrepresentable, but too long first
  // Three bytes per syllable bring the loop to 1,026 bytes. Latin-1 has no Hangul, so encoding
  // first would report the character; the expected answer requires the length to be judged before
  // that.
  EXPECT_EQ(encode_hex_text(hangul_1025, E::Latin1), std::unexpected(too_long));
  // Searching needs at least one byte, so the empty text that encode_hex_text accepts is refused
  // here, with a message of its own.
  EXPECT_EQ(encode_hex_search_bytes("", E::Utf8),
            std::unexpected(std::string("Enter text that encodes to 1\u2013256 bytes.")));
  EXPECT_EQ(encode_hex_search_bytes("x", E::Utf8), b({'x'}));
}

TEST(HexText, PreviewOfSingleByteCodePages) {
  // 65,536 bytes is the largest page accepted; one more is refused below.
  Bytes page(65536, 0xC1);
  auto text = preview_code_page(page, E::Ibm437);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 65536u * 3);  // U+2534 is three bytes
  // Shift_JIS would be refused as well, so this message shows that the size is checked before the
  // encoding.
  EXPECT_EQ(preview_code_page(Bytes(65537, 0x41), E::ShiftJis),
            std::unexpected(std::string("Preview exceeds the hex page size.")));
  EXPECT_EQ(preview_code_page(b({0x41}), E::Utf8), std::unexpected(std::string("Choose a single-byte encoding.")));
  EXPECT_EQ(preview_code_page(b({0x41}), E::ShiftJis), std::unexpected(std::string("Choose a single-byte encoding.")));
  EXPECT_EQ(preview_code_page(b({}), E::Latin1), std::string());
  // A zero byte is shown as U+0000 and not refused. The expected string is built from a count,
  // since one built from a literal would be empty.
  EXPECT_EQ(preview_code_page(b({0x00}), E::Latin1), std::string(1, '\0'));
  EXPECT_EQ(preview_code_page(b({0xC1}), E::Ibm037), std::string("A"));
  // Byte 98 has no assigned character in this page and is shown as the code point of the same
  // value.
  EXPECT_EQ(preview_code_page(b({0xC0, 0x98}), E::Windows1251), std::string("\u0410\u0098"));
}

}  // namespace
}  // namespace bq::documents

namespace bq::documents {
namespace {

// The well-formed byte sequences of UTF-8, one row at a time, as the
// reference for the validator's answers on random input.
std::optional<Utf8Error> reference_validate(const std::string& s) {
  std::size_t i = 0, n = s.size();
  // char may be signed, in which case C3 would compare as a negative number, so each byte is read
  // as unsigned.
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    unsigned b = at(i);
    std::size_t need;
    // The range for the second byte. Four lead bytes narrow it below; later bytes may always be
    // anything from 80 to BF.
    unsigned lo = 0x80, hi = 0xBF;
    if (b < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 are left out because they could only spell ASCII in two bytes: C0 AF would be a
    // slash. They fall through to the one-byte error.
    if (b >= 0xC2 && b <= 0xDF) need = 1;
    else if (b == 0xE0) {
      need = 2;
      // After E0, a second byte below A0 would spell a character under U+0800, which fits in two
      // bytes.
      lo = 0xA0;
    } else if (b == 0xED) {
      need = 2;
      // After ED, a second byte of A0 or more would spell a surrogate, U+D800 to U+DFFF.
      hi = 0x9F;
    } else if (b >= 0xE1 && b <= 0xEF) need = 2;
    else if (b == 0xF0) {
      need = 3;
      // After F0, a second byte below 90 would spell a character under U+10000, which fits in
      // three bytes.
      lo = 0x90;
    } else if (b == 0xF4) {
      need = 3;
      // F4 8F BF BF is U+10FFFF, the last code point, so a second byte of 90 is already too high.
      hi = 0x8F;
    } else if (b >= 0xF1 && b <= 0xF3) need = 3;
    else return Utf8Error{i, 1};
    for (std::size_t k = 1; k <= need; ++k) {
      // Running out of input is tested before the byte is read, and gives an error without a
      // length.
      if (i + k >= n) return Utf8Error{i, std::nullopt};
      unsigned c = at(i + k);
      unsigned l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      // At this point k bytes, the lead included, were good. For E2 82 78 the third byte fails
      // with k at 2, so the length is 2.
      if (c < l || c > h) return Utf8Error{i, k};
    }
    i += need + 1;
  }
  return std::nullopt;
}

TEST(Utf8Validator, AgreesWithTheReferenceOnRandomText) {
  // The seed is fixed, so a failing round comes back on every run. It must not be zero, because
  // the shifts and exclusive ors below would then give zero forever.
  std::uint64_t state = 88172645463325252ull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // The last two pieces are U+D7FF and U+10FFFF, right at the edge of the surrogates and of the
  // code space, where one changed byte easily crosses a rule.
  const char* pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Lengths start from 40 to 239 bytes, and the last piece may run up to three bytes over, so
    // the texts vary in where they end against the blocks.
    std::size_t length = 40 + next() % 200;
    while (text.size() < length) text += pieces[next() % 6];
    int faults = static_cast<int>(next() % 3);
    // The new byte may happen to leave the text valid, so the round assumes nothing and asks the
    // reference.
    for (int f = 0; f < faults; ++f) text[next() % text.size()] = static_cast<char>(next());
    // About one round in four is cut at a random place, possibly inside a character or down to
    // nothing. The text has at least 40 bytes here, so the remainder is never taken by zero.
    if (next() % 4 == 0) text.resize(next() % text.size());
    auto got = validate_utf8(text);
    auto want = reference_validate(text);
    // Both must agree that there is an error before the fields are compared; this assertion makes
    // reading want below valid.
    ASSERT_EQ(got.has_value(), want.has_value()) << testing::PrintToString(text);
    if (got) {
      ASSERT_EQ(got->valid_up_to, want->valid_up_to) << testing::PrintToString(text);
      ASSERT_EQ(got->error_length, want->error_length) << testing::PrintToString(text);
    }
    // utf8_copy must give a result exactly when the reference finds no error.
    ASSERT_EQ(utf8_copy(byte_view(text)).has_value(), !want.has_value());
  }
}

}  // namespace
}  // namespace bq::documents
