#include "search/workspace_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "../documents/file_test_support.h"

namespace bq::workspace {
namespace {

using testing::TempFolder;
using testing::write_file;

struct Walked {
  std::vector<std::string> files;  // in walk order
  std::vector<SkippedEntry> skipped;
  std::vector<std::size_t> skipped_at;  // how many files came before each skipped entry
};

Walked walk_all(const SearchScope& scope, const std::string& root, const SearchGuard* cancel = nullptr) {
  auto walk = build_search_walker(scope, root, cancel);
  EXPECT_TRUE(walk.has_value()) << walk.error();
  Walked out;
  if (!walk) return out;
  while (auto item = walk_step(*walk)) {
    if (auto* file = std::get_if<WalkFile>(&*item)) {
      out.files.push_back(file->path);
    } else {
      out.skipped.push_back(std::get<SkippedEntry>(*item));
      out.skipped_at.push_back(out.files.size());
    }
  }
  return out;
}

std::vector<std::string> relative_sorted(const std::vector<std::string>& paths, const std::string& root) {
  std::vector<std::string> out;
  for (const auto& path : paths) out.push_back(relative_path(path, root));
  std::sort(out.begin(), out.end());
  return out;
}

void make_folder(const std::string& path) { std::filesystem::create_directories(path); }

class WorkspaceWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir / "root";
    for (const char* folder : {"root/.git", "root/build", "root/sub/build", "root/sub/deep", "root/sub/.cache"}) {
      make_folder(dir / folder);
    }
    for (const char* file :
         {"root/a.txt", "root/notes.TXT", "root/notes.txt.bak", "root/.env", "root/.git/config", "root/build/x.txt",
          "root/sub/build/y.txt", "root/sub/deep/z.md", "root/sub/.cache/c.txt"}) {
      write_file(dir / file, "text\n");
    }
    std::filesystem::create_directory_symlink(dir / "root/sub", dir / "root/link-to-sub");
    std::filesystem::create_symlink(dir / "root/a.txt", dir / "root/link-to-a.txt");
    std::filesystem::create_directory_symlink(dir / "root", dir / "root/sub/deep/back-to-root");
  }

  TempFolder dir;
  std::string root;
};

