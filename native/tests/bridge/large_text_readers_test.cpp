/*
 * Checks how the request argument of replace_large_text is read from JSON and how its result is
 * written back. A literal goes through args_of into an Args object, and read_required then gives
 * either the record or an error text that names the argument and the command. The tests cover the
 * object form, the positional array form, optional fields and records that do not fit.
 */
#include "bridge/large_text_readers.h"

#include <gtest/gtest.h>

#include "bridge_writers.h"

namespace bq::bridge {
namespace {

// The command name given here does not run anything; it ends up in the error texts that the
// failure test compares.
Args args_of(std::string_view text) {
  auto parsed = parse_args(text);
  EXPECT_TRUE(parsed.has_value()) << parsed.error();
  return Args("replace_large_text", std::move(*parsed));
}

// A record that reads without error gives a marker text, so a case that should fail shows up as a
// mismatch.
std::string error_of(std::string_view text) {
  auto read = args_of(text).read_required<large::ReplaceText>("request");
  return read ? "(no error)" : read.error();
}

TEST(LargeTextReaders, ReplaceTextFromAnObjectOrAnArray) {
  auto full = args_of(R"({"request":{"query":"a","replacement":"b","encoding":"utf16-le","expected":"s",
      "regularExpression":true,"acrossLines":true,"confirmedCount":3,"backup":"append","other":1}})")
                  .read_required<large::ReplaceText>("request")
                  .value();
  EXPECT_EQ(full.query, "a");
  EXPECT_EQ(full.replacement, "b");
  EXPECT_EQ(full.encoding, documents::Encoding::Utf16Le);
  EXPECT_EQ(full.expected, "s");
  EXPECT_TRUE(full.regular_expression);
  EXPECT_TRUE(full.across_lines);
  EXPECT_EQ(full.confirmed_count, 3u);
  EXPECT_EQ(full.backup, documents::SaveBackup::Append);

  // Fields left out read as false, and null leaves an optional field empty.
  auto least = args_of(R"({"request":{"query":"a","replacement":"","encoding":"utf8","expected":"s",
      "confirmedCount":null,"backup":null}})")
                   .read_required<large::ReplaceText>("request")
                   .value();
  EXPECT_FALSE(least.regular_expression);
  EXPECT_FALSE(least.confirmed_count);
  EXPECT_FALSE(least.backup);

  // Array elements are matched by position, so the null holds the fifth place and true still lands
  // on across_lines. The eighth element, backup, may be left out. A confirmed count of 0 is a
  // value and differs from an empty one.
  auto array =
      args_of(R"({"request":["a","b","gbk","s",null,true,0]})").read_required<large::ReplaceText>("request").value();
  EXPECT_EQ(array.encoding, documents::Encoding::Gbk);
  EXPECT_TRUE(array.across_lines);
  EXPECT_EQ(array.confirmed_count, 0u);
}

TEST(LargeTextReaders, ReplaceTextFailures) {
  const std::string prefix = "invalid args `request` for command `replace_large_text`: ";
  struct Case {
    std::string_view json;
    std::string reason;
  } cases[] = {
      {R"({"request":{"query":"a","replacement":"b","encoding":"utf8"}})", "missing field `expected`"},
      {R"({"request":{"query":"a","replacement":"b","encoding":"utf7","expected":"s"}})", "unknown variant `utf7`"},
      {R"({"request":{"query":"a","replacement":"b","encoding":"utf8","expected":"s","confirmedCount":-1}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"request":{"query":"a","replacement":"b","encoding":"utf8","expected":"s","backup":"copy"}})",
       "unknown variant `copy`, expected `append` or `replace`"},
      {R"({"request":["a","b","utf8"]})", "invalid length 3, expected struct ReplaceText with 8 elements"},
      {R"({"request":"x"})", "invalid type: string \"x\", expected struct ReplaceText"},
  };
  for (const Case& c : cases) {
    const std::string error = error_of(c.json);
    // Compares only as much of the error as the row spells out, so the `utf7` row need not list
    // the known encodings.
    EXPECT_EQ(error.substr(0, prefix.size() + c.reason.size()), prefix + c.reason) << c.json;
  }
}

// The text is compared whole, so key order counts. An empty saved is written as null, while the
// empty last member of SaveResult is left out.
TEST(LargeTextReaders, ReplaceResultKeysInOrder) {
  EXPECT_EQ(write_record(large::LargeReplaceResult{2, std::nullopt}).dump(), R"({"count":2,"saved":null})");
  EXPECT_EQ(write_record(large::LargeReplaceResult{1, documents::SaveResult{"st", 9, std::nullopt}}).dump(),
            R"({"count":1,"saved":{"stamp":"st","size":9}})");
}

}  // namespace
}  // namespace bq::bridge
