/*
 * Checks tree removal, file locks and error reporting on real files in a temporary folder.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "documents/file_test_support.h"

namespace bq::platform {
namespace {

TEST(FileSystem, RemoveTreeTakesFoldersFilesAndMissingPaths) {
  testing::TempFolder folder;
  std::filesystem::create_directories(folder / "tree/a/b");
  testing::write_file(folder / "tree/a/b/c", "x");
  EXPECT_TRUE(remove_tree(folder / "tree"));
  EXPECT_FALSE(std::filesystem::exists(folder / "tree"));
  testing::write_file(folder / "file", "x");
  EXPECT_TRUE(remove_tree(folder / "file"));
  EXPECT_FALSE(std::filesystem::exists(folder / "file"));
  // A path that is already gone counts as removed.
  EXPECT_TRUE(remove_tree(folder / "missing"));
}

TEST(FileSystem, TryLockAnswersFalseWhileAnotherOpenFileHoldsIt) {
  testing::TempFolder folder;
  testing::write_file(folder / "locked", "x");
  auto first = open_for_reading(folder / "locked");
  // A second open of the same file, in the same process: the lock has to belong to the open file,
  // since one held by the process would be granted again.
  auto second = open_for_reading(folder / "locked");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(try_lock(*first), Sys<bool>(true));
  // A lock held elsewhere is an answer of false, not an error.
  EXPECT_EQ(try_lock(*second), Sys<bool>(false));
  first->close();
  EXPECT_EQ(try_lock(*second), Sys<bool>(true));
}

TEST(FileSystem, FailuresCarryTheirKindAndTheSystemText) {
  testing::TempFolder folder;
  auto missing = open_for_reading(folder / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
  std::filesystem::create_symlink("missing", folder / "link");
  // With false the link itself is refused. Following it would give NotFound, as its target does
  // not exist.
  auto link = open_for_reading(folder / "link", false);
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().kind(), ErrorKind::IsLink);
}

}  // namespace
}  // namespace bq::platform