TEST_F(WorkspaceWalk, ScopeRulesDecideWhichFilesAreYielded) {
  struct Case {
    const char* name;
    SearchScope scope;
    std::vector<std::string> files;
  };
  auto with = [](auto change) {
    SearchScope scope;
    change(scope);
    return scope;
  };
  const std::vector<std::string> plain = {"a.txt",         "build/x.txt",     "notes.TXT",
                                          "notes.txt.bak", "sub/build/y.txt", "sub/deep/z.md"};
  const Case cases[] = {
      {"defaults leave out hidden entries and links", {}, plain},
      {"include tests the name case-insensitively",
       with([](SearchScope& s) { s.include = "*.txt"; }),
       {"a.txt", "build/x.txt", "notes.TXT", "sub/build/y.txt"}},
      {"exclude drops files in every folder",
       with([](SearchScope& s) { s.exclude = " *.txt ; ;*.MD "; }),
       {"notes.txt.bak"}},
      {"exclude names no folders", with([](SearchScope& s) { s.exclude = "build"; }), plain},
      {"excluded folders are not entered at any depth",
       with([](SearchScope& s) { s.exclude_directories = "build"; }),
       {"a.txt", "notes.TXT", "notes.txt.bak", "sub/deep/z.md"}},
      {"hidden files and folders on request",
       with([](SearchScope& s) { s.include_hidden = true; }),
       {".env", ".git/config", "a.txt", "build/x.txt", "notes.TXT", "notes.txt.bak", "sub/.cache/c.txt",
        "sub/build/y.txt", "sub/deep/z.md"}},
      {"top level only",
       with([](SearchScope& s) { s.top_level_only = true; }),
       {"a.txt", "notes.TXT", "notes.txt.bak"}},
      {"include and exclude together",
       with([](SearchScope& s) {
         s.include = "*.txt;*.md";
         s.exclude = "[x-y]*";
       }),
       {"a.txt", "notes.TXT", "sub/deep/z.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Walked walked = walk_all(c.scope, root);
    EXPECT_EQ(relative_sorted(walked.files, root), c.files);
    EXPECT_TRUE(walked.skipped.empty());
  }
}

TEST_F(WorkspaceWalk, PathsJoinTheRootAsGivenAndAFolderComesBeforeItsContents) {
  Walked walked = walk_all({}, root + "/");
  ASSERT_FALSE(walked.files.empty());
  for (const auto& path : walked.files) EXPECT_TRUE(path.starts_with(root + "/")) << path;
  EXPECT_NE(std::find(walked.files.begin(), walked.files.end(), root + "/sub/deep/z.md"), walked.files.end());
  // Depth first: the files below each folder come in one unbroken run.
  for (const std::string folder : {"/build/", "/sub/", "/sub/build/", "/sub/deep/"}) {
    std::vector<bool> inside;
    for (const auto& path : walked.files) inside.push_back(path.starts_with(root + folder));
    auto first = std::find(inside.begin(), inside.end(), true);
    auto last = std::find(inside.rbegin(), inside.rend(), true).base();
    EXPECT_TRUE(std::all_of(first, last, [](bool b) { return b; })) << folder;
  }
}

TEST_F(WorkspaceWalk, ARootNamedLikeAnExcludedFolderIsStillWalked) {
  SearchScope scope;
  scope.exclude_directories = "build";
  EXPECT_EQ(relative_sorted(walk_all(scope, dir / "root/build").files, dir / "root/build"),
            std::vector<std::string>{"x.txt"});
  // A hidden root is walked too.
  EXPECT_EQ(relative_sorted(walk_all({}, dir / "root/.git").files, dir / "root/.git"),
            std::vector<std::string>{"config"});
}

TEST_F(WorkspaceWalk, TargetsAreResolvedHandedOutOnceAndSkippedWhenUnusable) {
  const std::string canonical_root = std::filesystem::canonical(root).string();
  SearchScope scope;
  scope.targets = std::vector<SearchTarget>{
      {SearchTarget::Kind::File, root + "/sub/deep/z.md"},
      {SearchTarget::Kind::File, dir / "missing.txt"},
      {SearchTarget::Kind::Folder, root + "/sub"},
      {SearchTarget::Kind::File, root + "/sub"},            // a folder named as a file
      {SearchTarget::Kind::Folder, root + "/a.txt"},        // a file named as a folder
      {SearchTarget::Kind::Folder, root + "/link-to-sub"},  // the same folder again, through a link
  };
  Walked walked = walk_all(scope, "/elsewhere");
  std::vector<std::string> sorted = walked.files;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{canonical_root + "/sub/build/y.txt", canonical_root + "/sub/deep/z.md"}));
  EXPECT_EQ(walked.files.front(), canonical_root + "/sub/deep/z.md");
  ASSERT_EQ(walked.skipped.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(walked.skipped[i].reason, skip_reason::target_unusable);
    EXPECT_EQ(walked.skipped_at[i], 0u) << "skipped targets come before any file";
  }
  EXPECT_EQ(walked.skipped[0].path, dir / "missing.txt");
  EXPECT_EQ(walked.skipped[1].path, root + "/sub");

  scope.targets = std::vector<SearchTarget>{};
  Walked nothing = walk_all(scope, root);
  EXPECT_TRUE(nothing.files.empty());
  EXPECT_TRUE(nothing.skipped.empty());

  scope.targets =
      std::vector<SearchTarget>{{SearchTarget::Kind::Folder, root}, {SearchTarget::Kind::File, root + "/a.txt"}};
  scope.top_level_only = true;
  EXPECT_EQ(relative_sorted(walk_all(scope, root).files, canonical_root),
            (std::vector<std::string>{"a.txt", "notes.TXT", "notes.txt.bak"}));
  scope.targets = std::vector<SearchTarget>{{SearchTarget::Kind::File, root + "/sub/deep/z.md"}};
  EXPECT_EQ(walk_all(scope, root).files, std::vector<std::string>{canonical_root + "/sub/deep/z.md"});
}

TEST_F(WorkspaceWalk, FoldersThatCannotBeReadBecomeSkippedEntries) {
  Walked missing = walk_all({}, dir / "no-such-folder");
  ASSERT_EQ(missing.skipped.size(), 1u);
  EXPECT_EQ(missing.skipped[0].reason, skip_reason::folder_unreadable);
  SkippedTally tally;
  record_skipped_entry(tally, missing.skipped[0].path, dir / "no-such-folder", missing.skipped[0].reason);
  EXPECT_EQ(tally.listed, (std::vector<SkippedFile>{{"", "folder can\u2019t be read"}}));

  std::filesystem::create_symlink(dir / "loop-b", dir / "loop-a");
  std::filesystem::create_symlink(dir / "loop-a", dir / "loop-b");
  Walked loop = walk_all({}, dir / "loop-a");
  ASSERT_EQ(loop.skipped.size(), 1u);
  EXPECT_EQ(loop.skipped[0].reason, skip_reason::folder_link_loop);
}

