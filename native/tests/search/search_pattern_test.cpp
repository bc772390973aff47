/*
 * Checks how search queries become compiled patterns, how those patterns walk a text, and which
 * literal texts can be drawn from a query to filter candidates. The build tests pass a query and
 * its flags to build_search_regex, then compare either the matches collected by MatchIterator or
 * the exact error sentence. The SearchPattern tests compile directly to pin down offsets, captures
 * and byte mode. The last tests take the result of required_literals and, where a pattern
 * compiles, confirm on a sample text that each match contains one of the texts.
 */
#include "search/search_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace bq::workspace {
namespace {

// The defaults describe a plain, case-sensitive literal search. The cases use designated
// initialisers, which must follow the order of declaration, so moving a field here can stop them
// compiling.
struct Flags {
  bool regex = false;
  bool case_sensitive = true;
  bool whole_word = false;
  bool multi_line = false;
  bool keep_line_breaks = false;
};

// Collects the matches in text order as owning strings, so the result does not depend on the
// lifetime of the text. Empty matches are kept as empty strings, which lets a test count them.
std::vector<std::string> all_matches(const SearchPattern& pattern, std::string_view text) {
  std::vector<std::string> out;
  MatchIterator matches(pattern, text);
  while (auto span = matches.next()) out.emplace_back(text.substr(span->start, span->size()));
  return out;
}

struct QueryCase {
  const char* name;
  std::string query;
  Flags flags;
  std::string text;
  std::vector<std::string> matches;
};

// The match lists are compared in full and in order, so an extra, missing or overlapping match
// fails the case.
TEST(BuildSearchRegex, QueriesAndOptionsMatchAsTheUserMeantThem) {
  const Flags regex{.regex = true};
  const Flags insensitive{.case_sensitive = false};
  // Whole word works differently for the two kinds of query. A regex is wrapped in a group, since
  // without one "cat|dog" would bind each word boundary to a single branch. A literal is judged by
  // its neighbours: in "a-x -x" the first "-x" is refused because a letter precedes it. For empty
  // matches, "a*" over "baaab" matches at 0, takes "aaa" from 1 to 4, drops the empty match at 4
  // because it touches the previous one, and matches again at 5.
  const std::vector<QueryCase> cases = {
      {"a literal dot is a dot", "a.b", {}, "a.b axb", {"a.b"}},
      {"a regex dot is any character", "a.b", regex, "a.b axb", {"a.b", "axb"}},
      {"every special character matches itself",
       R"(#$&()*+-.?[\]^{|}~ x)",
       {},
       R"(y #$&()*+-.?[\]^{|}~ x)",
       {R"(#$&()*+-.?[\]^{|}~ x)"}},
      {"whole word keeps an alternation inside",
       "cat|dog",
       {.regex = true, .whole_word = true},
       "hot dog dogma",
       {"dog"}},
      {"whole word of a literal uses Unicode letters",
       "über",
       {.case_sensitive = false, .whole_word = true},
       "Über überall xüber über",
       {"Über", "über"}},
      {"whole word of a literal starting with punctuation", "-x", {.whole_word = true}, "a-x -x", {"-x"}},
      {"whole word inside a longer non-ASCII word fails", "caf", {.whole_word = true}, "café caf", {"caf"}},
      {"case-insensitive folds simple case", "STRASSE", insensitive, "strasse Strasse", {"strasse", "Strasse"}},
      {"case-insensitive ASCII literal", "GoV", insensitive, "gov GOVERN xgOv", {"gov", "GOV", "gOv"}},
      {"case-insensitive whole word literal",
       "Gov",
       {.case_sensitive = false, .whole_word = true},
       "Gov GOVernment gov.",
       {"Gov", "gov"}},
      {"k folds with the Kelvin sign", "kelvin", insensitive, "\u212Aelvin KELVIN", {"\u212Aelvin", "KELVIN"}},
      {"s folds with the long s", "ss", insensitive, "\u017Fs", {"\u017Fs"}},
      {"overlapping literal occurrences do not overlap", "aa", {}, "aaaaa", {"aa", "aa"}},
      {"a folded literal far into a long text",
       "gov",
       insensitive,
       std::string(300000, 'v') + "GoV" + std::string(70000, 'V') + "gOv",
       {"GoV", "gOv"}},
      {"a literal with non-ASCII text", "naïve", {}, "naïve naive", {"naïve"}},
      {"case-sensitive does not fold", "STRASSE", {}, "strasse", {}},
      {"final sigma folds with sigma", "σ", insensitive, "Σς", {"Σ", "ς"}},
      {"CR LF in the query becomes LF", "x\r\ny", {}, "x\r\ny x\ny", {"x\ny"}},
      {"a lone CR in the query becomes LF", "x\ry", {}, "x\ry x\ny", {"x\ny"}},
      {"kept line breaks stay", "x\r\ny", {.keep_line_breaks = true}, "x\r\ny x\ny", {"x\r\ny"}},
      {"a query of only a line break is searched", "\n", {}, "a\nb", {"\n"}},
      {"^ is the text start without multi-line", "^b", regex, "a\nb", {}},
      {"^ is every line start with multi-line", "^b", {.regex = true, .multi_line = true}, "b\nb", {"b", "b"}},
      {"$ is every line end with multi-line", "a$", {.regex = true, .multi_line = true}, "a\na", {"a", "a"}},
      {"the dot never matches LF", "a.b", {.regex = true, .multi_line = true}, "a\nb", {}},
      {"\\w follows Unicode", R"(\w+)", regex, "héllo, wörld_1", {"héllo", "wörld_1"}},
      {"\\d follows Unicode", R"(\d+)", regex, "x ٣٤5 y", {"٣٤5"}},
      {"\\s follows Unicode", R"(a\sb)", regex, "a\u00a0b", {"a\u00a0b"}},
      {"\\w inside a class", R"([\w-]+)", regex, "été-x !", {"été-x"}},
      {"\\W outside a class", R"(\W+)", regex, "éa, b", {", "}},
      {"named groups in both spellings", R"((?<y>\d{4})-(?P<m>\d\d))", regex, "on 2024-05.", {"2024-05"}},
      {"inline flags work", "(?i)abc", regex, "ABC", {"ABC"}},
      {"empty matches except right after a match", "a*", regex, "baaab", {"", "aaa", ""}},
      {"an empty text gives one empty match", "x*", regex, "", {""}},
      {"\\Q quotes parentheses", R"(\Q(a)\E)", regex, "(a)", {"(a)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags are passed as a row of booleans, so two in the wrong order would still compile and
    // change what the cases test.
    auto pattern = build_search_regex(c.query, c.flags.regex, c.flags.case_sensitive, c.flags.whole_word,
                                      c.flags.multi_line, c.flags.keep_line_breaks);
    ASSERT_TRUE(pattern.has_value()) << pattern.error();
    EXPECT_EQ(all_matches(*pattern, c.text), c.matches);
  }
}

// The sentence is the complete message, line breaks and caret column included.
struct InvalidCase {
  std::string query;
  Flags flags;
  std::string sentence;
};

// A message repeats the pattern indented by four spaces and puts carets under the faulty part. The
// column counts characters, not bytes: in "é(" the caret stands one place in, although é takes two
// bytes.
TEST(BuildSearchRegex, InvalidQueriesGiveTheirSentences) {
  const Flags regex{.regex = true};
  // A pattern with several lines is shown between two such dividers with its lines numbered, and
  // the caret shifts right by the width of the number prefix.
  const std::string divider(79, '~');
  // With whole word on, the message shows the wrapped pattern. The "(" of the query is closed by
  // the wrapper's own ")", so the caret points to the wrapper's group, which is left open. The
  // last two cases parse correctly and fail on size: a Unicode class repeated 1,000 times exceeds
  // 2,097,152 bytes, which is 2 MiB.
  const std::vector<InvalidCase> cases = {
      {"", {}, "Enter a search pattern."},
      {"", regex, "Enter a search pattern."},
      {"(", regex, "regex parse error:\n    (\n    ^\nerror: unclosed group"},
      {"a(b(c)", regex, "regex parse error:\n    a(b(c)\n     ^\nerror: unclosed group"},
      {"a)", regex, "regex parse error:\n    a)\n     ^\nerror: unopened group"},
      {"[abc", regex, "regex parse error:\n    [abc\n    ^\nerror: unclosed character class"},
      {R"(x\q)", regex, "regex parse error:\n    x\\q\n     ^^\nerror: unrecognized escape sequence"},
      {"ab\\", regex,
       "regex parse error:\n    ab\\\n      ^\nerror: incomplete escape sequence, reached end of pattern prematurely"},
      {"[z-a]", regex,
       "regex parse error:\n    [z-a]\n     ^^^\nerror: invalid character class range, the start must be <= the end"},
      {"é(", regex, "regex parse error:\n    é(\n     ^\nerror: unclosed group"},
      {"*a", regex, "regex parse error:\n    *a\n    ^\nerror: repetition operator missing expression"},
      {"a{2,1}", regex,
       "regex parse error:\n    a{2,1}\n     ^^^^^\nerror: invalid repetition count range, the start must be <= the "
       "end"},
      {"(?=a)", regex,
       "regex parse error:\n    (?=a)\n    ^^^\nerror: look-around, including look-ahead and look-behind, is not "
       "supported"},
      {"(?<n>a)(?<n>b)", regex,
       "regex parse error:\n    (?<n>a)(?<n>b)\n              ^\nerror: duplicate capture group name"},
      {R"(\p{Nope})", regex, "regex parse error:\n    \\p{Nope}\n    ^^^^^^^^\nerror: Unicode property not found"},
      {R"(\1)", regex, "regex parse error:\n    \\1\n    ^^\nerror: backreferences are not supported"},
      {"(?<n>a)(", regex, "regex parse error:\n    (?<n>a)(\n           ^\nerror: unclosed group"},
      {"a)", {.regex = true, .multi_line = true}, "regex parse error:\n    a)\n     ^\nerror: unopened group"},
      {"(", {.regex = true, .whole_word = true}, "regex parse error:\n    \\b(?:()\\b\n      ^\nerror: unclosed group"},
      {"a\n(b",
       {.regex = true, .keep_line_breaks = true},
       "regex parse error:\n" + divider + "\n1: a\n2: (b\n   ^\n" + divider + "\nerror: unclosed group"},
      {R"(\w{1000})", regex, "Compiled regex exceeds size limit of 2097152 bytes."},
      {R"(\pL{1000})", regex, "Compiled regex exceeds size limit of 2097152 bytes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto pattern = build_search_regex(c.query, c.flags.regex, c.flags.case_sensitive, c.flags.whole_word,
                                      c.flags.multi_line, c.flags.keep_line_breaks);
    // Asserted before the error is read, since a pattern that compiled has no error to compare.
    ASSERT_FALSE(pattern.has_value());
    EXPECT_EQ(pattern.error(), c.sentence);
  }
}

TEST(BuildSearchRegex, ALongLiteralWithinTheLimitCompiles) {
  // A typical large query: a few thousand characters of text.
  std::string query;
  // Gives 3,090 characters: 400 times the five of "word" and the space, plus 1,090 digits.
  for (int i = 0; i < 400; ++i) query += "word" + std::to_string(i) + " ";
  // Case is ignored here, so letters have to match in more than one form and the compiled pattern
  // is larger than for an exact search.
  auto pattern = build_search_regex(query, false, false, false, false, false);
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  EXPECT_TRUE(pattern->is_match("x " + query + " y"));
}

// A default string_view has a null data pointer as well as a length of zero. It must still give an
// empty match at 0, with group 0 present and empty rather than absent.
TEST(SearchPattern, AnEmptyViewWithoutStorageMatchesTheEmptyText) {
  auto pattern = SearchPattern::compile("x*", {});
  ASSERT_TRUE(pattern.has_value());
  Captures caps;
  ASSERT_TRUE(pattern->captures_at(std::string_view(), 0, caps));
  EXPECT_EQ(caps.whole(), (MatchSpan{0, 0}));
  EXPECT_EQ(caps.group(0), "");
}

// The start offset sets where matching may begin but does not cut the text. In "xfoo foo" the x
// before offset 1 rules out a word boundary there, so the match is at 5. Likewise ^ does not match
// at offset 3. Passing a shortened view instead would make both succeed at once.
TEST(SearchPattern, TextBeforeTheStartStaysVisible) {
  auto word = SearchPattern::compile(R"(\bfoo)", {});
  ASSERT_TRUE(word.has_value());
  auto found = word->find_at("xfoo foo", 1);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->start, 5u);

  auto anchored = SearchPattern::compile("^foo", {});
  ASSERT_TRUE(anchored.has_value());
  EXPECT_FALSE(anchored->find_at("foofoo", 3).has_value());
}

TEST(SearchPattern, CapturesReportGroupsThatDidNotTakePart) {
  auto pattern = SearchPattern::compile(R"((?<word>\w+)(-(\d+))?)", {});
  ASSERT_TRUE(pattern.has_value());
  // Group 0, the whole match, is included: it is followed by word, the optional part with its
  // hyphen, and the digits inside it.
  EXPECT_EQ(pattern->group_count(), 4u);
  EXPECT_EQ(pattern->group_index("word"), 1u);
  EXPECT_FALSE(pattern->group_index("nope").has_value());

  Captures caps;
  ASSERT_TRUE(pattern->captures_at("  abc-12 xyz", 0, caps));
  EXPECT_EQ(caps.group(0), "abc-12");
  EXPECT_EQ(caps.named("word"), "abc");
  EXPECT_EQ(caps.group(3), "12");
  EXPECT_FALSE(caps.group(9).has_value());

  // The same Captures object is reused for both matches. On "xyz" the optional group takes no
  // part, and it must then read as absent instead of keeping "-12" from the match before.
  MatchIterator matches(*pattern, "  abc-12 xyz");
  ASSERT_TRUE(matches.next(caps));
  ASSERT_TRUE(matches.next(caps));
  EXPECT_EQ(caps.group(0), "xyz");
  EXPECT_FALSE(caps.group(2).has_value());
  EXPECT_FALSE(matches.next(caps));
}

TEST(SearchPattern, ByteModeReadsEveryByteAsOneCharacter) {
  PatternOptions bytes{.mode = TextMode::Bytes, .size_limit = 1024 * 1024};
  auto word = SearchPattern::compile(R"(\w+)", bytes);
  ASSERT_TRUE(word.has_value());
  // The literal is split because a hex escape takes in all the hex digits that follow: without the
  // break, c and d would become part of \xA9.
  const std::string text =
      "ab\xC3\xA9"
      "cd";
  std::vector<std::string> found = all_matches(*word, text);
  EXPECT_EQ(found, (std::vector<std::string>{"ab", "cd"}));

  auto any = SearchPattern::compile("c.d", bytes);
  ASSERT_TRUE(any.has_value());
  // The byte E9 alone is not valid UTF-8, yet in byte mode the dot accepts it. LF remains
  // excluded, as in Unicode mode.
  EXPECT_TRUE(
      any->is_match("c\xE9"
                    "d"));
  EXPECT_FALSE(any->is_match("c\nd"));

  // Empty matches step one byte, not one character.
  auto empty = SearchPattern::compile("x*", bytes);
  ASSERT_TRUE(empty.has_value());
  // The two bytes offer the positions 0, 1 and 2; stepping by whole characters would give only the
  // start and the end.
  EXPECT_EQ(all_matches(*empty, "\xC3\xA9").size(), 3u);
}

TEST(SearchPattern, WholeWordChecksUseUnicodeWordCharacters) {
  EXPECT_TRUE(is_word_character(U'é'));
  EXPECT_TRUE(is_word_character(U'Ж'));
  EXPECT_TRUE(is_word_character(U'_'));
  EXPECT_TRUE(is_word_character(U'٣'));
  EXPECT_TRUE(is_word_character(U'\u0301'));  // combining acute
  EXPECT_FALSE(is_word_character(U'-'));
  EXPECT_FALSE(is_word_character(U'\u00a0'));

  // The letters after "при" in "привет" are not ASCII, so a check limited to ASCII word characters
  // would wrongly accept it as a whole word.
  auto pattern = build_search_regex("при", false, true, true, false, false);
  ASSERT_TRUE(pattern.has_value());
  EXPECT_FALSE(pattern->is_match("привет"));
  EXPECT_TRUE(pattern->is_match("мы при этом"));
}

// An empty list of alternatives means that nothing can be required, so the query offers no filter.
struct RequiredCase {
  const char* query;
  bool regex;
  bool case_sensitive;
  std::vector<std::string> alternatives;  // in any order
};

// Each case is checked twice: the texts must equal the expected set, and each match found in a
// sample text must contain one of them. A text that a match could lack would make a filter drop
// real results.
TEST(RequiredLiterals, EveryMatchHoldsOneOfTheTextsFound) {
  using V = std::vector<std::string>;
  // A text needs at least three characters to count. In an alternation each branch must supply
  // one: "one|tw|three" gives nothing, since a match of "tw" would contain neither of the others.
  // An optional or repeated part ends the run it stands in, so "ab?cdef" leaves "cdef", while a
  // fixed count is written out and "x{2}yzw" becomes "xxyzw". A small class multiplies the texts,
  // one for each member.
  const std::vector<RequiredCase> cases = {
      {"needle", false, true, V{"needle"}},
      {"a.b(c", false, true, V{"a.b(c"}},  // a plain text is itself, whatever its bytes
      {"ab", false, true, V{}},            // too short to filter
      {"Needle", false, false, V{"needle"}},
      {"Sizeof", false, false, V{"izeof"}},        // s folds with the long s
      {"kelvin", false, false, V{"elvin"}},        // k folds with the Kelvin sign
      {"caf\u00e9 bar", false, false, V{" bar"}},  // non-ASCII stays out
      {"foo\\(bar", true, true, V{"foo(bar"}},
      {"Foo\\(Bar", true, true, V{"foo(bar"}},   // the engine's texts are folded
      {"foo.*barbaz", true, true, V{"barbaz"}},  // the longer of two required texts
      {"ab?cdef", true, true, V{"cdef"}},        // an optional character splits the run
      {"abc+def", true, true, V{"def"}},
      {"x{2}yzw", true, true, V{"xxyzw"}},  // a counted repetition is spelled out
      {"ab(cdef){0,3}xyz", true, true, V{"xyz"}},
      {"Fodl{o|Bar", true, false, V{"fodl{o", "bar"}},  // a "{" that counts nothing is a character
      {"abcd{|xyz", true, true, V{"abcd{", "xyz"}},
      {"\\bgtk_tree_[a-z_]+_get", true, true, V{"gtk_tree_"}},
      {"\\b(malloc|calloc|realloc)\\s*\\(", true, true, V{"malloc", "calloc", "realloc"}},
      {"one|two|three", true, true, V{"one", "two", "three"}},
      {"one|tw|three", true, true, V{}},  // one branch requires nothing
      {"(?:abc|abd)(xyz)?", true, true, V{"abc", "abd"}},
      {"(abc)*defg", true, true, V{"defg"}},
      {"(?P<name>words)", true, true, V{"words"}},
      {"(?<name>word)", true, true, V{"word"}},                      // the engine reads the translated spelling
      {"[]abc]xyz", true, true, V{"]xyz", "axyz", "bxyz", "cxyz"}},  // a small class is spelled out
      {"[]abc]", true, true, V{}},
      {"[[:alpha:]abc]+", true, true, V{}},
      {"(?i)needle", true, true, V{"needle"}},  // inline flags are the engine's to read
      {"(?i)mask", true, true, V{}},            // m, a then s: nothing of three
      {"abc(?i:def)", true, true, V{"abcdef"}},
      {"\\Qa.c\\E", true, true, V{"a.c"}},
      {"\\x41BCD", true, true, V{"abcd"}},
      {"\\x{212A}elvin", true, true, V{"elvin"}},  // the Kelvin sign lower-cases to k
      {"\\p{Greek}abc", true, true, V{"abc"}},
      {"caf\u00e9 bar", true, true, V{" bar"}},
      {"Foo|Bar", true, false, V{"foo", "bar"}},
      {"Mask|Bar", true, false, V{}},
      {"a[0-9]+b|c", true, true, V{}},
      {"(a|b", true, true, V{}},  // does not parse
      {"abc)", true, true, V{}},
      {"(?P<x>abc)(?P<x>def)", true, true, V{}},  // a name used twice does not compile
  };
  for (const RequiredCase& c : cases) {
    SCOPED_TRACE(c.query);
    const RequiredLiterals found = required_literals(c.query, c.regex, c.case_sensitive);
    // Both lists are sorted as copies, because the order of the alternatives is not part of the
    // result's promise.
    V got = found.alternatives;
    V want = c.alternatives;
    std::ranges::sort(got);
    std::ranges::sort(want);
    EXPECT_EQ(got, want);
    // Texts drawn from a regex are lower case even when the search is case-sensitive: "Foo\\(Bar"
    // gives "foo(bar". The fold flag tells the caller to ignore case when looking for them; only a
    // case-sensitive literal is compared as it stands.
    EXPECT_EQ(found.fold, c.regex || !c.case_sensitive);
    // The property the search relies on: every match holds one of them.
    if (found.empty()) continue;
    auto pattern = build_search_regex(c.query, c.regex, c.case_sensitive, false, false, false);
    // A query that does not compile has no matches to compare.
    if (!pattern) continue;
    // The sample mixes upper and lower case and includes the Kelvin sign, so that matches
    // differing from the extracted texts in case are covered too.
    const std::string text =
        "xx calloc( barbaz FOO MALLOC( one three needle NEEDLE SIZEOF foo(bar Foo(Bar xxyzw axyz \u212Aelvin";
    for (const std::string& match : all_matches(*pattern, text)) {
      std::string folded = match;
      if (found.fold) {
        // The cast matters because tolower is undefined for negative values, which the bytes of
        // non-ASCII letters can be where char is signed. The Kelvin sign is not turned into k
        // here, and the match is still found through "elvin".
        for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      EXPECT_TRUE(std::any_of(found.alternatives.begin(), found.alternatives.end(), [&](const std::string& a) {
        return folded.find(a) != std::string::npos;
      })) << match;
    }
  }
}

// The engine lower-cases the Kelvin sign to k and the long s to s; the scan
// folds ASCII alone, so those letters stay out wherever either sign may match.
TEST(RequiredLiterals, KAndSStayOutWhereTheKelvinSignOrTheLongSMayMatch) {
  using V = std::vector<std::string>;
  // A single case-insensitive part is enough to keep k and s out of the whole pattern, as
  // "kiosk(?i:x)_sys" shows, and so is a Kelvin sign written out or escaped. The octal escape \577
  // is 5*64 + 7*8 + 7 = 383, or U+017F, the long s; it and the s after y drop out, and "_call"
  // remains.
  const struct {
    const char* query;
    bool case_sensitive;
    // Byte mode has neither of the two signs, so k and s can stay in the texts even when case is
    // ignored.
    TextMode mode;
    V alternatives;
  } cases[] = {
      {"kiosk_sys", true, TextMode::Unicode, V{"kiosk_sys"}},
      {"kiosk_sys", false, TextMode::Unicode, V{}},  // i, o, then _ and y: nothing of three
      {"(?i)kiosk_sys", true, TextMode::Unicode, V{}},
      {"kiosk(?i:x)_sys", true, TextMode::Unicode, V{}},
      {"\\x{212A}iosk_sys", true, TextMode::Unicode, V{}},
      {"\\577ys_call", true, TextMode::Unicode, V{"_call"}},
      {"\u212Aiosk_sys", true, TextMode::Unicode, V{}},
      {"kiosk_sys", true, TextMode::Bytes, V{"kiosk_sys"}},  // bytes fold within ASCII alone
      {"(?i)kiosk_sys", true, TextMode::Bytes, V{"kiosk_sys"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Each query is read as a regex here, including those without special characters.
    EXPECT_EQ(required_literals(c.query, true, c.case_sensitive, c.mode).alternatives, c.alternatives);
  }
}

}  // namespace
}  // namespace bq::workspace
