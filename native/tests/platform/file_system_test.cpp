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
  EXPECT_TRUE(remove_tree(folder / "missing"));
}

}  // namespace
}  // namespace bq::platform
