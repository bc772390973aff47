/*
 * Checks the search scope reader by itself and then the search and file list commands as a caller
 * sees them. The reader tests feed JSON to Reader<SearchScope> and compare fields or error texts.
 * The SearchCommands fixture builds a small folder tree for each test and sends whole calls as
 * JSON text, so argument reading, the search and the written reply are checked together. Several
 * replies are compared as dumped text, which makes key order part of the check.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "../documents/file_test_support.h"
#include "bridge/commands_workspace.h"

namespace bq::bridge {
namespace {

using workspace::ResultMode;
using workspace::SearchScope;
using workspace::SearchTarget;

Read<SearchScope> scope(const char* json) { return Reader<SearchScope>::read(Json::parse(json)); }

TEST(SearchScopeReader, DefaultsFormsAndIgnoredKeys) {
  // Null, an empty object and an empty array all give the defaults. The optional fields also
  // accept an explicit null and stay empty.
  for (const char* json : {"null", "{}", "[]", R"({"unknown": 5, "targets": null, "requestId": null,
                                                  "fallbackEncoding": null, "specialReplacement": null})"}) {
    auto read = scope(json);
    ASSERT_TRUE(read.has_value()) << json << ": " << read.error();
    EXPECT_EQ(read->include, "");
    EXPECT_FALSE(read->include_hidden);
    EXPECT_EQ(read->result_mode, ResultMode::Matches);
    EXPECT_FALSE(read->targets.has_value());
    EXPECT_FALSE(read->request_id.has_value());
    EXPECT_FALSE(read->fallback_encoding.has_value());
    EXPECT_FALSE(read->special_replacement.has_value());
  }
  // Array elements fill the fields by position, and a short array leaves the rest at their
  // defaults.
  auto array = scope(R"(["*.txt", "*.bak", "build"])");
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array->include, "*.txt");
  EXPECT_EQ(array->exclude, "*.bak");
  EXPECT_EQ(array->exclude_directories, "build");
  EXPECT_FALSE(array->top_level_only);

  // The two targets use both accepted forms: an object with kind and path, where extra keys are
  // ignored, and an array with the kind first. The result mode is given as an object whose single
  // key is the variant name; the plain string form is read further down.
  auto full = scope(R"({"include": "a", "exclude": "b", "excludeDirectories": "c", "includeHidden": true,
      "topLevelOnly": true, "wholeWord": true, "acrossLines": true, "specialReplacement": ["x", "y"],
      "requestId": "r-1", "resultMode": {"linesWithoutMatch": null}, "encodings": {"/p/a.txt": "latin1"},
      "fallbackEncoding": "gbk", "targets": [{"kind": "file", "path": "/p/a.txt", "extra": 1}, ["folder", "/p"]]})");
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_TRUE(full->include_hidden && full->top_level_only && full->whole_word && full->across_lines);
  EXPECT_EQ(full->special_replacement, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(full->request_id, "r-1");
  EXPECT_EQ(full->result_mode, ResultMode::LinesWithoutMatch);
  EXPECT_EQ(full->encodings.at("/p/a.txt"), documents::Encoding::Latin1);
  EXPECT_EQ(full->fallback_encoding, documents::Encoding::Gbk);
  EXPECT_EQ(full->targets,
            (std::vector<SearchTarget>{{SearchTarget::Kind::File, "/p/a.txt"}, {SearchTarget::Kind::Folder, "/p"}}));
  EXPECT_EQ(Reader<ResultMode>::read(Json("linesWithoutMatch")).value(), ResultMode::LinesWithoutMatch);
  // An empty list is kept as a list with no targets, which differs from the null above that leaves
  // the field without a value.
  EXPECT_EQ(scope(R"({"targets": []})")->targets, std::vector<SearchTarget>{});
}

TEST(SearchScopeReader, RecordsThatDoNotFit) {
  // Null is refused for plain text fields such as exclude, though the optional fields take it. For
  // a target in array form the kind is taken off before counting, so ["file"] reports length 0 and
  // ["folder", "/a", "/b"] reports 2. A scope array may hold up to 13 elements, so the row with 14
  // is refused. A null reason marks an encoding name whose full error text is not spelled out.
  const std::pair<const char*, const char*> cases[] = {
      {R"("x")", "invalid type: string \"x\", expected struct SearchScope"},
      {R"({"includeHidden": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"include": {}})", "invalid type: map, expected a string"},
      {R"({"exclude": null})", "invalid type: null, expected a string"},
      {R"({"resultMode": "all"})",
       "unknown variant `all`, expected one of `matches`, `filesWithMatch`, `filesWithoutMatch`, `linesWithoutMatch`"},
      {R"({"resultMode": 3})", "invalid type: integer `3`, expected variant identifier"},
      {R"({"targets": [{"kind": "drive", "path": "/"}]})", "unknown variant `drive`, expected `file` or `folder`"},
      {R"({"targets": [{"path": "/"}]})", "missing field `kind`"},
      {R"({"targets": [{"kind": "file"}]})", "missing field `path`"},
      {R"({"targets": ["/p"]})", "invalid type: string \"/p\", expected internally tagged enum SearchTarget"},
      {R"({"targets": [["file"]]})", "invalid length 0, expected struct variant SearchTarget::File with 1 element"},
      {R"({"targets": [["folder", "/a", "/b"]]})",
       "invalid length 2, expected struct variant SearchTarget::Folder with 1 element"},
      {R"(["", "", "", false, false, false, false, null, null, "matches", {}, null, null, 1])",
       "invalid length 14, expected fewer elements in array"},
      {R"({"fallbackEncoding": "utf-7"})", nullptr},
      {R"({"encodings": {"/a": "klingon"}})", nullptr},
      {R"({"specialReplacement": ["a", 1]})", "invalid type: integer `1`, expected a string"},
      // Fields are read in the order the object gives them.
      {R"({"topLevelOnly": 1, "include": 2})", "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& [json, reason] : cases) {
    SCOPED_TRACE(json);
    auto read = scope(json);
    ASSERT_FALSE(read.has_value());
    if (reason != nullptr) {
      EXPECT_EQ(read.error(), reason);
    } else {
      EXPECT_TRUE(read.error().starts_with("unknown variant")) << read.error();
    }
  }
}

class SearchCommands : public ::testing::Test {
 protected:
  // Runs before each test, so the tests do not see each other's files. Two text files hold
  // "needle" once each, one of them in a subfolder.
  void SetUp() override {
    root = dir / "w";
    std::filesystem::create_directories(root + "/sub");
    testing::write_file(root + "/a.txt", "one needle\n");
    testing::write_file(root + "/sub/b.txt", "needle two\n");
    // The length is passed because a bare "\0" literal would give an empty string. This one zero
    // byte makes the file count as binary in the search below.
    testing::write_file(root + "/bin.dat", std::string("\0", 1));
  }
  // Pastes args into the call as raw JSON, so it must already be a complete object.
  Reply call(const std::string& command, const std::string& args) {
    return testing::call_command(R"({"command":")" + command + R"(","args":)" + args + "}");
  }
  // Dumping the path as JSON adds the quotes and escapes characters such as backslashes, so it can
  // be pasted into the call text.
  std::string quoted(const std::string& path) { return Json(path).dump(); }
  testing::TempFolder dir;
  std::string root;
};

TEST_F(SearchCommands, SearchWorkspaceAnswersThroughTheDispatcher) {
  // The include pattern leaves out bin.dat, so the two text files give one match each.
  auto reply = call("search_workspace", R"({"root":)" + quoted(root) +
                                            R"(,"query":"needle","regex":false,"caseSensitive":true,
                                              "scope":{"requestId":"cmd-1","include":"*.txt"}})");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  Json& matches = (*reply)["matches"];
  ASSERT_EQ(matches.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : matches[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "relative", "line", "column", "preview", "encoding"}));
  // The quotes are part of the searched text, so the "skippedFiles" key does not set this off. A
  // search for matches has no files key at all.
  EXPECT_EQ(reply->dump().find("\"files\""), std::string::npos);
  std::vector<std::string> top;
  for (const auto& [key, value] : reply->items()) top.push_back(key);
  EXPECT_EQ(top, (std::vector<std::string>{"matches", "skipped", "skippedFiles", "truncated"}));

  // An empty query lists the files instead of searching them: bin.dat appears in the list and
  // nothing is counted as skipped.
  auto files = call("search_workspace", R"({"root":)" + quoted(root) +
                                            R"(,"query":"","regex":false,"caseSensitive":false,"scope":null,
                                              "legacyPaths":null})");
  ASSERT_TRUE(files.has_value()) << files.error();
  // Parsing and dumping the expected text removes its line breaks and spaces but keeps the key
  // order, so the two dumps can be compared.
  EXPECT_EQ(files->dump(), Json::parse(R"({"matches":[],"files":[
      {"path":)" + quoted(root + "/a.txt") +
                                       R"(,"relative":"a.txt"},
      {"path":)" + quoted(root + "/bin.dat") +
                                       R"(,"relative":"bin.dat"},
      {"path":)" + quoted(root + "/sub/b.txt") +
                                       R"(,"relative":"sub/b.txt"}],
      "skipped":0,"skippedFiles":[],"truncated":false})")
                               .dump());

  // With a real query the file entries also carry the encoding, and bin.dat moves to the skipped
  // files with a reason.
  auto with = call("search_workspace", R"({"root":)" + quoted(root) +
                                           R"(,"query":"needle","regex":false,"caseSensitive":false,
                                             "scope":{"resultMode":"filesWithMatch"}})");
  ASSERT_TRUE(with.has_value());
  EXPECT_EQ((*with)["files"][0].dump(),
            R"({"path":)" + quoted(root + "/a.txt") + R"(,"relative":"a.txt","encoding":"utf8"})");
  EXPECT_EQ((*with)["skippedFiles"].dump(), R"([{"relative":"bin.dat","reason":"binary or unknown encoding"}])");
}

TEST_F(SearchCommands, ArgumentErrorsNameTheKey) {
  // The part before the reason names the argument and the command. A fault inside scope is
  // reported under `scope`, not under the inner key resultMode.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"root":"/","regex":false,"caseSensitive":false})",
       "invalid args `query` for command `search_workspace`: command search_workspace missing required key query"},
      {R"({"root":"/","query":"a","regex":"no","caseSensitive":false})",
       "invalid args `regex` for command `search_workspace`: invalid type: string \"no\", expected a boolean"},
      {R"({"root":"/","query":"a","regex":false,"caseSensitive":false,"scope":{"resultMode":"every"}})",
       "invalid args `scope` for command `search_workspace`: unknown variant `every`, expected one of `matches`, "
       "`filesWithMatch`, `filesWithoutMatch`, `linesWithoutMatch`"},
      {R"({"root":"/","query":"a","regex":false,"caseSensitive":false,"legacyPaths":[1]})",
       "invalid args `legacyPaths` for command `search_workspace`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& [args, text] : cases) {
    auto reply = call("search_workspace", args);
    ASSERT_FALSE(reply.has_value()) << args;
    EXPECT_EQ(reply.error(), text);
  }
  // workspace_files takes its targets as an argument of its own, and a bad kind gets the same
  // wording as inside a scope.
  auto files = call("workspace_files", R"({"root":"/","targets":[{"kind":"disk","path":"/"}]})");
  EXPECT_EQ(files.error(),
            "invalid args `targets` for command `workspace_files`: unknown variant `disk`, expected "
            "`file` or `folder`");
}

TEST_F(SearchCommands, FileListsAnswerThroughTheDispatcher) {
  auto files = call("workspace_files", R"({"root":)" + quoted(root) + "}");
  ASSERT_TRUE(files.has_value()) << files.error();
  // Subfolders are walked and the binary file is listed too. Arrays compare in order, so the
  // sequence is checked as well.
  EXPECT_EQ(*files, Json::array({root + "/a.txt", root + "/bin.dat", root + "/sub/b.txt"}));

  // The candidates come back as canonical paths, which can differ from root when the temporary
  // folder is reached through a symbolic link.
  const std::string canonical = std::filesystem::canonical(root).string();
  // The root does not exist, yet the call succeeds, because the targets say where to look. The
  // folder target gives sub/b.txt, and the missing file adds 1 to unavailable instead of failing
  // the call.
  auto candidates = call("project_symbol_candidates", R"({"root":"/nowhere","targets":[{"kind":"folder","path":)" +
                                                          quoted(root + "/sub") + R"(},["file",)" +
                                                          quoted(root + "/missing.txt") + "]]}");
  ASSERT_TRUE(candidates.has_value()) << candidates.error();
  EXPECT_EQ(
      candidates->dump(),
      Json({{"paths", Json::array({canonical + "/sub/b.txt"})}, {"unavailable", 1}, {"limitReached", false}}).dump());
  // A root that exists but is a file is refused with a message meant for the user.
  EXPECT_EQ(call("workspace_files", R"({"root":)" + quoted(root + "/a.txt") + "}").error(),
            "Open a workspace folder first.");
}

}  // namespace
}  // namespace bq::bridge
