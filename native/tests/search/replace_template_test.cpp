#include "search/replace_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq::workspace {
namespace {

struct TemplateCase {
  std::string replacement;
  std::string expanded;
};

TEST(ExpandTemplate, NumbersNamesAndDollarSigns) {
  // Group 1 "first" = "hello", group 2 = "world", group 3 did not take part.
  auto pattern = SearchPattern::compile(R"((?<first>\w+) (\w+)(!)?)", {});
  ASSERT_TRUE(pattern.has_value());
  Captures match;
  ASSERT_TRUE(pattern->captures_at("say hello world.", 0, match));
  ASSERT_EQ(match.group(0), "say hello");

  const std::vector<TemplateCase> cases = {
      {"plain", "plain"},
      {"$0", "say hello"},
      {"$2 $1", "hello say"},
      {"$first!", "say!"},
      {"${first}x", "sayx"},
      {"${1}x", "sayx"},
      {"$1x", ""},  // the longest run names a group "1x", which does not exist
      {"$01", "say"},
      {"$$", "$"},
      {"$$1", "$1"},
      {"$$$1", "$say"},
      {"$3", ""},  // did not take part
      {"$9", ""},  // does not exist
      {"$nope", ""},
      {"$", "$"},
      {"a$", "a$"},
      {"$-1", "$-1"},
      {"$ 1", "$ 1"},
      {"${", "${"},
      {"${}", "${}"},
      {"${first", "${first"},
      {"${a-b}", "${a-b}"},
      {"$é", "$é"},
      {"é$1é", "ésayé"},
      {"$99999999999999999999999", ""},
      {"line\n$2", "line\nhello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replacement);
    std::string out = "kept:";
    expand_template(c.replacement, match, out);
    EXPECT_EQ(out, "kept:" + c.expanded);
  }
}

TEST(ExpandTemplate, CountsDollars) {
  EXPECT_EQ(count_dollars("no references"), 0u);
  EXPECT_EQ(count_dollars("$1 $$ ${x}"), 4u);
}

}  // namespace
}  // namespace bq::workspace
