/*
 * Checks the limits on regex replacement requests: a capture expansion is refused by an upper
 * bound worked out from the template, and match text is cut by characters rather than bytes.
 */
#include "large/regex_request.h"

#include <gtest/gtest.h>

#include <string>

#include "search/replace_template.h"

namespace bq::large {
namespace {

constexpr std::size_t mib = 1024 * 1024;

TEST(CheckCaptureExpansion, BoundsByTheLongestGroupTimesTheDollars) {
  // The group takes all 12 MiB, so two references come to 24 MiB and fit under 32, while three
  // come to 36 and do not.
  const std::string text(12 * mib, 'a');
  auto pattern = workspace::SearchPattern::compile("(a+)", {});
  ASSERT_TRUE(pattern.has_value());
  workspace::Captures match;
  ASSERT_TRUE(pattern->captures_at(text, 0, match));

  const std::string refusal = "A capture expansion could exceed 32 MiB. Shorten the replacement template.";
  struct Case {
    std::string replacement;
    bool fits;
  };
  // "$$$1" would expand to little more than 12 MiB, but its three dollars are bounded at 36 MiB.
  // The check may refuse what would fit.
  const Case cases[] = {
      {"$1$1$1", false}, {"$1$1", true},
      {"$$$1", false},  // "$$" counts as two references
      {"$$", true},      {"no references at all", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replacement);
    // Shows both outcomes: success replaces the old content instead of adding to it, and a refusal
    // leaves it as it was.
    std::string out = "stale";
    auto done = check_capture_expansion(match, c.replacement, workspace::count_dollars(c.replacement), out);
    if (c.fits) {
      ASSERT_TRUE(done.has_value()) << done.error();
      std::string expected;
      workspace::expand_template(c.replacement, match, expected);
      EXPECT_EQ(out, expected);
    } else {
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error(), refusal);
      EXPECT_EQ(out, "stale");
    }
  }
}

TEST(CheckCaptureExpansion, ATemplateWithoutDollarsOnlyCountsItsOwnLength) {
  auto pattern = workspace::SearchPattern::compile("x", {});
  ASSERT_TRUE(pattern.has_value());
  workspace::Captures match;
  ASSERT_TRUE(pattern->captures_at("x", 0, match));
  std::string out;
  // Exactly 32 MiB is accepted; one byte more is refused.
  EXPECT_TRUE(check_capture_expansion(match, std::string(32 * mib, 'r'), 0, out).has_value());
  EXPECT_EQ(out.size(), 32 * mib);
  EXPECT_FALSE(check_capture_expansion(match, std::string(32 * mib + 1, 'r'), 0, out).has_value());
  // A huge reference count saturates instead of wrapping around.
  EXPECT_FALSE(check_capture_expansion(match, "$0", SIZE_MAX, out).has_value());
}

TEST(CutMatchText, KeepsTheFirst65536Characters) {
  EXPECT_EQ(cut_match_text("short"), "short");
  const std::string wide(70000, 'w');
  EXPECT_EQ(cut_match_text(wide).size(), 65536u);
  std::string accents;
  // Each "é" is one character of two UTF-8 bytes, so 65,537 of them are cut to 131,072 bytes, not
  // to 65,536.
  for (int i = 0; i < 65537; ++i) accents += "é";
  EXPECT_EQ(cut_match_text(accents).size(), 2u * 65536);
}

}  // namespace
}  // namespace bq::large
