/*
 * Sends JSON call texts through parsing and dispatch and checks the replies, then checks how a
 * runtime reports a job that throws. The call helper turns the callback-style dispatch into a
 * plain return value, so a test can compare a result or an error text directly. The path test also
 * looks at the disk, because a refused path must leave no file behind. The runtime test waits on
 * promises in the same way, without going through dispatch.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "documents/file_test_support.h"

namespace bq::bridge {
namespace {

// Blocks until the command has answered: dispatch gives the reply to the lambda, which fills the
// promise that the last line waits on. The lambda holds that promise by reference, so returning
// before the reply would leave it dangling. Pass handled to learn whether the name was found.
Reply call(app::Application& app, std::string_view text, bool* handled = nullptr) {
  auto parsed = parse_call(text);
  EXPECT_TRUE(parsed) << parsed.error();
  std::promise<Reply> answered;
  bool found = dispatch(app, "main", std::move(*parsed), [&](Reply r) { answered.set_value(std::move(r)); });
  if (handled) *handled = found;
  // Returns before the wait, which would never end if no callback came for an unknown name. The
  // text is parsed again because the first result was moved into dispatch.
  if (!found) return std::unexpected(not_found_text(parse_call(text)->command));
  return answered.get_future().get();
}

TEST(Dispatcher, UnknownNamesAreNotHandled) {
  app::Application app;
  // Starts as true so that the check for false proves that the flag was written.
  bool handled = true;
  // The next test reaches this command in lower case, so names are matched with case, and the
  // error repeats the caller's spelling.
  EXPECT_EQ(call(app, R"({"command":"Cancel_Workspace_Search","args":{}})", &handled).error(),
            "Command Cancel_Workspace_Search not found");
  EXPECT_FALSE(handled);
}

TEST(Dispatcher, CancelAnswersNullAndReadsItsArgument) {
  app::Application app;
  // No search with this id was started here, and the answer is still null, not an error.
  EXPECT_EQ(*call(app, R"({"command":"cancel_workspace_search","args":{"requestId":"r-1"}})"), Json(nullptr));
  EXPECT_EQ(
      call(app, R"({"command":"cancel_workspace_search","args":{"requestId":5}})").error(),
      "invalid args `requestId` for command `cancel_workspace_search`: invalid type: integer `5`, expected a string");
}

// The system stops a path at U+0000, so "/d/a.txt\0.ignored" would be checked as
// one path and acted on as "/d/a.txt".
TEST(Dispatcher, EveryPathArgumentRefusesANulCharacter) {
  testing::TempFolder folder;
  const std::string cut = folder / "a.txt";
  // The count constructor matters: appending the literal "\0" would add nothing, since a C string
  // ends at its first NUL.
  const std::string nul = cut + std::string(1, '\0') + ".ignored";
  const Json stamp = "0";
  const Json target = Json{{"kind", "file"}, {"path", nul}};
  struct Case {
    std::string_view command;
    Json args;
    std::string_view key;
  };
  // The key is the argument that the error must name. search_workspace has several rows because it
  // takes paths in root, scope and legacyPaths, and each row spoils just one of them. In
  // file_modified_times the good path comes first, so checking only the first element would not
  // pass.
  const std::vector<Case> cases = {
      {"open_file", {{"path", nul}}, "path"},
      {"save_file", {{"path", nul}, {"text", "x"}}, "path"},
      {"resolve_save_destination", {{"path", nul}}, "path"},
      {"file_read_only", {{"path", nul}}, "path"},
      {"clear_read_only", {{"path", nul}, {"expected", stamp}}, "path"},
      {"file_content_hash", {{"path", nul}, {"expected", stamp}}, "path"},
      {"file_modified_times", {{"paths", Json::array({cut, nul})}}, "paths"},
      {"file_tab_details", {{"path", nul}}, "path"},
      {"rename_file", {{"path", nul}, {"name", "b.txt"}, {"expected", stamp}}, "path"},
      {"recycle_file", {{"path", nul}, {"expected", stamp}}, "path"},
      {"list_dir", {{"path", nul}}, "path"},
      {"path_is_folder", {{"path", nul}}, "path"},
      {"file_stamp", {{"path", nul}}, "path"},
      {"read_file_tail",
       {{"path", nul}, {"expected", stamp}, {"offset", 0}, {"known", ""}, {"encoding", "utf8"}},
       "path"},
      {"compute_hashes", {{"source", target}}, "source"},
      {"git_head_text", {{"path", nul}}, "path"},
      {"show_in_folder", {{"path", nul}}, "path"},
      {"read_page", {{"path", nul}, {"offset", 0}, {"length", 1}}, "path"},
      {"read_text_page", {{"path", nul}, {"offset", 0}, {"expected", stamp}, {"encoding", "utf8"}}, "path"},
      {"large_text_line_at", {{"path", nul}, {"expected", stamp}, {"encoding", "utf8"}, {"offset", 0}}, "path"},
      {"large_text_line_start", {{"path", nul}, {"expected", stamp}, {"encoding", "utf8"}, {"line", 0}}, "path"},
      {"save_text_page",
       {{"path", nul}, {"offset", 0}, {"expected", stamp}, {"encoding", "utf8"}, {"text", "x"}},
       "path"},
      {"patch_bytes", {{"path", nul}, {"offset", 0}, {"bytes", Json::array({1})}, {"expected", stamp}}, "path"},
      {"splice_bytes",
       {{"path", nul}, {"offset", 0}, {"remove", Json::array()}, {"insert", Json::array({1})}, {"expected", stamp}},
       "path"},
      {"find_large_text_regex", {{"path", nul}, {"query", Json::object()}}, "path"},
      {"replace_large_text", {{"path", nul}, {"request", Json::object()}}, "path"},
      {"discard_multiline_snapshot", {{"paths", Json::array({nul})}}, "paths"},
      {"search_workspace", {{"root", nul}, {"query", "x"}, {"regex", false}, {"caseSensitive", false}}, "root"},
      {"search_workspace",
       {{"root", folder.path()},
        {"query", "x"},
        {"regex", false},
        {"caseSensitive", false},
        {"scope", {{"targets", Json::array({target})}}}},
       "scope"},
      {"search_workspace",
       {{"root", folder.path()},
        {"query", "x"},
        {"regex", false},
        {"caseSensitive", false},
        {"legacyPaths", Json::array({nul})}},
       "legacyPaths"},
      {"workspace_files", {{"root", nul}}, "root"},
      {"workspace_files",
       {{"root", folder.path()}, {"targets", Json::array({Json::array({"folder", nul})})}},
       "targets"},
      {"project_symbol_candidates", {{"root", nul}}, "root"},
      {"project_symbol_candidates", {{"root", folder.path()}, {"targets", Json::array({target})}}, "targets"},
  };
  app::Application app;
  for (const Case& c : cases) {
    Reply reply = call(app, Json{{"command", c.command}, {"args", c.args}}.dump());
    // Stops at the first accepted path, because error() may not be read from a reply that holds a
    // value.
    ASSERT_FALSE(reply) << c.command << " " << c.key;
    EXPECT_EQ(reply.error(), "invalid args `" + std::string(c.key) + "` for command `" + std::string(c.command) +
                                 "`: invalid value: string with a NUL character, expected a path");
  }
  // This is where a path cut at the NUL would lead: had save_file acted on it, a.txt would now
  // hold "x".
  EXPECT_FALSE(std::filesystem::exists(cut));
  // The same commands still take a path without one.
  EXPECT_TRUE(call(app, Json{{"command", "save_file"}, {"args", {{"path", cut}, {"text", "x"}}}}.dump()));
  EXPECT_EQ(testing::read_file(cut), "x");
}

// The second callback gets an empty string after success, or "task panicked: " plus the what()
// text after a throw. Each round waits for the failure before it starts the next job, so the
// second answer shows that the same runtime still works.
TEST(Runtime, AThrowingBlockingJobAnswersWithTheFailureAndLaterJobsRun) {
  app::Runtime runtime(2, 2);
  for (int round = 0; round < 3; ++round) {
    std::promise<std::string> failed;
    runtime.run_blocking([] { throw std::runtime_error("disk on fire"); },
                         [&](std::string failure) { failed.set_value(failure); });
    EXPECT_EQ(failed.get_future().get(), "task panicked: disk on fire");
    std::promise<std::string> fine;
    runtime.run_blocking([] {}, [&](std::string failure) { fine.set_value(failure); });
    EXPECT_EQ(fine.get_future().get(), "");
  }
}

}  // namespace
}  // namespace bq::bridge
