/*
 * Tests reading a file's last committed text, against a real repository that the fixture builds
 * with git for every test. It commits a set of files first and then changes one and adds another,
 * so committed and working content can be told apart. Two tests go through the helper `head`,
 * which turns an error into a test failure and passes on nullopt, the answer for a file without
 * committed text. The others call git_show_head with its size limit, resolve_name_case,
 * git_head_text without git in PATH, and the dispatcher's command.
 */
#include "documents/git_head.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "documents/file_test_support.h"

namespace bq::documents {
namespace {

using testing::shell;
using testing::shell_quoted;
using testing::TempFolder;
using testing::write_file;

// A real repository with one commit, then changes in the working tree.
class GitHead : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = dir / "repo";
    std::filesystem::create_directories(repo + "/sub");
    write_file(repo + "/a.txt", "committed a\n");
    write_file(repo + "/sub/b.txt", "committed b\n");
    write_file(repo + "/README.md", "# Read me\n");
    write_file(repo + "/-dash.txt", "dash\n");
    // The mark FF FE, then `h` and `i` in two bytes each. The length is passed because a string
    // made from the bare literal would end at its first NUL.
    write_file(repo + "/utf16.txt", std::string("\xff\xfeh\0i\0", 6));
    write_file(repo + "/cyrillic.txt", "\xcf\xf0\xe8\xe2\xe5\xf2");  // "Привет" in windows-1251
    // The PNG signature and the start of its header chunk: a committed file that is not text, for
    // which NoText expects nullopt.
    write_file(repo + "/image.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20));
    write_file(repo + "/ten.txt", "0123456789");
    write_file(repo + "/eleven.txt", "0123456789A");
    std::string git = "git -C " + shell_quoted(repo) + " ";
    // The identity is given on the command line so that the commit also works where git has none
    // configured. If this step fails, gtest doesn't run the test body.
    ASSERT_EQ(shell(git + "init -q && " + git + "add -A && " + git +
                    "-c user.name=t -c user.email=t@example.com commit -q -m one")
                  .status,
              0);
    // These writes must stay after the commit. Before it, `a.txt` would be committed as modified
    // and `untracked.txt` would be tracked.
    write_file(repo + "/a.txt", "modified a\n");
    write_file(repo + "/untracked.txt", "new\n");
  }

  static std::optional<std::string> head(const std::string& path, std::optional<Encoding> encoding = std::nullopt) {
    auto text = git_head_text(path, encoding);
    EXPECT_TRUE(text) << text.error();
    return text ? *text : std::nullopt;
  }

  TempFolder dir;
  std::string repo;
};

TEST_F(GitHead, CommittedTexts) {
  EXPECT_EQ(head(repo + "/a.txt"), "committed a\n") << "the committed text, not the working copy";
  EXPECT_EQ(head(repo + "/sub/b.txt"), "committed b\n");
  EXPECT_EQ(head(repo + "/sub/../sub/b.txt"), "committed b\n");
  EXPECT_EQ(head(repo + "/-dash.txt"), "dash\n") << "a name that begins with a dash is no option";
  EXPECT_EQ(head(repo + "/readme.md"), "# Read me\n") << "the name as the folder spells it";
  EXPECT_EQ(head(repo + "/utf16.txt"), "hi") << "decoded by its byte-order mark";
  // Six bytes without a mark, so the encoding has to be named; the result is the same six letters
  // as 12 bytes of UTF-8.
  EXPECT_EQ(head(repo + "/cyrillic.txt", Encoding::Windows1251), "\u041f\u0440\u0438\u0432\u0435\u0442");
}

TEST_F(GitHead, NoText) {
  std::filesystem::create_directories(dir / "plain");
  write_file(dir / "plain/c.txt", "not in a repository\n");
  // Not added, outside the repository, binary, in a folder that doesn't exist, a folder itself,
  // and an empty path. None of them may be an error either, as `head` would report it.
  for (const std::string& path : {repo + "/untracked.txt", dir / "plain/c.txt", repo + "/image.png",
                                  repo + "/missing-folder/x.txt", repo + "/sub/", std::string("")}) {
    EXPECT_EQ(head(path), std::nullopt) << path;
  }
}

TEST_F(GitHead, OutputLimit) {
  // The limit is inclusive: ten bytes pass at a limit of 10, while eleven give no text at all
  // instead of the first ten bytes.
  auto exact = git_show_head(repo + "/ten.txt", 10);
  ASSERT_TRUE(exact);
  ASSERT_TRUE(*exact);
  EXPECT_EQ(std::string((*exact)->begin(), (*exact)->end()), "0123456789");
  EXPECT_EQ(git_show_head(repo + "/eleven.txt", 10), std::nullopt) << "one byte over the limit";
}

TEST_F(GitHead, NameCase) {
  std::filesystem::create_directories(dir / "cases");
  // The two names differ in case alone, so this test needs a file system that tells them apart.
  write_file(dir / "cases/Notes.txt", "");
  write_file(dir / "cases/NOTES.txt", "");
  write_file(dir / "cases/\u00c4rger.txt", "");
  EXPECT_EQ(resolve_name_case(dir / "cases", "notes.txt"), "notes.txt") << "two candidates: as given";
  EXPECT_EQ(resolve_name_case(dir / "cases", "NOTES.txt"), "NOTES.txt");
  // A single match regardless of case gives the folder's spelling, also for letters outside ASCII.
  // A folder that isn't there gives the name back unchanged.
  EXPECT_EQ(resolve_name_case(dir / "cases", "\u00e4rger.TXT"), "\u00c4rger.txt");
  EXPECT_EQ(resolve_name_case(dir / "missing", "x"), "x");
}

TEST_F(GitHead, GitMissingFromThePath) {
  // Copied into a string because the pointer from getenv may not stay valid once setenv replaces
  // the value.
  std::string saved = std::getenv("PATH");
  std::filesystem::create_directories(dir / "empty-bin");
  ::setenv("PATH", (dir / "empty-bin").c_str(), 1);
  auto text = git_head_text(repo + "/sub/b.txt", std::nullopt);
  ::setenv("PATH", saved.c_str(), 1);
  // PATH belongs to the whole process, so it is restored before this check: a failed ASSERT leaves
  // the test at once, and later tests would then look for git in an empty folder.
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, std::nullopt);
}

TEST_F(GitHead, ThroughTheDispatcher) {
  auto text = testing::call_command(R"({"command":"git_head_text","args":{"path":")" + repo +
                                    R"(/cyrillic.txt","encoding":"windows1251"}})");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, bridge::Json("\u041f\u0440\u0438\u0432\u0435\u0442"));
  auto none = testing::call_command(R"({"command":"git_head_text","args":{"path":")" + repo +
                                    R"(/untracked.txt","encoding":null}})");
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->is_null());
  // Encoding names are matched exactly, so `UTF8` is not taken for `utf8`. The message lists the
  // accepted names in order, and a new encoding changes this text.
  EXPECT_EQ(testing::call_command(R"({"command":"git_head_text","args":{"path":"/x","encoding":"UTF8"}})").error(),
            "invalid args `encoding` for command `git_head_text`: unknown variant `UTF8`, expected one of `utf8`, "
            "`utf8-bom`, `utf16-le`, `utf16-be`, `utf32-le`, `utf32-be`, `windows1252`, `latin1`, `ibm037`, "
            "`ibm437`, `utf16-le-no-bom`, `utf16-be-no-bom`, `windows1251`, `shift-jis`, `gbk`, `big5`, `euc-kr`");
}

}  // namespace
}  // namespace bq::documents
