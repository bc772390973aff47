// ASCII-regex search on real files: stretches split at bytes of 0x80 or
// more, bounds and wrap, the backward refinement, the limits and the guards.
// Every in-memory case is also run stretch by stretch, which must agree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <random>

#include "documents/file_test_support.h"
#include "large/hex_search.h"
#include "platform/file_system.h"

namespace bq::large {
namespace {

using testing::TempFolder;
using testing::write_file;
using ByteList = std::vector<std::uint8_t>;
using namespace std::string_view_literals;

// Stands for "from the end" in backward searches and lies beyond any offset in forward ones, where
// the answer must be wrapped.
constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// Converts each char to its unsigned value, so "\xFF" becomes 255 whether or not char is signed.
ByteList bytes_of(std::string_view text) { return ByteList(text.begin(), text.end()); }

// Builds the expectation for a match whose bytes are returned. Long matches come back without
// bytes and are checked field by field instead.
AsciiRegexMatch match(std::uint64_t offset, std::string_view text, bool wrapped = false) {
  return AsciiRegexMatch{offset, text.size(), bytes_of(text), wrapped};
}

// Both ways of searching, which must agree.
std::optional<AsciiRegexMatch> search(std::string_view content, std::string_view query, std::uint64_t cursor,
                                      bool backwards, bool inclusive) {
  // The query has to compile: the expectation does not stop the test, and *regex is read right
  // after it.
  auto regex = build_ascii_regex(query);
  EXPECT_TRUE(regex) << regex.error();
  const ByteList data = bytes_of(content);
  auto fast = find_ascii_regex_match(data, *regex, cursor, backwards, inclusive, RunSearch::Candidates);
  auto plain = find_ascii_regex_match(data, *regex, cursor, backwards, inclusive, RunSearch::EachRun);
  // The two modes may reach the answer differently but must agree on offset, length, bytes and
  // wrap flag, so each case in this file checks both. The caller compares only one of them with
  // its own expectation.
  EXPECT_EQ(fast, plain) << query;
  return fast;
}

TEST(AsciiRegexMatch, EdgeCases) {
  struct Case {
    const char* name;
    // Literals are split after a high byte when the next letter is a hex digit, as in "\xFF" "cd";
    // otherwise the letters would join the escape.
    std::string_view content, query;
    std::uint64_t cursor;
    bool backwards, inclusive;
    std::optional<AsciiRegexMatch> want;
  };
  const std::string a10000(10'000, 'a');
  const std::string a300 = "\x01" + std::string(300, 'q') + "\x01";
  // Each run of bytes below 0x80 is matched as its own text: in 61 FF 62, "^b" matches at 2
  // because the second run starts there. The cursor does not cut the text, so "\ba" from 2 in
  // "aaaa" sees the letter before it and only matches at 0, wrapped. Searching back in "aaa" for
  // "aa" yields 1, not the 0 of a left-to-right scan. In "candidate past the run" a scan over the
  // whole buffer would take 61 62 FF at 0, but a match may not leave its run, so "b" at 1 wins.
  const Case cases[] = {
      {"split by é", "\x61\xC3\xA9\x62"sv, "a.b", 0, false, true, std::nullopt},
      {"dash", "a-b", "a.b", 0, false, true, match(0, "a-b")},
      {"run start after FF", "\x61\xFF\x62"sv, "^b", 0, false, true, match(2, "b")},
      {"run end before FF", "\x61\xFF\x62"sv, "a$", 2, false, true, match(0, "a", true)},
      {"only empty matches", "bbb", "a*", 0, false, true, std::nullopt},
      {"empty matches passed over", "bab", "a*", 0, false, true, match(1, "a")},
      {"exclusive bound at run end", "x-x", "x", 2, false, false, match(0, "x", true)},
      {"backward inclusive at 0", "x-x", "x", 0, true, true, match(0, "x")},
      {"backward exclusive at 0", "x-x", "x", 0, true, false, match(2, "x", true)},
      {"context before the cursor", "aaaa", "\\ba", 2, false, true, match(0, "a", true)},
      {"refined to a later start", "aaa", "aa", 3, true, true, match(1, "aa")},
      {"all high bytes", "\x80\x81\xFF\xFF"sv, ".*|\\xff", 0, false, true, std::nullopt},
      {"all high bytes backward", "\x80\x81\xFF\xFF"sv, "[\\x00-\\xff]", 3, true, true, std::nullopt},
      {"cursor past the end", "ab", "b", 99, false, true, match(1, "b", true)},
      {"largest cursor backward", "ab", "a", max_u64, true, true, match(0, "a")},
      {"largest cursor forward", "ab", "a", max_u64, false, false, match(0, "a", true)},
      {"word boundary at a high byte", "\xE9x\xE9"sv, "\\bx\\b", 0, false, true, match(1, "x")},
      {"high byte never inside",
       "ab\x80"
       "cd"sv,
       "b.c", 0, false, true, std::nullopt},
      {"class with caret is not an anchor",
       "ab\xFF"
       "cd"sv,
       "[^a]d", 0, false, true, match(3, "cd")},
      {"multi-line anchors per run",
       "a\nb\xFF"
       "c"sv,
       "(?m)^[bc]", 3, false, true, match(4, "c")},
      {"alternation prefers first", "abc", "a|ab", 0, false, true, match(0, "a")},
      {"candidate past the run",
       "ab\xFF"
       "ab"sv,
       "ab[\\x80-\\xff]|b", 0, false, true, match(1, "b")},
      {"empty run preference",
       "a\xFF"
       "b"sv,
       "(?:a\\xff)?", 0, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search(c.content, c.query, c.cursor, c.backwards, c.inclusive), c.want) << c.name;
  }
  // Left to right the match would start at 0, and the latest possible start is 9,999. The
  // refinement stops between them at 4,096, and 4,096 + 5,904 = 10,000 shows that the match still
  // reaches the end of the run.
  auto long_run = search(a10000, "a+", a10000.size(), true, true);
  ASSERT_TRUE(long_run);
  EXPECT_EQ(long_run->offset, 4096u);
  EXPECT_EQ(long_run->length, 5904u);
  EXPECT_EQ(long_run->bytes, std::nullopt);
  // The 01 bytes are below 0x80 and so belong to the same run; it is the expression that limits
  // the match to the 300 letters.
  auto long_match = search(a300, "q+", 0, false, true);
  ASSERT_TRUE(long_match);
  EXPECT_EQ(long_match->length, 300u);
  EXPECT_EQ(long_match->bytes, std::nullopt);
  // 256 bytes are still handed back while 300 are not, so a caller must be ready for a match that
  // has only an offset and a length.
  EXPECT_EQ(search(std::string(256, 'q'), "q+", 0, false, true)->bytes, ByteList(256, 'q'));
}

TEST(AsciiRegexMatch, LastMatchBeforeStopsAtTheLimit) {
  auto regex = build_ascii_regex("ab").value();
  // The limit applies to the start and is exclusive: the match at 2 is refused for limit 2 but
  // accepted for limit 3, although it ends at 4, beyond the limit.
  EXPECT_EQ(last_regex_match_before(regex, "abab", 2), (workspace::MatchSpan{0, 2}));
  EXPECT_EQ(last_regex_match_before(regex, "abab", 3), (workspace::MatchSpan{2, 4}));
  EXPECT_EQ(last_regex_match_before(regex, "abab", 0), std::nullopt);
  // A limit past the end of the text is accepted and simply finds nothing.
  EXPECT_EQ(last_regex_match_before(regex, "", 1), std::nullopt);
}

// One search from a random cursor and one Replace All plan from a random
// start over `content`, each done both ways.
void search_and_plan_agree(std::mt19937& random, const std::string& content, const char* query) {
  // Reaches two past the end, so wrapped forward searches are drawn too.
  const std::uint64_t cursor = random() % (content.size() + 3);
  const bool backwards = random() % 2, inclusive = random() % 2;
  (void)search(content, query, cursor, backwards, inclusive);
  auto regex = build_ascii_regex(query).value();
  const ByteList data = bytes_of(content);
  // Stays within 0 to size, the end included; unlike a search cursor, a replacement start may not
  // lie beyond the content, and value() below would throw on an error.
  const std::uint64_t start = random() % (content.size() + 1);
  auto fast = plan_regex_replacements(data, start, regex, bytes_of("#"), RunSearch::Candidates).value();
  auto plain = plan_regex_replacements(data, start, regex, bytes_of("#"), RunSearch::EachRun).value();
  // Equal content alone could hide a different number of matches, so the count is compared as
  // well.
  EXPECT_EQ(fast.content, plain.content) << query;
  EXPECT_EQ(fast.count, plain.count) << query;
}

TEST(AsciiRegexMatch, CandidatesAgreeWithRunsOnRandomBinary) {
  std::mt19937 random(3);
  // A mixture of boundaries, lazy and optional parts, classes that include high bytes and "c*",
  // which can match nothing. Expressions that could take in a high byte must still stay inside a
  // run.
  const char* queries[] = {"ab",    "a+b*", "\\bab", "b\\B",   "[a-c]{2}",        ".b",    "a|\\xff", "(?i)AB", "c*",
                           "a.*?b", "\\w+", "[^a]",  "(?s).c", "b[\\x80-\\xff]?", "\\x00a"};
  // Fifteen queries over 300 rounds give each of them 20 different contents.
  for (int round = 0; round < 300; ++round) {
    std::string content(random() % 200, '\0');
    // The modulus is the number of letters without the terminating zero. Two of the eight are high
    // bytes, so runs are short and their edges are met often.
    for (char& c : content) c = "abc \n\x00\x80\xff"[random() % 8];
    search_and_plan_agree(random, content, queries[round % std::size(queries)]);
  }
}

// Expressions with a required text go straight to the runs that hold it; the
// texts sit inside alternations, optional groups, anchors and repetitions,
// and are cut by bytes of 0x80 or more in the content.
TEST(AsciiRegexMatch, RequiredTextsFindWhatEveryRunFinds) {
  std::mt19937 random(11);
  const char* queries[] = {"abc",     "a(bca|cab)", "abc|c\\xff", "\\babc",   "(?:abc)?b", "ab+c",
                           "c{2}abc", "abc$",       "^cab",       "(?m)^abc", "a.bc",      "(abc|abcab)c",
                           "bca\\b",  "[ab]cab",    "(?i)ABC",    "abc\\n?",  "cab(?:c)*", "abc|bca|cab"};
  // Joined pieces also form the texts across their borders, "ab" then "c" for example, while the
  // high bytes cut them at random places.
  const char* pieces[] = {"abc", "ab", "c", "a", "\x80", "\xff", " ", "\n", "cab", "bca", "abcab"};
  for (int round = 0; round < 600; ++round) {
    std::string content;
    for (int n = static_cast<int>(random() % 40); n > 0; --n) content += pieces[random() % std::size(pieces)];
    search_and_plan_agree(random, content, queries[round % std::size(queries)]);
  }
  // Makes sure these expressions really do carry required texts; with an empty list the comparison
  // above would not exercise that shortcut.
  EXPECT_FALSE(build_ascii_regex("a(bca|cab)").value().literals().empty());
  EXPECT_FALSE(build_ascii_regex("(?i)ABC").value().literals().empty());  // the engine reads the flag
}

TEST(AsciiRegexBuild, PatternRules) {
  // The empty query and a non-ASCII one share a sentence with the length limit.
  for (std::string_view bad : {""sv, "\xC3\xA9"sv}) {
    auto built = build_ascii_regex(bad);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "Enter a regular expression of up to 1,024 ASCII characters.");
  }
  EXPECT_FALSE(build_ascii_regex(std::string(1025, 'a')));
  EXPECT_TRUE(build_ascii_regex(std::string(1024, 'a')));
  auto open = build_ascii_regex("(");
  ASSERT_FALSE(open);
  // Compiles the same text directly with the byte mode and the 1 MiB limit, to show that the
  // engine's own message is passed on unchanged.
  workspace::PatternOptions options{.mode = workspace::TextMode::Bytes, .size_limit = 1 << 20};
  EXPECT_EQ(open.error(), workspace::SearchPattern::compile("(", options).error());
  EXPECT_NE(open.error().find("unclosed group"), std::string::npos);
  // Eight characters for each \w{1000} fill the 1,024 exactly with 128 copies, so the length check
  // passes and only the compiled size can refuse the query.
  std::string big;
  while (big.size() + 8 <= 1024) big += "\\w{1000}";
  auto huge = build_ascii_regex(big);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "Compiled regex exceeds size limit of 1048576 bytes.");
  // An ordinary counted repetition must stay well within that size limit.
  EXPECT_TRUE(build_ascii_regex("[a-z]{100}"));
  // Anchors only where the engine reads them as anchors.
  for (std::string_view pattern : {"^a"sv, "a$"sv, "\\Aa"sv, "a\\z"sv, "[]]^"sv, "(?m)a$"sv}) {
    // In "[]]^" the first ] is a member of the class, the second one closes it, and the ^ is
    // therefore outside and a real anchor.
    EXPECT_TRUE(build_ascii_regex(pattern)->anchored()) << pattern;
  }
  // The counterpart: in "[]^]" the ^ is still inside the class. Escaped and quoted signs are plain
  // text, and \b does not count as an anchor.
  for (std::string_view pattern : {"[^a]"sv, "[$]"sv, "\\^a"sv, "\\$"sv, "\\Q^$\\E"sv, "[]^]"sv, "\\ba\\b"sv}) {
    EXPECT_FALSE(build_ascii_regex(pattern)->anchored()) << pattern;
  }
}

class AsciiRegexFileTest : public ::testing::Test {
 protected:
  TempFolder dir;
  std::string path = dir / "data.bin";
  std::string stamp() { return documents::stamp_path(path).value(); }
};

TEST_F(AsciiRegexFileTest, QueriesAreCheckedBeforeTheFileIsOpened) {
  const std::string missing = dir / "missing.bin";
  // The missing file and the made-up stamp would both fail later, so the sentence shows that the
  // query is judged first.
  for (const std::string& query : {std::string(), std::string(1025, 'a'), std::string("\xC3\xA9")}) {
    auto found = find_ascii_regex(missing, "x", query, 0, false, true);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "Enter a regular expression of up to 1,024 ASCII characters.");
  }
  // The longest allowed query passes that check, and now the open fails.
  auto found = find_ascii_regex(missing, "x", std::string(1024, 'a'), 0, false, true);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "No such file or directory (os error 2)");
}

