#include "bridge/args.h"

#include <gtest/gtest.h>

#include <string>

namespace bq::bridge {
namespace {

Args args_of(std::string_view command, std::string_view text) {
  auto parsed = parse_args(text);
  EXPECT_TRUE(parsed.has_value()) << parsed.error();
  return Args(std::string(command), std::move(*parsed));
}

// The error text of a read, or "(no error)".
template <class T>
std::string error_of(const Read<T>& read) {
  return read ? "(no error)" : read.error();
}

TEST(ArgumentReaders, ErrorTexts) {
  struct Case {
    std::string_view json;
    std::function<std::string(const Args&)> read;
    std::string_view expected;
  };
  const Case cases[] = {
      {R"({})", [](const Args& a) { return error_of(a.read_required<std::string>("url")); },
       "invalid args `url` for command `cmd`: command cmd missing required key url"},
      {R"({"url":null})", [](const Args& a) { return error_of(a.read_required<std::string>("url")); },
       "invalid args `url` for command `cmd`: command cmd missing required key url"},
      {R"({"dark":"yes"})", [](const Args& a) { return error_of(a.read_optional<bool>("dark")); },
       "invalid args `dark` for command `cmd`: invalid type: string \"yes\", expected a boolean"},
      {R"({"offset":-1})", [](const Args& a) { return error_of(a.read_required<std::uint64_t>("offset")); },
       "invalid args `offset` for command `cmd`: invalid value: integer `-1`, expected u64"},
      {R"({"x":4294967296})", [](const Args& a) { return error_of(a.read_required<std::uint32_t>("x")); },
       "invalid args `x` for command `cmd`: number too large to fit in target type"},
      {R"({"x":1.5})", [](const Args& a) { return error_of(a.read_required<std::uint32_t>("x")); },
       "invalid args `x` for command `cmd`: invalid type: floating point `1.5`, expected u32"},
      {R"({"bytes":[1,256]})",
       [](const Args& a) { return error_of(a.read_required<std::vector<std::uint8_t>>("bytes")); },
       "invalid args `bytes` for command `cmd`: number too large to fit in target type"},
      {R"({"bytes":"ab"})", [](const Args& a) { return error_of(a.read_required<std::vector<std::uint8_t>>("bytes")); },
       "invalid args `bytes` for command `cmd`: invalid type: string \"ab\", expected a sequence"},
      {R"({"path":"a","path":"b"})", [](const Args& a) { return error_of(a.read_required<std::string>("path")); },
       "invalid args `path` for command `cmd`: duplicate field `path`"},
      {R"({"scope":{"depth":1,"depth":2}})", [](const Args& a) { return error_of(a.read_required<Json>("scope")); },
       "invalid args `scope` for command `cmd`: duplicate field `depth`"},
      {R"({"path":"/d/a.txt\u0000.ignored"})", [](const Args& a) { return error_of(a.read_required<Path>("path")); },
       "invalid args `path` for command `cmd`: invalid value: string with a NUL character, expected a path"},
      {R"({"paths":["/a","\u0000"]})",
       [](const Args& a) { return error_of(a.read_optional<std::vector<Path>>("paths")); },
       "invalid args `paths` for command `cmd`: invalid value: string with a NUL character, expected a path"},
      {R"({"path":5})", [](const Args& a) { return error_of(a.read_required<Path>("path")); },
       "invalid args `path` for command `cmd`: invalid type: integer `5`, expected a string"},
      {R"({"mode":"Lines"})",
       [](const Args& a) {
         auto v = read_variant(a.object()["mode"], {"lines", "files", "counts"});
         return v ? "(no error)" : a.error_text("mode", v.error());
       },
       "invalid args `mode` for command `cmd`: unknown variant `Lines`, expected one of `lines`, `files`, `counts`"},
  };
  for (const auto& c : cases) {
    Args args = args_of("cmd", c.json);
    EXPECT_EQ(c.read(args), c.expected) << c.json;
  }
}

TEST(ArgumentReaders, ValuesAndAbsentOptionals) {
  Args args = args_of("cmd", R"({"a":true,"n":18446744073709551615,"s":"x","o":null,"b":[0,255]})");
  EXPECT_TRUE(args.read_required<bool>("a").value());
  EXPECT_EQ(args.read_required<std::uint64_t>("n").value(), 18446744073709551615ull);
  EXPECT_EQ(args.read_required<std::string>("s").value(), "x");
  EXPECT_FALSE(args.read_optional<std::string>("o").value().has_value());
  EXPECT_FALSE(args.read_optional<std::string>("absent").value().has_value());
  EXPECT_EQ(args.read_required<std::vector<std::uint8_t>>("b").value(), (std::vector<std::uint8_t>{0, 255}));
}

TEST(ArgumentReaders, RecordFields) {
  auto parsed = parse_args(R"({"r":{"name":"n"}})");
  ASSERT_TRUE(parsed);
  auto record = RecordReader::open(parsed->object["r"], "struct R");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->field<std::string>("missing").error(), "missing field `missing`");
  EXPECT_EQ(*record->field<std::string>("name"), "n");
  EXPECT_FALSE(record->optional_field<bool>("flag")->has_value());
  EXPECT_EQ(RecordReader::open(Json(3), "struct R").error(), "invalid type: integer `3`, expected struct R");
}

// Nested arrays `depth` levels deep under the argument "path".
std::string nested_call(std::size_t depth) {
  return R"({"command":"file_stamp","args":{"path":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

TEST(BridgeMessages, NestingDeeperThan128LevelsIsRefusedWhileParsing) {
  const std::string refused = "malformed message: nesting deeper than 128 levels";
  // 200 KB that once overflowed the stack of the thread reading it.
  EXPECT_EQ(parse_call(nested_call(100000)).error(), refused);
  // The message itself and its arguments are two of the levels.
  EXPECT_TRUE(parse_call(nested_call(126)));
  EXPECT_EQ(parse_call(nested_call(127)).error(), refused);
  EXPECT_TRUE(parse_args(std::string(127, '[').insert(0, R"({"a":)") + std::string(127, ']') + "}"));
  EXPECT_EQ(parse_args(std::string(128, '[').insert(0, R"({"a":)") + std::string(128, ']') + "}").error(), refused);
  // Braces inside strings are not levels.
  EXPECT_TRUE(parse_call(R"({"command":"x","args":{"text":")" + std::string(1000, '[') + R"("}})"));
}

// A page's string may hold an unpaired surrogate, which its JSON writes as an
// escape the parser refused: the whole call failed as a malformed message.
TEST(BridgeMessages, UnpairedSurrogatesReachTheReadersInTheirUtf8Form) {
  // U+10FFFD (the first marker the bridge would pick) and U+10FFFC, raw and escaped.
  const std::string message = R"({"t":"a\ud800b\udfff","k\udc00":1,"pair":"\ud83d\ude00","esc":"\\ud800",)"
                              R"("planes":"\udbff\udffd\udbff\udffc)"
                              "\xF4\x8F\xBF\xBB"
                              R"(\ud800","end":"\ud83d"})";
  auto parsed = parse_args(message);
  ASSERT_TRUE(parsed) << parsed.error();
  const Json& object = parsed->object;
  EXPECT_EQ(object["t"],
            "a\xED\xA0\x80"
            "b\xED\xBF\xBF");
  EXPECT_TRUE(object.contains("k\xED\xB0\x80"));
  EXPECT_EQ(object["pair"], "\xF0\x9F\x98\x80");
  EXPECT_EQ(object["esc"], "\\ud800");
  EXPECT_EQ(object["planes"], "\xF4\x8F\xBF\xBD\xF4\x8F\xBF\xBC\xF4\x8F\xBF\xBB\xED\xA0\x80");
  EXPECT_EQ(object["end"], "\xED\xA0\xBD");

  Args args("x", std::move(*parsed));
  const std::string prefix = "invalid args `t` for command `x`: invalid value: string with an unpaired surrogate, ";
  EXPECT_EQ(error_of(args.read_required<std::string>("t")), prefix + "expected a string");
  EXPECT_EQ(error_of(args.read_required<Path>("t")), prefix + "expected a path");
  EXPECT_EQ(error_of(args.read_required<Json>("t")), prefix + "expected a value");
  EXPECT_EQ(args.read_required<TextToEncode>("t").value(),
            "a\xED\xA0\x80"
            "b\xED\xBF\xBF");
  EXPECT_EQ(args.read_required<std::string>("pair").value(), "\xF0\x9F\x98\x80");
  // A key with one, given twice, is a duplicate under its own name.
  auto twice = parse_args(R"({"k\udc00":1,"k\udc00":2})");
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_EQ(twice->duplicates.at("k\xED\xB0\x80"), "k\xED\xB0\x80");
  // A call whose envelope holds one parses too.
  auto call = parse_call(R"({"command":"save_file","args":{"text":"\udbff"}})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->args.object["text"], "\xED\xAF\xBF");
}