TEST_F(WorkspaceWalk, FifosAndOddNamesAreYieldedWithoutBlocking) {
  ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0644), 0);
  write_file(root + "/caf\xE9.txt", "x");
  SearchScope scope;
  scope.include = "pipe;caf?.txt";
  Walked walked = walk_all(scope, root);
  EXPECT_EQ(relative_sorted(walked.files, root), (std::vector<std::string>{"caf\uFFFD.txt", "pipe"}));
}

TEST_F(WorkspaceWalk, UnreadableFoldersAsAnUnprivilegedUser) {
  if (auto role = testing::subject_role(); !role.empty()) {
    Walked walked = walk_all({}, role);
    if (walked.skipped.size() != 1 || walked.skipped[0].reason != skip_reason::folder_unreadable ||
        walked.skipped[0].path != role + "/locked") {
      std::_Exit(2);
    }
    if (relative_sorted(walked.files, role) != std::vector<std::string>{"a.txt", "open/b.txt"}) std::_Exit(3);
    return;
  }
  const std::string tree = dir / "tree";
  make_folder(tree + "/locked");
  make_folder(tree + "/open");
  write_file(tree + "/a.txt", "a");
  write_file(tree + "/open/b.txt", "b");
  write_file(tree + "/locked/hidden-inside.txt", "c");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((tree + "/locked").c_str(), 0), 0);
  EXPECT_EQ(testing::run_current_test_as_nobody(tree), 0);
}

TEST(SkippedTallyRecord, CountsAllListsFiftyAndNamesEntriesWithoutPath) {
  SkippedTally tally;
  record_skipped_entry(tally, std::nullopt, "/w", "folder can\u2019t be read");
  for (int i = 0; i < 50; ++i) record_skipped_entry(tally, "/w/f" + std::to_string(i), "/w", "no access");
  EXPECT_EQ(tally.count, 51u);
  ASSERT_EQ(tally.listed.size(), 50u);
  EXPECT_EQ(tally.listed[0], (SkippedFile{"(a file or folder)", "folder can\u2019t be read"}));
  EXPECT_EQ(tally.listed[49].relative, "f48");
}

TEST(RelativePath, RemovesTheRootComponentWise) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/w/a/b.txt", "/w", "a/b.txt"},
      {"/w/a/b.txt", "/w/", "a/b.txt"},
      {"/w//a/./b.txt", "/w", "a/b.txt"},
      {"/w", "/w", ""},
      {"/wx/a", "/w", "/wx/a"},
      {"/other/a", "/w", "/other/a"},
      {"w/a", "/w", "w/a"},
      {"./a/b", ".", "a/b"},
      {"/w/caf\xE9", "/w", "caf\uFFFD"},
  };
  for (const auto& [path, root, relative] : cases) EXPECT_EQ(relative_path(path, root), relative) << path;
}

TEST_F(WorkspaceWalk, ACancelEndsTheWalkForGood) {
  const std::string id = "walk-cancel-1";
  auto guard = register_search(id);
  ASSERT_TRUE(guard.has_value());
  auto walk = build_search_walker({}, root, &*guard);
  ASSERT_TRUE(walk.has_value());
  ASSERT_TRUE(walk_step(*walk).has_value());
  cancel_search(id);
  EXPECT_FALSE(walk_step(*walk).has_value());
  EXPECT_FALSE(walk_step(*walk).has_value());

  // A cancel that is already set stops the resolution of targets.
  SearchScope scope;
  scope.targets = std::vector<SearchTarget>{{SearchTarget::Kind::File, dir / "missing"}};
  auto stopped = build_search_walker(scope, root, &*guard);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_FALSE(walk_step(*stopped).has_value());
}

TEST(SearchWalkSetUp, AGlobThatDoesNotParseFailsTheWalk) {
  SearchScope scope;
  scope.exclude_directories = "[abc";
  auto walk = build_search_walker(scope, "/", nullptr);
  ASSERT_FALSE(walk.has_value());
  EXPECT_EQ(walk.error(), "error parsing glob '[abc': unclosed character class; missing ']'");
}

}  // namespace
}  // namespace bq::workspace