TEST_F(AsciiRegexFileTest, SixteenMebibytesAreSearchedAndOneByteMoreIsRefused) {
  // 0x90 belongs to no run, so the only searchable text in 16 MiB is the six letters placed near
  // the end, with one filler byte left behind them.
  std::string content(max_hex_file_size, '\x90');
  content.replace(content.size() - 7, 6, "needle");
  write_file(path, content);
  auto found = find_ascii_regex(path, stamp(), "ne+dle", 0, false, true);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, match(content.size() - 7, "needle"));
  auto back = find_ascii_regex(path, stamp(), "ne+dle", max_u64, true, true);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, match(content.size() - 7, "needle"));

  // The stamp is taken after this write, so it matches and the size alone causes the refusal.
  write_file(path, content + "x");
  auto too_large = find_ascii_regex(path, stamp(), "x", 0, false, true);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), "ASCII regex search supports files up to 16 MiB.");
}

TEST_F(AsciiRegexFileTest, StampGuards) {
  write_file(path, "abc");
  auto stale = find_ascii_regex(path, stamp() + "x", "b", 0, false, true);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "File changed on disk. Reopen it before searching.");
  const std::string fifo = dir / "fifo";
  ::mkfifo(fifo.c_str(), 0600);
  // There is no writer on the FIFO, so the search must not wait in the open.
  auto pipe = find_ascii_regex(fifo, stamp(), "b", 0, false, true);
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error(), "File changed on disk. Reopen it before searching.");
  // The same file with its proper stamp is searched normally after the refusals.
  auto found = find_ascii_regex(path, stamp(), "c", 0, false, true);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, match(2, "c"));
}