// `count` objects of `members` members each, in an array under "items".
std::string wide_call(std::size_t count, std::size_t members) {
  std::string text = R"({"command":"x","args":{"items":[)";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += '{';
    for (std::size_t m = 0; m < members; ++m) {
      if (m > 0) text += ',';
      text += "\"k" + std::to_string(m) + "\":0";
    }
    text += '}';
  }
  return text + "]}}";
}

// Ordered objects find members by a linear search: 200,000 keys in one
// argument object once held every window for 97 seconds.
TEST(BridgeMessages, WideObjectsAreRefusedBeforeTheyAreBuilt) {
  const std::string one = "malformed message: an object with more than 1024 members";
  const std::string all = "malformed message: objects with more members than one message may hold";
  struct Case {
    std::size_t count;
    std::size_t members;
    const char* refused;  // null: parsed
  };
  const Case cases[] = {
      {1, 1024, nullptr},
      {1, 1025, one.c_str()},
      {1, 200000, one.c_str()},
      // Each object of 1,024 members takes 523,776 steps; 32 fit in 2^24.
      {32, 1024, nullptr},
      {33, 1024, all.c_str()},
      {10000, 10, nullptr},
  };
  for (const Case& c : cases) {
    auto call = parse_call(wide_call(c.count, c.members));
    if (c.refused == nullptr) {
      ASSERT_TRUE(call) << c.count << " x " << c.members << ": " << call.error();
      EXPECT_EQ(call->args.object["items"].size(), c.count);
    } else {
      EXPECT_EQ(call.error(), c.refused) << c.count << " x " << c.members;
    }
  }
  // The argument object itself, and a bare argument object.
  std::string wide_args = R"({"command":"x","args":{)";
  for (int m = 0; m < 1025; ++m) wide_args += (m ? ",\"k" : "\"k") + std::to_string(m) + "\":0";
  EXPECT_EQ(parse_call(wide_args + "}}").error(), one);
  EXPECT_EQ(parse_args(wide_args.substr(wide_args.find("{\"k")) + "}").error(), one);
}

