/*
 * Checks the helpers that step through UTF-8 text forwards and backwards, measure and repair it,
 * cut it to a byte limit and trim white space. The cases are tables of text with expected results,
 * and many hold malformed bytes, because the helpers have to give a defined answer for those too.
 * Positions and lengths count bytes, except in utf16_length.
 */
#include "documents/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace bq::documents {
namespace {

TEST(Utf8Steps, DecodingReadsInvalidSequencesAsOneReplacementByte) {
  struct Case {
    std::string text;
    char32_t code;
    // The number of bytes to move on. It is 1 for a malformed sequence, so a reader tries again at
    // the very next byte.
    std::size_t length;
  } cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xC0\xAF", 0xFFFD, 1},          // an overlong "/"
      {"\xED\xA0\x80", 0xFFFD, 1},      // a surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // past U+10FFFF
      {"\xE2\x82", 0xFFFD, 1},          // cut by the end
      {"\xE2x\xAC", 0xFFFD, 1},
      {"\x80", 0xFFFD, 1},
      {"\xFF", 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    const Utf8Char got = decode_utf8_at(c.text, 0);
    EXPECT_EQ(got.code, c.code) << c.text;
    EXPECT_EQ(got.length, c.length) << c.text;
  }
}

TEST(Utf8Steps, StepsBackOverWholeCharactersOnly) {
  struct Case {
    std::string text;
    std::size_t at;
    std::size_t start;
  } cases[] = {
      {"ab", 2, 1},
      {"a\xC3\xA9", 3, 1},
      {"\xF0\x9F\x98\x80", 4, 0},
      {"\xE2\x82\xAC\xE2\x82\xAC", 6, 3},
      {"a\x80\x80\x80\x80", 5, 4},  // stray continuation bytes step one at a time
      {"\xC3\xA9\xA9", 3, 2},       // a continuation after a whole character
      {"\xE2\x82", 2, 1},           // a cut sequence
  };
  // A step back has to land where a whole character or a stray byte starts. In C3 A9 A9 the first
  // two bytes form a character, so the step from 3 goes to 2 and not to 0.
  for (const Case& c : cases) EXPECT_EQ(previous_utf8_start(c.text, c.at), c.start) << c.text << " at " << c.at;
}

TEST(Utf8Steps, CountsUtf16UnitsAndReplacesInvalidBytes) {
  // The first three characters take one unit each and U+1F600 takes a surrogate pair, so 3 + 2 =
  // 5.
  EXPECT_EQ(utf16_length("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 5u);
  EXPECT_EQ(utf16_length(""), 0u);
  // The literals are split because a hex escape runs on over following hex digits, and "b" would
  // be taken as one.
  EXPECT_EQ(lossy_utf8("a\xff"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  // The two bytes of a cut sequence become a single U+FFFD, although decode_utf8_at steps over
  // such bytes one at a time.
  EXPECT_EQ(lossy_utf8("\xE2\x82"), "\xEF\xBF\xBD");
}

TEST(WhiteSpace, IsUnicodesWhiteSpaceAndNothingElse) {
  const std::u32string white = U"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2005\u200A\u2028\u2029\u202F\u205F\u3000";
  // The cast prints the code as a hex number; C++20 deletes the operator that would stream a
  // char32_t to a narrow stream.
  for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  std::u32string other = U"\u0000\u001F\u007F\u180E\u200B\u2060\uFEFF\uFFFD\U0001F600\U000E0020a";
  for (char32_t c = 0x21; c < 0x7F; ++c) other += c;  // every ASCII letter, digit and punctuation
  for (char32_t c : other) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(WhiteSpace, TrimmingTakesWhiteSpaceOffBothEndsAndStopsAtAnInvalidByte) {
  struct Case {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"\u3000\u00A0x y\u2029\u0085", "x y"},
      {"\r\nline\r\n", "line"},
      {" \U0001F600 ", "\U0001F600"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // a zero-width space is not white space
      {" \xFF x \xE2\x82 ", "\xFF x \xE2\x82"},
      {"\xA0 x", "\xA0 x"},  // a lone continuation byte, not U+00A0
      {"x\xC2", "x\xC2"},
  };
  // Trimming the end has to work on characters, not bytes: U+0085 is stored as C2 85, and both
  // bytes must go together. White space between other characters stays, as in "x y".
  for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

TEST(Utf8Steps, APrefixNeverEndsInsideACharacter) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string prefix;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"a\xE2\x82\xAC", 3, "a"},
      {"a\xE2\x82\xAC", 4, "a\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80"},
      {"\xC3\xA9", 1, ""},
      {"\xC3\xA9", 0, ""},
  };
  // A limit inside a character drops that character whole. With two four-byte characters and a
  // limit of 7, the second would need 8, so 4 bytes remain. A limit beyond the end gives the full
  // text.
  for (const Case& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.limit), c.prefix) << c.text << " to " << c.limit;
}

}  // namespace
}  // namespace bq::documents
