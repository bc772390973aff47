/*
 * Compares LiteralScan, which looks for several texts at once, with a plain byte-by-byte search
 * that serves as the reference. Needles are planted at chosen offsets in a long filler, and both
 * searches must report the same first start or npos. Further tests pin down ASCII case folding,
 * the sets that give an empty scan, and needles widened to UTF-16 in either byte order.
 */
#include "search/literal_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace bq::workspace {
namespace {

// The first start of any alternative, one position at a time.
std::size_t naive(const RequiredLiterals& literals, std::string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    for (const std::string& needle : literals.alternatives) {
      // A needle longer than the rest of the text cannot start here. The subtraction cannot wrap,
      // since at is below text.size().
      if (needle.size() > text.size() - at) continue;
      bool same = true;
      for (std::size_t i = 0; i < needle.size() && same; ++i) {
        char c = text[at + i];
        // Only the text is lowered, so the needles of a folding set must already be in lower case.
        if (literals.fold && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        same = c == needle[i];
      }
      // Positions form the outer loop, so the earliest start wins whatever the order of the
      // alternatives.
      if (same) return at;
    }
  }
  return std::string_view::npos;
}

TEST(LiteralScan, FindsTheFirstStartOfAnyTextAtEveryAlignment) {
  const RequiredLiterals sets[] = {
      {{"needle"}, false}, {{"malloc", "calloc", "realloc"}, false}, {{"foo", "bar"}, true}, {{"a_b", "[x]"}, true},
      {{"qzx"}, true},
  };
  std::string filler;
  // Near misses such as "cal loc" and "mal_loc" share letters with the needles but contain none of
  // them.
  for (int i = 0; i < 100; ++i) filler += "lorem ipsum dolor, cal loc mal_loc r e a l l o c\n";
  for (const RequiredLiterals& set : sets) {
    const LiteralScan scan(set);
    ASSERT_FALSE(scan.empty());
    for (const std::string& needle : set.alternatives) {
      std::string shown = needle;
      if (set.fold) shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
      // Each side of the 16-, 32- and 64-byte steps, near the end, and cut by the end.
      for (std::size_t at :
           {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{31},
            std::size_t{32}, std::size_t{39}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{127},
            std::size_t{200}, filler.size() - 66, filler.size() - 3, filler.size()}) {
        std::string text = filler;
        text.insert(at, shown);
        // Starting at the needle must still find it; starting one byte later must not report that
        // occurrence.
        for (std::size_t from : {std::size_t{0}, at, at + 1}) {
          EXPECT_EQ(scan.find(text, from), naive(set, text, from)) << needle << " at " << at << " from " << from;
        }
        // Drops the needle's last byte, so the text ends in a partial match that must not count.
        EXPECT_EQ(scan.find(text.substr(0, at + shown.size() - 1), 0),
                  naive(set, text.substr(0, at + shown.size() - 1), 0));
      }
    }
    EXPECT_EQ(scan.find(filler, 0), naive(set, filler, 0));
    EXPECT_EQ(scan.find("", 0), std::string_view::npos);
  }
}

TEST(LiteralScan, FoldingComparesAsciiLettersOnly) {
  const LiteralScan scan({{"a@b"}, true});
  EXPECT_EQ(scan.find("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxA@Bxxxxxxxxxxxxxxxxxxxxxxx", 0), 32u);
  // '`' is '@' with bit 0x20: not the same character.
  EXPECT_EQ(scan.find("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxA`Bxxxxxxxxxxxxxxxxxxxxxxx", 0), std::string_view::npos);
  // A set whose only text is one byte long gives an empty scan, as does a set with no texts.
  EXPECT_TRUE(LiteralScan({{"x"}, false}).empty());
  EXPECT_TRUE(LiteralScan({{}, false}).empty());
}

TEST(LiteralScan, Utf16TextsAreFoundInTheBytesOfEitherOrder) {
  const RequiredLiterals ascii{{"abc", "xyz"}, true};
  auto units = [](std::string_view text, bool little) {
    std::string out;
    // In little order "abc" becomes a 0 b 0 c 0, in big order 0 a 0 b 0 c.
    for (char c : text) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
  };
  EXPECT_EQ(utf16_literals(ascii, true).alternatives,
            (std::vector<std::string>{units("abc", true), units("xyz", true)}));
  for (bool little : {true, false}) {
    const LiteralScan scan(utf16_literals(ascii, little));
    // The length is in bytes: three units of two bytes.
    EXPECT_EQ(scan.longest(), 6u);
    // The dots also break shifted matches. Big-order "abc" read as little gives a 0 b 0 c and then
    // a 0 only if no dot follows.
    const std::string filler = units(std::string(40, '.'), little);
    EXPECT_EQ(scan.find(filler + units("ABC", little) + filler, 0), filler.size());
    EXPECT_EQ(scan.find(filler + units("xYz", little), 0), filler.size());
    // The other byte order, or a unit whose high byte is not 0, holds no text.
    EXPECT_EQ(scan.find(filler + units("abc", !little) + filler, 0), std::string_view::npos);
    std::string wide = units("abc", little);
    // Sets the high byte of the first unit, turning 'a' (0x0061) into 0x0161.
    wide[little ? 1 : 0] = '\x01';
    EXPECT_EQ(scan.find(filler + wide + filler, 0), std::string_view::npos);
  }
}

}  // namespace
}  // namespace bq::workspace
