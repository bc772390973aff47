/*
 * Runs replacements over small in-memory texts and compares the new text, the match count and the
 * before and after samples with exact expectations. Most tests go through the staged helper, which
 * fills a StageRequest and unwraps the result; tests that expect a failure call stage_replacement
 * directly so that they can read the error. The test of samples across lines compiles its own
 * pattern and passes it to replace_in_text. The tests share no state, so their order does not
 * matter.
 */
#include "search/replace_engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bq::workspace {
namespace {

using Pieces = std::optional<std::vector<std::string>>;

// Matching is case-sensitive in every request built here. A failure is recorded without ending the
// test: the caller goes on with a default StagedReplacement.
StagedReplacement staged(const std::string& text, const std::string& query, const std::string& replacement,
                         bool regex = false, bool across = false, Pieces special = std::nullopt) {
  StageRequest request;
  request.text = text;
  request.query = query;
  request.replacement = replacement;
  request.regex = regex;
  request.case_sensitive = true;
  request.across_lines = across;
  request.special_replacement = std::move(special);
  auto result = stage_replacement(request);
  // The streamed error is evaluated only when the expectation fails, so error() is not called on a
  // result that holds a value.
  EXPECT_TRUE(result.has_value()) << result.error();
  return result ? *result : StagedReplacement{};
}

TEST(ReplaceInText, LineBreaksOfTheTextSurviveAndNewOnesFollowThePlace) {
  struct Case {
    const char* name;
    std::string text, query, replacement;
    bool regex, across;
    // When set, the pieces take the place of the match, joined by a line break; an empty list
    // leaves nothing, so "1a2a" becomes "12".
    Pieces special;
    std::string expected;
    // Counts matches, not changes: "(a)" replaced by "$1" leaves "aa\r\na" as it was and still
    // counts 3.
    std::uint64_t count;
  };
  // A literal query holding LF crosses lines even with across off: "a\nb" finds the four bytes
  // "a\r\nb". The regex escape \n does not, and counts 0 in "a\nb". An empty text shows the same
  // split between the modes: "x*" counts 0 line by line and 1 across lines.
  const std::vector<Case> cases = {
      {"LF in a replacement becomes the line's CR LF, and the text break on the last line", "ab\r\nb\r\nxb", "b",
       "1\n2", false, false, std::nullopt, "a1\r\n2\r\n1\r\n2\r\nx1\r\n2", 3},
      {"a match across CR LF covers four bytes", "a\r\nb", "a\nb", "x\ny", false, false, std::nullopt, "x\r\ny", 1},
      {"a lone CR is normalised for matching and kept", "a\rb", "a\nb", "x\ny", false, false, std::nullopt, "x\ry", 1},
      {"a lone CR in the replacement is the place's break", "a\nb", "a", "1\r2", false, false, std::nullopt, "1\n2\nb",
       1},
      {"a template standing for the match changes nothing", "aa\r\na", "(a)", "$1", true, false, std::nullopt,
       "aa\r\na", 3},
      {"an empty text in line mode", "", "x*", "y", true, false, std::nullopt, "", 0},
      {"an empty match across lines matches once in an empty text", "", "x*", "y", true, true, std::nullopt, "y", 1},
      {"special pieces join with the match's CR LF", "a\r\nb", "a(?:\\r\\n|\\r|\\n)b", "", true, true,
       Pieces{{"x", "y"}}, "x\r\ny", 1},
      {"special pieces without a break in the match take the text's CR", "q\ra", "a", "", false, true,
       Pieces{{"x", "y"}}, "q\rx\ry", 1},
      {"an empty list of pieces deletes the match", "1a2a", "a", "", false, true, Pieces{std::vector<std::string>{}},
       "12", 2},
      {"a lone CR before a replacement starting with LF stays its own break", "x\ra\n", "a", "\nb", false, false,
       std::nullopt, "x\r\r\nb\n", 1},
      {"the LF escape in line mode finds nothing across lines", "a\nb", "a\\nb", "x", true, false, std::nullopt, "a\nb",
       0},
      {"a deleted match does not join a CR and an LF across lines", "\rx\n", "x", "", false, true, std::nullopt,
       "\r\r\n", 1},
      {"a template with a group and an LF in line mode", "k=v\r\n", "(\\w)=(\\w)", "$2\n$1", true, false, std::nullopt,
       "v\r\nk\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StagedReplacement result = staged(c.text, c.query, c.replacement, c.regex, c.across, c.special);
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.count, c.count);
  }
}

// Both matches are replaced by their own text, so the count is 2 while no line differs, and a
// sample needs a difference.
TEST(ReplaceInText, UnchangedMatchesTakeNoSamples) {
  const StagedReplacement same = staged("abc\na", "(a)", "$1", true);
  EXPECT_EQ(same.count, 2u);
  EXPECT_EQ(same.text, "abc\na");
  EXPECT_EQ(same.sample_before, "");
  EXPECT_EQ(same.sample_after, "");
}

TEST(ReplaceInText, SamplesAreTheFirstTwelveChangedLinesWithTheirNumbers) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += (i == 1 ? "keep\n" : "x" + std::to_string(i) + "\n");
  const StagedReplacement result = staged(text, "x", "y");
  EXPECT_EQ(result.count, 19u);
  std::string expected_before;
  std::string expected_after;
  for (int i = 2; i <= 13; ++i) {
    expected_before += std::to_string(i) + ": x" + std::to_string(i) + "\n";
    expected_after += std::to_string(i) + ": y" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(result.sample_before, expected_before);
  EXPECT_EQ(result.sample_after, expected_after);
}

// The lead of eighty is measured in characters: with a two-byte letter it spans 160 bytes, and a
// cut by bytes would keep only forty letters.
TEST(ReplaceInText, ASampleStartsEightyCharactersBeforeTheFirstDifference) {
  // 1,500 unchanged characters (two bytes each) and 500 that change.
  std::string head;
  for (int i = 0; i < 1500; ++i) head += "\u00e9";
  const std::string line = head + std::string(500, 'a');
  const StagedReplacement result = staged(line, "a", "b");
  std::string tail_before;
  for (int i = 0; i < 80; ++i) tail_before += "\u00e9";
  EXPECT_EQ(result.sample_before, "1: " + tail_before + std::string(500, 'a') + "\n");
  EXPECT_EQ(result.sample_after, "1: " + tail_before + std::string(500, 'b') + "\n");

  // The first 50 characters unchanged: the sample starts at the line's start.
  const StagedReplacement short_head = staged(std::string(50, '-') + "a", "a", "b");
  EXPECT_EQ(short_head.sample_before, "1: " + std::string(50, '-') + "a\n");

  // A long changed line is cut to 1,000 characters.
  const StagedReplacement long_line = staged(std::string(2000, 'a'), "a", "b");
  EXPECT_EQ(long_line.sample_after, "1: " + std::string(1000, 'b') + "\n");
}

TEST(ReplaceInText, AcrossLinesTheFirstTwelveMatchesAreSampledWhenChanged) {
  std::string text = "k";
  for (int i = 0; i < 12; ++i) text += " a";
  // The text is one line with thirteen matches, the k and twelve a's. Samples taken across lines
  // hold the matched text and an LF, with no line number in front.
  auto pattern = build_search_regex("[ka]", true, true, false, true, false);
  ASSERT_TRUE(pattern.has_value());
  std::string elevens;
  for (int i = 0; i < 11; ++i) elevens += "a\n";

  auto changed = replace_in_text(text, *pattern, "b", false, true, std::nullopt);
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->count, 13u);
  EXPECT_EQ(changed->sample_before, "k\n" + elevens);

