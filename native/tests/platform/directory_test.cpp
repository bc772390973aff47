#include "platform/directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "../documents/file_test_support.h"

namespace bq::platform {
namespace {

TEST(ListDirectory, AStopAnswersCanceledPartWayThroughAHugeFolder) {
  testing::TempFolder dir;
  for (int i = 0; i < 3000; ++i) testing::write_file(dir / ("f" + std::to_string(i)), "");
  int asked = 0;
  auto stopped = list_directory(dir.path(), false, [&] { return ++asked == 2; });
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), ECANCELED);
  EXPECT_EQ(asked, 2);
  auto whole = list_directory(dir.path(), false, [] { return false; });
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->entries.size(), 3000u + 5u);  // and the five XDG folders of the fixture
}

TEST(ListDirectory, AKeptFolderOpensItsEntriesByNameWithoutFollowingLinksOrBlocking) {
  testing::TempFolder dir;
  testing::write_file(dir / "file", "four");
  ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  auto listing = list_directory(dir.path(), false, {}, true);
  ASSERT_TRUE(listing.has_value());
  ASSERT_NE(listing->folder, nullptr);
  EXPECT_EQ(list_directory(dir.path(), false)->folder, nullptr);
  const Folder& folder = *listing->folder;
  auto opened = open_regular_in(folder, "file");
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->size, 4u);
  EXPECT_EQ(open_regular_in(folder, "link").error(), ELOOP);
  EXPECT_EQ(open_regular_in(folder, "sub").error(), EISDIR);
  EXPECT_EQ(open_regular_in(folder, "pipe").error(), EINVAL);
  EXPECT_EQ(open_regular_in(folder, "gone").error(), ENOENT);
  // By path a link is followed unless asked not to.
  EXPECT_TRUE(open_regular_for_reading(dir / "link").has_value());
  EXPECT_EQ(open_reading(nullptr, dir / "link", false).error(), ELOOP);
  EXPECT_EQ(open_reading(nullptr, dir / "pipe", true)->kind, EntryKind::Special);
  // A subfolder is listed by its name in the kept folder, a link to one is not entered.
  testing::write_file(dir / "sub/inner", "");
  ASSERT_EQ(::symlink("sub", (dir / "sublink").c_str()), 0);
  auto sub = list_directory_in(folder, "sub");
  ASSERT_TRUE(sub.has_value());
  ASSERT_EQ(sub->entries.size(), 1u);
  EXPECT_EQ(sub->entries[0].name, "inner");
  EXPECT_EQ(list_directory_in(folder, "sublink").error(), list_directory(dir / "sublink", false).error());
  EXPECT_FALSE(list_directory_in(folder, "sublink").has_value());
  EXPECT_EQ(list_directory_in(folder, "file").error(), ENOTDIR);
}

}  // namespace
}  // namespace bq::platform