// A copy plan of many records: reading it once took time growing with the
// square of the records (about a minute for 20,000 in this build), so at
// 200,000 that form runs far past the test's time-out; the linear one takes
// seconds, however loaded the machine.
TEST(BridgeMessages, LongArraysOfRecordsParseInLinearTime) {
  std::string text = R"({"command":"copy_folder_files","args":{"items":[)";
  for (int i = 0; i < 200000; ++i) {
    if (i > 0) text += ',';
    text += R"({"relative":"a/)" + std::to_string(i) + R"(","left":"s","right":"t"})";
  }
  text += "]}}";
  auto call = parse_call(text);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->args.object["items"].size(), 200000u);
  // Keys given twice inside a record still count against its argument.
  auto duplicated = parse_call(R"({"command":"x","args":{"items":[{"a":1},{"b":1,"b":2}]}})");
  ASSERT_TRUE(duplicated);
  EXPECT_EQ(duplicated->args.duplicates.at("items"), "b");
}

TEST(BridgeMessages, MalformedMessagesAreErrors) {
  for (std::string_view text : {"", "[]", "3", R"({"args":{}})", R"({"command":5})", R"({"command":"x","args":[]})",
                                R"({"command":"x","command":"y"})", "{\"command\":\"x\",\"args\":{\"a\":\xff}}"}) {
    EXPECT_FALSE(parse_call(text).has_value()) << text;
  }
  auto call = parse_call(R"({"command":"open_file","args":{"path":"/a","path":"/b"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "open_file");
  EXPECT_EQ(call->args.duplicates.at("path"), "path");
  auto bare = parse_call(R"({"command":"build_target"})");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->args.object.empty());
}

}  // namespace
}  // namespace bq::bridge
