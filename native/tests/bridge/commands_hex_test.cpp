// The hex search and Replace All commands through their argument readers, on
// real files: keys in order, the HexReplaceQuery reader's texts and the
// result records.
#include <gtest/gtest.h>

#include "bridge/command.h"
#include "bridge/hex_readers.h"
#include "documents/file_test_support.h"

namespace bq::bridge {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Runs a command's handler directly, without the dispatcher, on a fresh folder and application for
// each test. The members depend on their order: path is built from dir and context is handed app,
// so each must come after what it uses. A test has to write the file before it calls stamp or
// find_args, because value() on a failed stamp throws.
class HexCommandsTest : public ::testing::Test {
 protected:
  TempFolder dir;
  std::string path = dir / "data.bin";
  app::Application app;
  Context context{app, "main"};

  std::string stamp() { return documents::stamp_path(path).value(); }

  // The command's reply, or the argument error text.
  Reply run(std::string_view command, const Json& args) {
    // Dumps the arguments and parses them again, so that they are read from text as a message is.
    // EXPECT stands here because ASSERT returns without a value and cannot be used in a function
    // that returns a Reply.
    auto parsed = parse_args(args.dump());
    EXPECT_TRUE(parsed) << parsed.error();
    Args read(std::string(command), std::move(*parsed));
    return find_command(command)->handler(read, context);
  }

