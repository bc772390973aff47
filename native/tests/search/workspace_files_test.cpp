/*
 * Builds folder trees on disk and checks which paths workspace_files and project_symbol_candidates
 * return for them. Both take a root and an optional list of targets: without a list the root is
 * walked, with one the root is not used for the listing. The tests pin byte order, the skipping of
 * hidden entries, the limit of 10,000 paths and what counts as unavailable.
 */
#include "search/workspace_files.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "../documents/file_test_support.h"

namespace bq::workspace {
namespace {

using testing::TempFolder;
using testing::write_file;

// Numbering from 10000 keeps the names at five digits, so byte order is also number order: a count
// of 12000 gives f10000 to f21999.
void make_files(const std::string& folder, int count) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) write_file(folder + "/f" + std::to_string(10000 + i), "");
}

TEST(WorkspaceFiles, ListsTheWalkSortedByBytesWithoutHiddenEntries) {
  TempFolder dir;
  const std::string root = dir / "w";
  std::filesystem::create_directories(root + "/.git");
  std::filesystem::create_directories(root + "/src");
  for (const char* name : {"b.txt", "B.txt", "a.txt", ".env", ".git/HEAD", "src/main.cpp"})
    write_file(root + "/" + name, "");
  auto paths = workspace_files(root, std::nullopt);
  ASSERT_TRUE(paths.has_value()) << paths.error();
  // Byte order puts B.txt (0x42) before a.txt (0x61). The paths start with root as it was passed
  // in, not with its canonical form.
  EXPECT_EQ(*paths,
            (std::vector<std::string>{root + "/B.txt", root + "/a.txt", root + "/b.txt", root + "/src/main.cpp"}));

  // A folder target and a file target are listed together, and root plays no part.
  const std::string other = dir / "other";
  std::filesystem::create_directories(other);
  write_file(other + "/0.txt", "");
  const std::string canonical = std::filesystem::canonical(root).string();
  auto targets =
      workspace_files("/no/such/root", std::vector<SearchTarget>{{SearchTarget::Kind::Folder, root + "/src"},
                                                                 {SearchTarget::Kind::File, other + "/0.txt"}});
  ASSERT_TRUE(targets.has_value());
  // Targets come back under canonical paths, and the whole list is sorted: "other" precedes "w"
  // although its target was given second.
  EXPECT_EQ(*targets, (std::vector<std::string>{std::filesystem::canonical(other).string() + "/0.txt",
                                                canonical + "/src/main.cpp"}));
  // An empty list of targets is not the same as no list: it selects nothing and succeeds, even
  // with an empty root.
  EXPECT_EQ(workspace_files("", std::vector<SearchTarget>{}).value(), std::vector<std::string>{});
}

TEST(WorkspaceFiles, WithoutTargetsTheRootMustBeAFolder) {
  TempFolder dir;
  write_file(dir / "file.txt", "x");
  // A plain file, a missing path and an empty string must all give the same message.
  for (const std::string& root : {dir / "file.txt", dir / "missing", std::string()}) {
    EXPECT_EQ(workspace_files(root, std::nullopt).error(), "Open a workspace folder first.") << root;
    EXPECT_EQ(project_symbol_candidates(root, std::nullopt).error(), "Open a workspace folder first.");
  }
}

TEST(ProjectSymbolCandidates, StopsAtTenThousandPathsAndCountsUnavailableEntries) {
  TempFolder dir;
  make_files(dir / "big", 12000);
  make_files(dir / "exact", 10000);
  // The missing file adds one to unavailable and takes no place among the paths, so the folder of
  // 12,000 files still fills all 10,000.
  std::vector<SearchTarget> targets = {{SearchTarget::Kind::File, dir / "gone.txt"},
                                       {SearchTarget::Kind::Folder, dir / "big"}};
  auto big = project_symbol_candidates(dir.path(), targets);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->paths.size(), 10000u);
  EXPECT_TRUE(big->limit_reached);
  EXPECT_EQ(big->unavailable, 1u);
  EXPECT_TRUE(std::is_sorted(big->paths.begin(), big->paths.end()));

  auto exact = project_symbol_candidates(dir / "exact", std::nullopt);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->paths.size(), 10000u);
  // Reaching exactly 10,000 already sets the flag, although no file was left out; the 9,999 files
  // below must not set it.
  EXPECT_TRUE(exact->limit_reached);
  EXPECT_EQ(exact->unavailable, 0u);

  std::filesystem::remove(dir / "exact/f10000");
  auto fewer = project_symbol_candidates(dir / "exact", std::nullopt);
  EXPECT_FALSE(fewer->limit_reached);
}

TEST(ProjectSymbolCandidates, NamesThatAreNotUnicodeAreDroppedUncounted) {
  TempFolder dir;
  // A lone 0xE9 byte is not valid UTF-8, so this name can't be returned as Unicode text. It must
  // vanish without raising unavailable.
  write_file(dir / "caf\xE9.txt", "");
  write_file(dir / "ok.txt", "");
  auto listed = project_symbol_candidates(dir.path(), std::nullopt);
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->paths, std::vector<std::string>{dir / "ok.txt"});
  EXPECT_EQ(listed->unavailable, 0u);
}

}  // namespace
}  // namespace bq::workspace