  // The first of the thirteen is unchanged: eleven samples, none taken from the thirteenth.
  auto first_same = replace_in_text(text, *pattern, "k", false, true, std::nullopt);
  ASSERT_TRUE(first_same.has_value());
  EXPECT_EQ(first_same->sample_before, elevens);
}

// 1,024 matches of 16 KiB each make 16,777,216 bytes, which is still accepted. The unmatched "c"
// in front adds one byte and tips the result over the limit in both modes.
TEST(ReplaceInText, TheResultLimitIsExactlySixteenMebibytes) {
  const std::string text(1024, 'a');
  const std::string replacement(16 * 1024, 'b');
  const StagedReplacement exact = staged(text, "a", replacement);
  EXPECT_EQ(exact.text.size(), max_replacement_size);
  for (bool across : {false, true}) {
    // The members are filled by position, so a change to their order in StageRequest changes what
    // these values mean, and neighbouring flags would swap without a compile error.
    StageRequest request{"c" + text, "a", replacement, false, true, false, across, std::nullopt};
    auto over = stage_replacement(request);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), replacement_too_large_text);
  }
}

TEST(ReplaceInText, PatternErrorsComeBeforeAnyMatching) {
  StageRequest empty{"abc", "", "x", false, false, false, false, std::nullopt};
  auto result = stage_replacement(empty);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Enter a search pattern.");
  StageRequest bad{"abc", "(", "x", true, false, false, false, std::nullopt};
  // Only the failure is checked here, not the wording of the parse error.
  EXPECT_FALSE(stage_replacement(bad).has_value());
}

// The piece is appended to what is already in out, with each LF written as the given break. When
// out ends in CR and the piece starts with LF, writing a bare LF would merge the two into one CR
// LF, so "a\r" and "\nx" give "a\r\r\nx", which keeps two breaks.
TEST(PushTextWithCrlf, WritesLineFeedsAsTheBreak) {
  struct Case {
    std::string out, piece, line_break, expected;
  };
  const std::vector<Case> cases = {
      {"a", "1\n2", "\r\n", "a1\r\n2"}, {"a", "1\n2", "\r", "a1\r2"}, {"a\r", "\nx", "\n", "a\r\r\nx"},
      {"a\r", "", "\n", "a\r"},         {"", "\nx", "\n", "\nx"},
  };
  for (const Case& c : cases) {
    // The function appends in place, so each case works on a copy.
    std::string out = c.out;
    push_text_with_crlf(out, c.piece, c.line_break);
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
}  // namespace bq::workspace