  Json find_args(Json pattern, std::uint64_t cursor, bool backwards = false) {
    return Json{{"path", path},     {"expected", stamp()},    {"pattern", std::move(pattern)},
                {"cursor", cursor}, {"backwards", backwards}, {"inclusive", true}};
  }
};

TEST_F(HexCommandsTest, FindBytesAnswersAByteMatchOrNull) {
  // The explicit length keeps the zero bytes; without it the string would stop at the first. The
  // pair 00 41 sits at offset 3, across two UTF-16 units, and a plain byte search finds it.
  write_file(path, std::string("\xFF\xFE\x41\x00\x41\x00", 6));
  EXPECT_EQ(run("find_bytes", find_args({0, 0x41}, 0))->dump(), R"({"offset":3,"wrapped":false})");
  Json with_encoding = find_args({0, 0x41}, 0);
  // Read as utf16-le, the units start at even offsets, 2 and 4 after the mark, so the match at 3
  // does not count and the answer is null.
  with_encoding["textEncoding"] = "utf16-le";
  EXPECT_EQ(*run("find_bytes", with_encoding), Json(nullptr));
  with_encoding["textEncoding"] = nullptr;
  EXPECT_EQ(run("find_bytes", with_encoding)->dump(), R"({"offset":3,"wrapped":false})");
  // The 41 bytes lie at 2 and 4, both before cursor 5, so the search goes round to the first one
  // and reports wrapped.
  EXPECT_EQ(run("find_bytes", find_args({0x41}, 5))->dump(), R"({"offset":2,"wrapped":true})");
  EXPECT_EQ(run("find_bytes", find_args(Json::array(), 0)).error(), "Enter 1–256 bytes to find.");
}

TEST_F(HexCommandsTest, ArgumentErrorsNameTheFirstBadKey) {
  write_file(path, "abc");
  struct Case {
    const char* command;
    Json args;
    std::string want;
  };
  Json bad_byte = find_args({1, 256}, 0);
  Json negative = find_args({1}, 0);
  negative["cursor"] = -1;
  Json bad_encoding = find_args({1}, 0);
  bad_encoding["textEncoding"] = "UTF8";
  // Two faults at once, a missing path and a cursor of the wrong type. The error must name path,
  // which shows that reading stops at the first fault in the command's own key order.
  Json no_path = find_args({1}, 0);
  no_path.erase("path");
  no_path["cursor"] = "x";
  const Case cases[] = {
      {"find_bytes", bad_byte,
       "invalid args `pattern` for command `find_bytes`: number too large to fit in target type"},
      {"find_bytes", negative,
       "invalid args `cursor` for command `find_bytes`: invalid value: integer `-1`, expected u64"},
      {"find_bytes", bad_encoding,
       "invalid args `textEncoding` for command `find_bytes`: unknown variant `UTF8`, expected one of `utf8`, "
       "`utf8-bom`, `utf16-le`, `utf16-be`, `utf32-le`, `utf32-be`, `windows1252`, `latin1`, `ibm037`, `ibm437`, "
       "`utf16-le-no-bom`, `utf16-be-no-bom`, `windows1251`, `shift-jis`, `gbk`, `big5`, `euc-kr`"},
      {"find_bytes", no_path,
       "invalid args `path` for command `find_bytes`: command find_bytes missing required key path"},
      {"find_ascii_regex", Json{{"path", path}, {"expected", "s"}, {"query", "a"}, {"cursor", 1.5}},
       "invalid args `cursor` for command `find_ascii_regex`: invalid type: floating point `1.5`, expected u64"},
      {"replace_hex_matches",
       Json{{"path", path},
            {"expected", "s"},
            {"query", {{"kind", "bytes"}, {"pattern", {65}}}},
            {"start", 0},
            {"replacement", {66}},
            {"backup", "copy"}},
       "invalid args `backup` for command `replace_hex_matches`: unknown variant `copy`, expected `append` or "
       "`replace`"},
  };
  for (const Case& c : cases) {
    auto reply = run(c.command, c.args);
    ASSERT_FALSE(reply) << c.args.dump();
    EXPECT_EQ(reply.error(), c.want);
  }
}

TEST(HexReplaceQueryReader, FormsAndTexts) {
  struct Case {
    const char* json;
    std::string want;  // "" when it reads
  };
  // In the array form the reported length leaves out the tag: asciiRegex alone gives length 0, and
  // bytes with two more values gives length 2. In the object form kind may come after the other
  // key, and a key of the other variant is ignored whatever its type, as with query 5 beside a
  // bytes pattern.
  const Case cases[] = {
      {R"({"kind":"asciiRegex","query":"a+"})", ""},
      {R"({"query":"a+","kind":"asciiRegex"})", ""},
      {R"({"kind":"bytes","pattern":[0,255],"query":5})", ""},
      {R"(["bytes",[1]])", ""},
      {R"({"query":"a"})", "missing field `kind`"},
      {R"({"kind":"text","query":"a"})", "unknown variant `text`, expected `asciiRegex` or `bytes`"},
      {R"({"kind":7})", "invalid type: integer `7`, expected variant identifier"},
      {R"({"kind":"bytes","query":"a"})", "missing field `pattern`"},
      {R"({"kind":"asciiRegex","query":[1]})", "invalid type: sequence, expected a string"},
      {R"({"kind":"bytes","pattern":[1,-2]})", "invalid value: integer `-2`, expected u8"},
      {R"("bytes")", "invalid type: string \"bytes\", expected internally tagged enum HexReplaceQuery"},
      {R"([])", "invalid length 0, expected internally tagged enum HexReplaceQuery"},
      {R"(["asciiRegex"])", "invalid length 0, expected struct variant HexReplaceQuery::AsciiRegex with 1 element"},
      {R"(["bytes",[1],2])", "invalid length 2, expected struct variant HexReplaceQuery::Bytes with 1 element"},
  };
  for (const Case& c : cases) {
    auto read = Reader<large::HexReplaceQuery>::read(Json::parse(c.json));
    EXPECT_EQ(read ? std::string() : read.error(), c.want) << c.json;
  }
  // The table shows no more than whether reading succeeds, so these check that the right variant
  // holds the values.
  auto regex = Reader<large::HexReplaceQuery>::read(Json::parse(R"({"query":"a+","kind":"asciiRegex"})"));
  EXPECT_EQ(std::get<large::HexReplaceQuery::AsciiRegex>(regex->kind).query, "a+");
  auto bytes = Reader<large::HexReplaceQuery>::read(Json::parse(R"({"kind":"bytes","pattern":[0,255]})"));
  EXPECT_EQ(std::get<large::HexReplaceQuery::Bytes>(bytes->kind).pattern, (std::vector<std::uint8_t>{0, 255}));
}

TEST_F(HexCommandsTest, DuplicateKeysInsideTheQueryAreRefused) {
  write_file(path, "abc");
  // Goes straight to parse_args and not through run, because a Json value would not keep the
  // second kind. The parse itself succeeds; the duplicate is refused when the handler reads the
  // query.
  auto parsed = parse_args(R"({"path":"p","expected":"e","query":{"kind":"bytes","kind":"bytes","pattern":[1]},)"
                           R"("start":0,"replacement":[]})");
  ASSERT_TRUE(parsed);
  Args args("replace_hex_matches", std::move(*parsed));
  Reply reply = find_command("replace_hex_matches")->handler(args, context);
  ASSERT_FALSE(reply) << "read a duplicate key";
  EXPECT_EQ(reply.error(), "invalid args `query` for command `replace_hex_matches`: duplicate field `kind`");
}

TEST_F(HexCommandsTest, FindAsciiRegexAnswersItsRecord) {
  // The literal is split after \x90 because a hex escape takes in the hex digits that follow, and
  // the letter a is one. This puts a-b at offsets 1 to 3 and the run of z at 4 to 303.
  std::string content =
      "\x90"
      "a-b" +
      std::string(300, 'z') + "\x90";
  write_file(path, content);
  Json args{{"path", path}, {"expected", stamp()}, {"query", "a.b"},
            {"cursor", 0},  {"backwards", false},  {"inclusive", true}};
  EXPECT_EQ(run("find_ascii_regex", args)->dump(), R"({"offset":1,"length":3,"bytes":[97,45,98],"wrapped":false})");
  args["query"] = "z+";
  // A match of 300 bytes is answered with its length and null for the bytes, while the 3-byte
  // match above came with its contents.
  EXPECT_EQ(run("find_ascii_regex", args)->dump(), R"({"offset":4,"length":300,"bytes":null,"wrapped":false})");
  args["query"] = "q";
  EXPECT_EQ(*run("find_ascii_regex", args), Json(nullptr));
  args["query"] = "";
  EXPECT_EQ(run("find_ascii_regex", args).error(), "Enter a regular expression of up to 1,024 ASCII characters.");
}

TEST_F(HexCommandsTest, ReplaceHexMatchesPreviewsThenWrites) {
  write_file(path, "ABAB");
  // The B at 1 and the B at 3 each grow from one byte to two, so 4 bytes become 6. The replacement
  // is the two characters $1, which must land as they are and not as a group reference.
  Json args{{"path", path}, {"expected", stamp()},     {"query", {{"kind", "asciiRegex"}, {"query", "B"}}},
            {"start", 1},   {"replacement", {36, 49}}, {"confirmedCount", nullptr}};
  const std::string before = stamp();
  auto preview = run("replace_hex_matches", args);
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(preview->dump(), Json({{"stamp", before}, {"size", 6}, {"count", 2}, {"changed", true}}).dump());
  EXPECT_EQ(read_file(path), "ABAB");
  // The count turns the same call from a preview into a write. The expected stamp still holds
  // because the preview left the file alone, and 2 is the number it reported.
  args["confirmedCount"] = 2;
  args["backup"] = nullptr;
  auto done = run("replace_hex_matches", args);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(path), "A$1A$1");
  EXPECT_EQ((*done)["stamp"], stamp());
  EXPECT_EQ(done->dump().find(R"("size":6,"count":2,"changed":true)") != std::string::npos, true);
}

}  // namespace
}  // namespace bq::bridge
