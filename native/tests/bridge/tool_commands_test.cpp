// run_external_tool, run_dos_command and launch_windows_program through the
// dispatcher: the records by key and as arrays, the reader texts and the result.
#include <gtest/gtest.h>

#include "bridge/json.h"
#include "bridge/support/dispatch_call.h"

namespace bq::bridge {
namespace {

// Builds the whole message and dumps it to text, so the arguments go through parse_call like any
// message instead of being handed over as ready Json.
Reply call(const std::string& command, const Json& args) {
  return dispatch_message(Json({{"command", command}, {"args", args}}).dump());
}

TEST(ToolCommands, ResultRecordInOrder) {
  // The script writes to both streams and exits with 2: a nonzero exit is still a successful
  // reply, with the code in exitCode.
  auto reply = call("run_external_tool", {{"command",
                                           {{"executable", "/bin/sh"},
                                            {"arguments", {"-c", "printf hi; printf no >&2; exit 2"}},
                                            {"directory", nullptr},
                                            {"encoding", "utf8"}}},
                                          {"requestId", "bridge-tool-1"}});
  ASSERT_TRUE(reply) << reply.error();
  // Comparing the dumped text pins the key order as well as the values.
  EXPECT_EQ(reply->dump(), R"({"stdout":"hi","stderr":"no","exitCode":2,"canceled":false,"truncated":false})");

  // As an array the record's three values are matched by position. The mixed quotes must reach the
  // command unchanged, so a"b is what it prints.
  auto dos = call("run_dos_command",
                  {{"command", Json::array({"/", "utf16-le", "printf 'a\"b'"})}, {"requestId", "bridge-dos-1"}});
  ASSERT_TRUE(dos) << dos.error();
  EXPECT_EQ((*dos)["stdout"], "a\"b");

  EXPECT_EQ(*call("launch_windows_program", {{"command", Json::array({"/bin/true", Json::array(), nullptr})}}),
            Json(nullptr));
}

TEST(ToolCommands, ReaderTexts) {
  // The cases fail at different depths: an unknown enum value, a missing field, an array of two
  // where three are needed, a missing key beside the record, and last a well-formed record refused
  // for its relative path.
  struct Case {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"run_external_tool",
       {{"command", {{"executable", "/bin/true"}, {"arguments", Json::array()}, {"encoding", "oem"}}},
        {"requestId", "bridge-tool-2"}},
       "invalid args `command` for command `run_external_tool`: unknown variant `oem`, expected one of `utf8`, "
       "`windows1252`, `utf16-le`"},
      {"run_external_tool",
       {{"command", {{"executable", "/bin/true"}, {"encoding", "utf8"}}}, {"requestId", "bridge-tool-3"}},
       "invalid args `command` for command `run_external_tool`: missing field `arguments`"},
      {"run_dos_command",
       {{"command", Json::array({nullptr, "utf8"})}, {"requestId", "bridge-dos-2"}},
       "invalid args `command` for command `run_dos_command`: invalid length 2, expected struct DosCommand with 3 "
       "elements"},
      {"run_dos_command",
       {{"command", {{"encoding", "utf8"}, {"command", "true"}}}},
       "invalid args `requestId` for command `run_dos_command`: command run_dos_command missing required key "
       "requestId"},
      {"launch_windows_program",
       {{"command", {{"executable", "relative"}, {"arguments", Json::array()}}}},
       "Choose an existing program with a full path."},
  };
  for (const Case& c : cases) {
    auto reply = call(c.command, c.args);
    // Stops here on an unexpected success, because error() may only be read when the reply holds
    // an error.
    ASSERT_FALSE(reply) << c.command;
    EXPECT_EQ(reply.error(), c.error);
  }
}

}  // namespace
}  // namespace bq::bridge
