/*
 * Checks the two halves of a search shortcut. required_bytes derives from an expression a set of
 * bytes of which a match must hold at least one, and ByteSetScan finds the first byte of such a
 * set in a text. The first is tested with a table, with sets too common to be useful, and with
 * random expressions run through the real search engine; the second is compared with a plain loop.
 * A set that is too narrow would make a search lose matches, whereas giving no set is correct at
 * any time, if slower.
 */
#include "search/byte_set_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/search_pattern.h"
#include "search/workspace_search.h"

namespace bq::workspace {
namespace {

// The cast matters where char is signed: '\xE2' would be -30 there, but the set needs 226.
ByteSet set_of(std::string_view bytes) {
  ByteSet out;
  for (char c : bytes) out.add(static_cast<unsigned char>(c));
  return out;
}

// In UTF-8 every byte of a character outside ASCII lies in this range, so it covers whatever such
// characters an expression may match.
ByteSet high() {
  ByteSet out;
  out.add_range(0x80, 0xFF);
  return out;
}

// `a` is a copy, so the operands stay as they are.
ByteSet operator|(ByteSet a, const ByteSet& b) { return a |= b; }

// The plain loop that the scan has to agree with. A start at or past the end gives npos.
std::size_t naive(const ByteSet& set, std::string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    if (set.contains(static_cast<unsigned char>(text[at]))) return at;
  }
  return std::string_view::npos;
}

// The expected set is that of one element that no match can do without, and the rarest one if
// there are several. For an alternation it is the union of the branches, so one branch that needs
// nothing leaves no set.
TEST(RequiredBytes, TheRarestRequiredElementOrNoneWhenAMatchMayHoldNoneOfThem) {
  const ByteSet digits = set_of("0123456789");
  struct Case {
    std::string query;
    bool case_sensitive;
    std::optional<ByteSet> bytes;
  };
  // In "[A-Z]{3}[0-9]{5}" both parts are required and the digits are the rarer. In "[0-9]+x?" the
  // x may be absent, so only the digits count. In "[#-%]\\." three bytes win over the single full
  // stop, so rarity is not the number of bytes. The Kelvin sign is E2 84 AA in UTF-8 and the long
  // s is C5 BF, which is where \xE2 and \xC5 come from.
  const Case cases[] = {
      {"[A-Z]{3}[0-9]{5}", true, digits},
      {"[0-9]+x?", true, digits},
      {"\\d{2}", true, digits | high()},
      {"q|[0-9]", true, digits | set_of("q")},
      {"(?:Q|Z)+\\b", true, set_of("QZ")},
      {"(?P<n>[#@])[a-z]*", true, set_of("#@")},
      {"(?<n>%)\\s", true, set_of("%")},
      {"\\x{23}|\\x25", true, set_of("#%")},
      {"[#-%]\\.", true, set_of("#$%")},
      {"[]^]z*", true, set_of("]^")},
      {"[x-\\x{10FFFF}]", true, set_of("xyz{|}~\x7f") | high()},
      // Case folding: both cases, and the first bytes of the Kelvin sign and the long s.
      {"Q[0-9]*", false, set_of("Qq")},
      {"(?i)Q", true, set_of("Qq")},
      {"k", false, set_of("kK\xE2")},
      {"s", false, set_of("sS\xC5")},
      // A match that may hold none of them.
      {"[0-9]*", true, std::nullopt},
      {"[0-9]?", true, std::nullopt},
      {"[0-9]{0}", true, std::nullopt},
      {"[0-9]{0,3}", true, std::nullopt},
      {"(?:[0-9]|)", true, std::nullopt},
      {"[0-9]|^", true, std::nullopt},
      {"\\b", true, std::nullopt},
      // Line breaks never sit inside a line.
      {"\\n", true, std::nullopt},
      {"[\\n\\r#]", true, set_of("#")},
      // Syntax that is not read gives nothing.
      {"\\Q#\\E", true, std::nullopt},
      {"#{,2}", true, std::nullopt},
      {"#{x}", true, std::nullopt},
      {"(#", true, std::nullopt},
      {"\\1", true, std::nullopt},
      // Nesting past what is read.
      {std::string(100, '(') + "#" + std::string(100, ')'), true, std::nullopt},
      {[] {
         // 80 groups side by side still give a set, while the 100 nested ones above do not: the
         // limit is on depth, not on the number of groups.
         std::string many;
         for (int i = 0; i < 80; ++i) many += "(?:#)(?i)";
         return many;
       }(),
       true, set_of("#")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto bytes = required_bytes(c.query, c.case_sensitive);
    // A set above the limit is treated as none, so the table lists only sets that are worth a
    // scan.
    if (bytes && byte_set_share(*bytes) > max_scanned_share) bytes.reset();
    EXPECT_EQ(bytes, c.bytes);
  }
}

// Here a set is given, but its bytes make up too large a share. "e|t|a|o" shows that a set of only
// four bytes can be too common.
TEST(RequiredBytes, SetsThatAreNotRareAreNotWorthAScan) {
  for (const char* query : {"[a-z]+", "\\w", ".", "[^#]", "\\S", "e|t|a|o"}) {
    SCOPED_TRACE(query);
    auto bytes = required_bytes(query, true);
    ASSERT_TRUE(bytes);
    EXPECT_GT(byte_set_share(*bytes), max_scanned_share);
  }
}

// Random expressions and texts drawn from every ASCII punctuation mark, line
// breaks, letters that fold outside ASCII, and characters of two, three and
// four bytes: every match the engine finds inside a line holds a byte of the
// set whenever a set is given.
TEST(RequiredBytes, EveryMatchInALineHoldsOneOfTheBytes) {
  // The fixed seed lets a failing query come up again when the same build is run again.
  std::mt19937 random(20261227);
  // Used for the texts and also, unescaped, as pieces of the expressions, so characters with a
  // special meaning turn up in places where they may be invalid.
  const std::vector<std::string> characters = {
      "a",  "b",      "k",      "s",      "K",      "S",          "Z", "0",  "7", "_", " ", "\t", "\r",
      "\n", "\u00e9", "\u212a", "\u017f", "\u20ac", "\U0001F600", "!", "\"", "#", "$", "%", "&",  "'",
      "(",  ")",      "*",      "+",      ",",      "-",          ".", "/",  ":", ";", "<", "=",  ">",
      "?",  "@",      "[",      "\\",     "]",      "^",          "`", "{",  "|", "}", "~"};
  // Valid pieces of syntax: escapes, classes, assertions that match no character, and flags that
  // change the case rule for what follows.
  const std::vector<std::string> atoms = {"a",
                                          "k",
                                          "S",
                                          "7",
                                          "_",
                                          "\u00e9",
                                          "\u212a",
                                          "\u017f",
                                          "\U0001F600",
                                          "\\.",
                                          "\\*",
                                          "\\\\",
                                          "\\[",
                                          "\\]",
                                          "\\(",
                                          "\\)",
                                          "\\{",
                                          "\\}",
                                          "\\|",
                                          "\\^",
                                          "\\$",
                                          "\\?",
                                          "\\+",
                                          "#",
                                          "%",
                                          "&",
                                          "'",
                                          ",",
                                          "-",
                                          "/",
                                          ":",
                                          ";",
                                          "<",
                                          "=",
                                          ">",
                                          "@",
                                          "`",
                                          "~",
                                          "!",
                                          "\"",
                                          "]",
                                          "}",
                                          ".",
                                          "\\d",
                                          "\\D",
                                          "\\s",
                                          "\\S",
                                          "\\w",
                                          "\\W",
                                          "\\pL",
                                          "\\p{Greek}",
                                          "\\x41",
                                          "\\x{1F600}",
                                          "\\t",
                                          "\\n",
                                          "\\r",
                                          "[0-9]",
                                          "[a-c#]",
                                          "[^a]",
                                          "[^\\d]",
                                          "[\\w-]",
                                          "[[:punct:]]",
                                          "[[:^alpha:]]",
                                          "[]a]",
                                          "[a-\\x{20AC}]",
                                          "[\u00e0-\u00e9]",
                                          "[kK]",
                                          "\\b",
                                          "\\B",
                                          "^",
                                          "$",
                                          "(?i)",
                                          "(?i:k)",
                                          "(?-i:s)",
                                          "\\A",
                                          "\\z"};
  // The empty entry stands three times among twelve, so about a quarter of the pieces have no
  // quantifier. Those that allow zero repeats make a piece optional, which must keep it from being
  // taken as required.
  const std::vector<std::string> quantifiers = {"", "", "", "*", "+", "?", "{2}", "{0}", "{1,}", "{0,2}", "*?", "+?"};
  // Builds one to three pieces with quantifiers, sometimes followed by an alternative. A lambda
  // can't refer to itself by name, so it is passed in as `self`.
  auto expression = [&](auto& self, int depth) -> std::string {
    std::string out;
    const int parts = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < parts; ++i) {
      const unsigned pick = random() % 10;
      // Groups open only at depths 0 and 1; deeper down, these picks fall through to an ordinary
      // atom.
      if (pick == 0 && depth < 2) {
        out += "(" + self(self, depth + 1) + ")";
      } else if (pick == 1 && depth < 2) {
        out += "(?:" + self(self, depth + 1) + "|" + self(self, depth + 1) + ")";
      } else if (pick == 2) {
        out += characters[random() % characters.size()];  // raw, maybe not even valid syntax
      } else {
        out += atoms[random() % atoms.size()];
      }
      out += quantifiers[random() % quantifiers.size()];
    }
    // This branch has no depth limit. It ends because from depth 2 on a call makes at most one
    // further call, with a chance of one in six.
    if (random() % 6 == 0) out += "|" + self(self, depth + 1);
    return out;
  };
  std::vector<std::string> texts;
  for (int t = 0; t < 12; ++t) {
    std::string text;
    // Line breaks are among the characters, so each text is likely to fall into several lines.
    for (int i = 0; i < 300; ++i) text += characters[random() % characters.size()];
    texts.push_back(text);
  }
  int checked = 0;
  for (int n = 0; n < 4000; ++n) {
    const std::string query = expression(expression, 0);
    const bool case_sensitive = random() % 2 == 0;
    auto bytes = required_bytes(query, case_sensitive);
    // Without a set nothing is promised, so there is nothing to check.
    if (!bytes) continue;
    auto pattern = build_search_regex(query, true, case_sensitive, false, false, false);
    // Random syntax is often invalid. required_bytes has already seen the query at this point, so
    // it has to cope with such input as well.
    if (!pattern) continue;
    for (const std::string& text : texts) {
      std::size_t cursor = 0;
      // The promise holds for matches inside one line, so the engine gets the lines one at a time.
      while (auto line = next_line(text, cursor)) {
        const std::string_view view = std::string_view(text).substr(line->start, line->length);
        MatchIterator matches(*pattern, view);
        while (auto match = matches.next()) {
          ++checked;
          bool holds = false;
          // An empty match has no bytes, so `holds` stays false and the test fails. That is
          // intended: an expression that can match nothing must not be given a set.
          for (std::size_t i = match->start; i < match->end && !holds; ++i) {
            holds = bytes->contains(static_cast<unsigned char>(view[i]));
          }
          ASSERT_TRUE(holds) << "query " << query << (case_sensitive ? "" : " (any case)") << " matched \""
                             << view.substr(match->start, match->size()) << "\"";
        }
      }
    }
  }
  // Guards against a test that passes without testing: if required_bytes gave no sets, the loops
  // would check no match at all.
  EXPECT_GT(checked, 1000);
}

TEST(ByteSetScan, FindsTheFirstByteOfTheSetAtEveryAlignment) {
  ByteSet many;  // more than eight rows of the nibble tables
  // Steps of 17 give 0x00, 0x11, 0x22 and so on to 0xFF: 16 bytes that all differ in both their
  // high and their low nibble.
  for (unsigned b = 0; b < 256; b += 17) many.add(static_cast<unsigned char>(b));
  const ByteSet sets[] = {set_of("0123456789"), set_of("#"), set_of("Qq\xE2"), high(), many};
  std::string filler;
  // 20 lines of 40 characters, 800 in all, none of which is in any of the sets. A byte put into it
  // is therefore the only hit.
  for (int i = 0; i < 20; ++i) filler += "lorem ipsum dolor sit amet, consectetur\n";
  for (const ByteSet& set : sets) {
    const ByteSetScan scan(set);
    for (unsigned b = 0; b < 256; ++b) {
      if (!set.contains(static_cast<unsigned char>(b))) continue;
      // The places lie at the start, on both sides of multiples of 32 and 64, where a scan that
      // works in blocks passes from one to the next, and at the very end.
      for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{32}, std::size_t{63},
                             std::size_t{64}, std::size_t{65}, std::size_t{127}, filler.size() - 1, filler.size()}) {
        std::string text = filler;
        text.insert(at, 1, static_cast<char>(b));
        // From 0 and from `at` the answer is `at`; from `at + 1` the only hit is behind, so it is
        // npos. With `at` at 800 that last start is the end of the text itself.
        for (std::size_t from : {std::size_t{0}, at, at + 1}) {
          EXPECT_EQ(scan.find(text, from), naive(set, text, from)) << "byte " << b << " at " << at << " from " << from;
        }
      }
    }
    // Every byte value in turn, in a text of all the others.
    std::string all;
    for (unsigned b = 0; b < 256; ++b) all += static_cast<char>(b);
    // The text is doubled so that a hit follows every start. For '#', which is 35, a start at 36
    // must find the second copy at 256 + 35 = 291.
    for (std::size_t from = 0; from <= all.size(); ++from) {
      EXPECT_EQ(scan.find(all + all, from), naive(set, all + all, from)) << from;
    }
    // No hit in the whole text: the scan has to reach the end and give npos.
    EXPECT_EQ(scan.find(filler, 0), naive(set, filler, 0));
    EXPECT_EQ(scan.find("", 0), std::string_view::npos);
  }
}

}  // namespace
}  // namespace bq::workspace
