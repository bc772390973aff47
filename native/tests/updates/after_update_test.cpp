/*
 * Checks that clear_updates_folder deletes the whole updates tree in the user's data folder,
 * spares the file beside it and accepts a second call once the tree is gone.
 */
#include "updates/after_update.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/config.h"
#include "documents/file_test_support.h"

namespace bq::updates {
namespace {

TEST(AfterUpdate, ClearingTheUpdatesFolderRemovesItsTreeOnly) {
  testing::TempFolder folder;
  // Needs `folder` built first: its constructor points XDG_DATA_HOME inside itself.
  std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/" + std::string(app::identifier);
  std::filesystem::create_directories(data + "/updates/1.2/part");
  testing::write_file(data + "/updates/1.2/part/setup.bin", "bytes");
  testing::write_file(data + "/keep.txt", "kept");

  clear_updates_folder(app::identifier);
  EXPECT_FALSE(std::filesystem::exists(data + "/updates"));
  EXPECT_EQ(testing::read_file(data + "/keep.txt"), "kept");
  clear_updates_folder(app::identifier);  // nothing left: still quiet
}

}  // namespace
}  // namespace bq::updates