// The size is taken when the file is opened; a file cut or grown after that,
// in front of the match, behind it or with no match at all, and at any read
// size, fails with the sentence and never answers a match.
TEST_F(AsciiRegexFileTest, AFileThatChangesSizeDuringTheSearchFails) {
  // 6,017 bytes in two runs, with a needle at offset 1 and another near the end. The cut at 100
  // leaves the first needle whole, and the search must fail all the same.
  std::string content = "\xFFneedle " + std::string(3000, 'x') + "\x80" + std::string(3000, 'y') + " needle\xFF";
  const auto regex = build_ascii_regex("needle").value();
  const auto none = build_ascii_regex("absent").value();
  struct Change {
    const char* name;
    std::uint64_t new_size;
  };
  // Cutting or adding one byte changes nothing in either run's needle: the last byte is the
  // closing FF, and growth by truncate adds a zero after it.
  const Change changes[] = {{"cut in the first run", 100},
                            {"cut in the second run", 4500},
                            {"cut by one byte", content.size() - 1},
                            {"grown by one byte", content.size() + 1},
                            {"emptied", 0}};
  for (const Change& change : changes) {
    // Seven-byte reads split the needles and put many block borders in the file; 4,096 puts one in
    // the second run; the third is the library's own block size.
    for (std::size_t block : {std::size_t{7}, std::size_t{4096}, hex_regex_read_block}) {
      for (const bool backwards : {false, true}) {
        for (const AsciiRegex* query : {&regex, &none}) {
          // Written again in each round, since the round before left the file at another size.
          write_file(path, content);
          // The handle is opened before the size changes and the old size is passed on, which is
          // the state of a search overtaken by another writer.
          auto file = platform::open_for_reading(path).value();
          ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(change.new_size)), 0);
          auto found = find_ascii_regex_in_file(file, content.size(), *query, backwards ? max_u64 : 0, backwards, true,
                                                RunSearch::Candidates, {block});
          // The query that matches nothing is included because "not found" would be just as wrong
          // an answer as a stale match.
          ASSERT_FALSE(found) << change.name << ", " << block << "-byte reads, backwards " << backwards;
          EXPECT_EQ(found.error(), "File changed during the search. Reopen it before searching.") << change.name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace bq::large
