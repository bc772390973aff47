#include "search/line_count.h"

#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "search/workspace_search.h"

namespace bq::workspace {
namespace {

std::uint64_t breaks_by_lines(std::string_view text) {
  std::uint64_t count = 0;
  std::size_t cursor = 0;
  while (auto line = next_line(text, cursor)) count += line->break_length > 0;
  return count;
}

// The start of the line next_line gives for offset `at`, from line start `from`.
std::size_t start_by_lines(std::string_view text, std::size_t from, std::size_t at) {
  std::size_t cursor = from;
  while (auto line = next_line(text, cursor)) {
    if (at < line->end() || (at == line->end() && line->break_length == 0)) return line->start;
  }
  return cursor;
}

TEST(LineCount, BreaksAndLineStartsAgreeWithTheLineSplitter) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"", 0}, {"a", 0}, {"\n", 1}, {"\r", 1}, {"\r\n", 1}, {"\n\r", 2}, {"a\r\r\nb", 2}, {"a\rb\nc\r\n", 3},
  };
  for (const auto& [text, breaks] : cases) EXPECT_EQ(count_line_breaks(text), breaks) << testing::PrintToString(text);
  // Random texts long enough for the wide path, from every byte the counting
  // treats apart: CR, LF, plain ASCII, the bytes of multi-byte characters.
  const std::string pieces[] = {"\r", "\n", "\r\n", "a", " ", "\xc3\xa9", "\xf0\x9f\x98\x80", "\t", "\0"};
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t length = random() % 300;
    while (text.size() < length) text += pieces[random() % std::size(pieces)];
    ASSERT_EQ(count_line_breaks(text), breaks_by_lines(text)) << testing::PrintToString(text);
    for (std::size_t cut = 0; cut <= text.size(); cut += 1 + random() % 7) {
      // A CR LF pair cut in two counts its CR alone.
      const std::string_view head(text.data(), cut);
      ASSERT_EQ(count_line_breaks(head), breaks_by_lines(head));
    }
    for (std::size_t at = 0; at <= text.size(); ++at) {
      ASSERT_EQ(line_start_before(text, 0, at), start_by_lines(text, 0, at)) << testing::PrintToString(text) << at;
    }
  }
}

}  // namespace
}  // namespace bq::workspace
