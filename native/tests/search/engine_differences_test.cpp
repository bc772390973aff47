// The backend's side of the table of differences between the editor's
// ECMAScript engine and the backend's engine (the page's Vitest runs the
// other side from the same file).
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "search/search_pattern.h"

namespace bq::workspace {
namespace {

nlohmann::json read_fixture() {
  std::ifstream in(std::string(BQ_SOURCE_DIR) + "/../web/src/search/engineDifferences.json");
  return nlohmann::json::parse(in);
}

TEST(EngineDifferences, TheBackendMatchesWhatTheTableSays) {
  const auto fixture = read_fixture();
  ASSERT_GE(fixture.at("cases").size(), 10u);
  for (const auto& c : fixture.at("cases")) {
    const auto name = c.at("name").get<std::string>();
    const auto text = c.at("text").get<std::string>();
    auto built = build_search_regex(c.at("pattern").get<std::string>(), c.at("regexp").get<bool>(),
                                    c.at("caseSensitive").get<bool>(), c.at("wholeWord").get<bool>(), true, false);
    nlohmann::json found = "invalid";
    if (built) {
      std::vector<std::string> matches;
      MatchIterator iterator(*built, text);
      while (auto span = iterator.next()) matches.emplace_back(text.substr(span->start, span->size()));
      found = matches;
    }
    EXPECT_EQ(found, c.at("native")) << name;
  }
}

}  // namespace
}  // namespace bq::workspace
