// The encoding commands through the dispatcher, with their argument errors.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "bridge/json.h"
#include "bridge/support/dispatch_call.h"
#include "support/temp_folder.h"

namespace bq::bridge {
namespace {

// Takes the message as raw text, so a test can send escapes and wrong argument types exactly as it
// spells them.
Reply call(std::string_view message) { return dispatch_message(message); }

// The unknown-variant errors below quote this word for word, so the order counts as much as the
// names: a new encoding has to go in at the place where the reader lists it.
const std::string all_names =
    "`utf8`, `utf8-bom`, `utf16-le`, `utf16-be`, `utf32-le`, `utf32-be`, `windows1252`, `latin1`, `ibm037`, "
    "`ibm437`, `utf16-le-no-bom`, `utf16-be-no-bom`, `windows1251`, `shift-jis`, `gbk`, `big5`, `euc-kr`";

// The save's encode refuses an unpaired surrogate from the page with its
// sentence; the bridge once answered a JSON parse error instead.
TEST(SaveFile, AnUnpairedSurrogateFailsWithTheEncodingSentenceAndKeepsTheFile) {
  testing::TempFolder dir;
  const std::string path = dir / "doc.txt";
  std::ofstream(path) << "before";
  const std::string sentence =
      "The text holds '\\u{dc00}', half of a surrogate pair, which no encoding can represent. Delete it and try again.";
  for (const char* encoding : {"utf8", "utf16-le", "windows1252", "shift-jis"}) {
    std::string message = R"({"command":"save_file","args":{"path":)" + Json(path).dump() +
                          R"(,"text":"ok \ud83d\ude00 \udc00 \ud800","encoding":")" + encoding + R"("}})";
    EXPECT_EQ(call(message).error(), sentence) << encoding;
    std::ifstream in(path);
    // Read back in each round, because a save that opened the file before it encoded would leave
    // it empty or cut short.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "before") << encoding;
  }
  // This command refuses the lone surrogate while it reads its text argument, so the answer is an
  // argument error and not the encoder's sentence.
  EXPECT_EQ(call(R"({"command":"encode_hex_search_text","args":{"text":"\ud800","encoding":"utf8"}})").error(),
            "invalid args `text` for command `encode_hex_search_text`: invalid value: string with an unpaired "
            "surrogate, expected a string");
}

// The offset is the encoded length of the prefix with the byte order mark counted in, while the
// bytes are the character's own, without a mark. For x\r\n in utf16-le that is 2 for the mark plus
// 3 units of 2 bytes, so 8. A prefix or character that the encoding cannot hold turns its own
// field to null and leaves the other filled.
TEST(EncodedCharacter, OffsetAndBytes) {
  struct Case {
    const char* args;
    const char* answer;
  } cases[] = {
      {R"({"prefix":"","character":"A","encoding":"utf8-bom"})", R"({"offset":3,"bytes":[65]})"},
      {R"({"prefix":"","character":"A","encoding":"utf32-be"})", R"({"offset":4,"bytes":[0,0,0,65]})"},
      {R"({"prefix":"αβ","character":"e","encoding":"latin1"})", R"({"offset":null,"bytes":[101]})"},
      {R"({"prefix":"ab","character":"€","encoding":"latin1"})", R"({"offset":2,"bytes":null})"},
      {R"({"prefix":"x\r\n","character":"\r\n","encoding":"utf16-le"})", R"({"offset":8,"bytes":[13,0,10,0]})"},
      {R"({"prefix":"日本","character":"語","encoding":"shift-jis"})", R"({"offset":4,"bytes":[140,234]})"},
  };
  for (const auto& c : cases) {
    std::string message = std::string(R"({"command":"encoded_character","args":)") + c.args + "}";
    auto reply = call(message);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->dump(), Json::parse(c.answer).dump()) << c.args;
  }
}

TEST(EncodedCharacter, ArgumentErrors) {
  EXPECT_EQ(
      call(R"({"command":"encoded_character","args":{"prefix":"","character":"A","encoding":"UTF8"}})").error(),
      "invalid args `encoding` for command `encoded_character`: unknown variant `UTF8`, expected one of " + all_names);
  EXPECT_EQ(call(R"({"command":"encoded_character","args":{"character":"A","encoding":"utf8"}})").error(),
            "invalid args `prefix` for command `encoded_character`: command encoded_character missing required key "
            "prefix");
  EXPECT_EQ(call(R"({"command":"encoded_character","args":{"prefix":"","character":"A","encoding":7}})").error(),
            "invalid args `encoding` for command `encoded_character`: invalid type: integer `7`, expected a string");
}

TEST(HexTextCommands, SearchAndReplacementBytes) {
  struct Case {
    const char* message;
    // Holds the dumped byte list on success or the exact error sentence on failure, and the loop
    // picks its checks by which of the two is set. An empty text is an error for a search but an
    // empty list for a replacement, and the encoded bytes carry no byte order mark.
    std::expected<std::string, std::string> answer;
  } cases[] = {
      {R"({"command":"encode_hex_search_text","args":{"text":"A","encoding":"utf16-le"}})", "[65,0]"},
      {R"({"command":"encode_hex_search_text","args":{"text":"","encoding":"utf8"}})",
       std::unexpected("Enter text that encodes to 1\u2013256 bytes.")},
      {R"({"command":"encode_hex_replacement_text","args":{"text":"","encoding":"utf8"}})", "[]"},
      {R"({"command":"encode_hex_replacement_text","args":{"text":"A","encoding":"utf32-le"}})", "[65,0,0,0]"},
      {R"({"command":"encode_hex_replacement_text","args":{"text":"€","encoding":"windows1252"}})", "[128]"},
      {R"({"command":"encode_hex_replacement_text","args":{"text":"€","encoding":"latin1"}})",
       std::unexpected("ISO-8859-1 cannot represent '\u20AC'. Choose a Unicode encoding.")},
      {R"({"command":"encode_hex_search_text","args":{"text":"A","encoding":"Latin1"}})",
       std::unexpected("invalid args `encoding` for command `encode_hex_search_text`: unknown variant `Latin1`, "
                       "expected one of " +
                       all_names)},
      {R"({"command":"encode_hex_replacement_text","args":{"encoding":"utf8"}})",
       std::unexpected("invalid args `text` for command `encode_hex_replacement_text`: command "
                       "encode_hex_replacement_text missing required key text")},
  };
  for (const auto& c : cases) {
    auto reply = call(c.message);
    if (c.answer) {
      ASSERT_TRUE(reply) << c.message << ": " << reply.error();
      EXPECT_EQ(reply->dump(), *c.answer) << c.message;
    } else {
      ASSERT_FALSE(reply) << c.message;
      EXPECT_EQ(reply.error(), c.answer.error()) << c.message;
    }
  }
  // The limit counts encoded bytes, not characters: 129 letters at 2 bytes each in utf16-be make
  // 258, which is over 256.
  std::string long_text(129, 'a');
  auto reply =
      call(R"({"command":"encode_hex_search_text","args":{"text":")" + long_text + R"(","encoding":"utf16-be"}})");
  EXPECT_EQ(reply.error(), "Enter text that encodes to at most 256 bytes.");
}

TEST(PreviewCodePage, DecodesSingleBytePages) {
  EXPECT_EQ(*call(R"({"command":"preview_code_page","args":{"bytes":[193,64,21],"encoding":"ibm037"}})"),
            Json("A \u0085"));
  // Byte 0 decodes to a NUL, so the expected string needs its explicit length of 4: one for the
  // NUL and three for U+2554 in UTF-8. Without it the string would end at the NUL.
  EXPECT_EQ(*call(R"({"command":"preview_code_page","args":{"bytes":[0,201],"encoding":"ibm437"}})"),
            Json(std::string("\0\u2554", 4)));
  EXPECT_EQ(*call(R"({"command":"preview_code_page","args":{"bytes":[],"encoding":"latin1"}})"), Json(""));
  EXPECT_EQ(call(R"({"command":"preview_code_page","args":{"bytes":[65],"encoding":"shift-jis"}})").error(),
            "Choose a single-byte encoding.");
  Json big = Json::array();
  // The value 65 passes the byte reader, so the command's own check on the length of the list
  // answers: 65537 is one over 65536.
  for (int i = 0; i < 65537; ++i) big.push_back(65);
  Json message = {{"command", "preview_code_page"}, {"args", {{"bytes", big}, {"encoding", "utf8"}}}};
  EXPECT_EQ(call(message.dump()).error(), "Preview exceeds the hex page size.");
  // Fails in the reader, since 256 does not fit in a byte. The null encoding in the next call
  // counts as a missing key.
  EXPECT_EQ(call(R"({"command":"preview_code_page","args":{"bytes":[256],"encoding":"latin1"}})").error(),
            "invalid args `bytes` for command `preview_code_page`: number too large to fit in target type");
  EXPECT_EQ(call(R"({"command":"preview_code_page","args":{"bytes":[1],"encoding":null}})").error(),
            "invalid args `encoding` for command `preview_code_page`: command preview_code_page missing required key "
            "encoding");
}

}  // namespace
}  // namespace bq::bridge
