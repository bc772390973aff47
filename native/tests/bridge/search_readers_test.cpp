/*
 * Checks that a FindRegex record can be read from a JSON object or from an array, and that a
 * LargeRegexMatch is written with its keys in a fixed order. The reader returns either the record
 * or an error text, and the tests compare that text in full. Here the reader is called directly,
 * so the errors carry no argument or command name in front.
 */
#include "bridge/search_readers.h"

#include <gtest/gtest.h>

#include "bridge_writers.h"

namespace bq::bridge {
namespace {

TEST(FindRegexReader, ReadsAnObjectByKeyOrAnArrayInOrder) {
  // The unknown key "extra" is passed over without an error.
  auto object = Reader<large::FindRegex>::read(Json::parse(R"({
      "query": "a+", "expected": "stamp", "encoding": "utf16-le", "cursor": 7,
      "backwards": true, "inclusive": false, "caseSensitive": true, "acrossLines": true, "extra": 1})"));
  ASSERT_TRUE(object.has_value()) << object.error();
  EXPECT_EQ(object->query, "a+");
  EXPECT_EQ(object->expected, "stamp");
  EXPECT_EQ(object->encoding, documents::Encoding::Utf16Le);
  EXPECT_EQ(object->cursor, 7u);
  EXPECT_TRUE(object->backwards);
  EXPECT_FALSE(object->inclusive);
  EXPECT_TRUE(object->case_sensitive);
  EXPECT_TRUE(object->across_lines);

  // Elements are taken by position, the sixth being inclusive. Only seven are given, so the last
  // field, acrossLines, falls back to false.
  auto array = Reader<large::FindRegex>::read(Json::parse(R"(["q", "s", "utf8", 0, false, true, false])"));
  ASSERT_TRUE(array.has_value()) << array.error();
  EXPECT_EQ(array->query, "q");
  EXPECT_TRUE(array->inclusive);
  EXPECT_FALSE(array->case_sensitive);
  EXPECT_FALSE(array->across_lines);
}

TEST(FindRegexReader, RefusesRecordsThatDoNotFit) {
  // caseSensitive has no default, unlike acrossLines, which the rows also leave out without being
  // blamed for it. The short array is told to have 8 elements, although seven are enough to read.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"query": "q", "expected": "s", "encoding": "utf8", "cursor": 0, "backwards": false, "inclusive": true})",
       "missing field `caseSensitive`"},
      {R"({"query": "q", "expected": "s", "encoding": "utf8", "cursor": -1, "backwards": false, "inclusive": true,
           "caseSensitive": true})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"query": 5, "expected": "s", "encoding": "utf8", "cursor": 0, "backwards": false, "inclusive": true,
           "caseSensitive": true})",
       "invalid type: integer `5`, expected a string"},
      {R"(["q", "s", "utf8"])", "invalid length 3, expected struct FindRegex with 8 elements"},
      {R"("text")", "invalid type: string \"text\", expected struct FindRegex"},
  };
  for (const auto& [json, reason] : cases) {
    // Adds the JSON text to a failure message, since the checks below do not print it.
    SCOPED_TRACE(json);
    auto read = Reader<large::FindRegex>::read(Json::parse(json));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), reason);
  }
}

// An empty optional becomes a JSON null, not an empty object.
TEST(LargeRegexMatchJson, WritesKeysInOrderOrNull) {
  EXPECT_EQ(record_json(std::optional<large::LargeRegexMatch>()).dump(), "null");
  EXPECT_EQ(record_json(large::LargeRegexMatch{12, "abc", true}).dump(),
            R"({"offset":12,"text":"abc","wrapped":true})");
}

}  // namespace
}  // namespace bq::bridge
