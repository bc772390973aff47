/*
 * Checks folder listing and opening by name against real files, links, subfolders and pipes in a
 * temporary folder. One test cancels a long listing through its callback, one keeps the folder
 * that list_directory opened, and one opens a folder first and lists it repeatedly. A kept or held
 * Folder then serves as the base for opening entries by name, where links are refused instead of
 * followed.
 */
#include "platform/directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "../documents/file_test_support.h"

namespace bq::platform {
namespace {

TEST(ListDirectory, AStopAnswersCanceledPartWayThroughAHugeFolder) {
  testing::TempFolder dir;
  for (int i = 0; i < 3000; ++i) testing::write_file(dir / ("f" + std::to_string(i)), "");
  int asked = 0;
  // The callback lets the first question pass and stops at the second. The count of exactly 2
  // below shows both that the listing asks again after it has begun and that it asks no more once
  // told to stop.
  auto stopped = list_directory(dir.path(), false, [&] { return ++asked == 2; });
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().kind(), ErrorKind::Canceled);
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
  // The last argument asks for the open folder to be kept in the result; without it, as checked
  // below, folder stays null.
  auto listing = list_directory(dir.path(), false, {}, true);
  ASSERT_TRUE(listing.has_value());
  ASSERT_NE(listing->folder, nullptr);
  EXPECT_EQ(list_directory(dir.path(), false)->folder, nullptr);
  // Refers into listing, which has to stay alive for as long as folder is used.
  const Folder& folder = *listing->folder;
  auto opened = open_regular_in(folder, "file");
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->size, 4u);
  EXPECT_EQ(open_regular_in(folder, "link").error(), SystemError(ELOOP));
  EXPECT_EQ(open_regular_in(folder, "sub").error(), SystemError(EISDIR));
  // A plain open of a pipe for reading waits for a writer, and there is none, so a blocking open
  // would hang the test here instead of failing it.
  EXPECT_EQ(open_regular_in(folder, "pipe").error(), SystemError(EINVAL));
  EXPECT_EQ(open_regular_in(folder, "gone").error(), SystemError(ENOENT));
  // By path a link is followed unless asked not to.
  EXPECT_TRUE(open_regular_for_reading(dir / "link").has_value());
  EXPECT_EQ(open_reading(nullptr, dir / "link", false).error(), SystemError(ELOOP));
  // open_reading accepts the pipe and reports its kind, where open_regular_in refuses it with
  // EINVAL.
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
  EXPECT_EQ(list_directory_in(folder, "file").error(), SystemError(ENOTDIR));
}

TEST(ListDirectory, AHeldFolderListsItsEntriesWithTheirKindsAsOftenAsAsked) {
  testing::TempFolder dir;
  ASSERT_EQ(::mkdir((dir / "held").c_str(), 0700), 0);
  testing::write_file(dir / "held/file", "four");
  ASSERT_EQ(::symlink("file", (dir / "held/link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "held/sub").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir / "held/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("held", (dir / "to-held").c_str()), 0);
  EXPECT_EQ(open_folder(dir / "to-held").error().kind(), ErrorKind::NotFolder);  // a link is not a folder
  EXPECT_EQ(open_folder(dir / "held/file").error().kind(), ErrorKind::NotFolder);
  EXPECT_EQ(open_folder(dir / "gone").error().kind(), ErrorKind::NotFound);
  ASSERT_TRUE(open_folder(dir / "to-held", true).has_value());
  auto folder = open_folder(dir / "held");
  ASSERT_TRUE(folder.has_value());
  // Reading a folder moves its position to the end, so the second round would find no entries if
  // list_folder did not start over.
  for (int round = 0; round < 2; ++round) {
    auto listing = list_folder(*folder);
    ASSERT_TRUE(listing.has_value());
    EXPECT_FALSE(listing->error.has_value());
    EXPECT_EQ(listing->folder, nullptr);
    // Keyed by name because a folder's entries come in no fixed order.
    std::map<std::string, EntryKind> kinds;
    for (const DirectoryEntry& entry : listing->entries) kinds[entry.name] = entry.kind;
    const std::map<std::string, EntryKind> expected = {{"file", EntryKind::Regular},
                                                       {"link", EntryKind::Link},
                                                       {"pipe", EntryKind::Special},
                                                       {"sub", EntryKind::Folder}};
    EXPECT_EQ(kinds, expected) << "round " << round;
  }
  // Describes the link itself, not the regular file it points to.
  auto link = entry_info(*folder, "link");
  ASSERT_TRUE(link.has_value());
  EXPECT_TRUE(link->link());
  EXPECT_EQ(entry_info(*folder, "gone").error().kind(), ErrorKind::NotFound);
  // Moved, a held folder keeps its entries reachable by name.
  Folder moved = std::move(*folder);
  EXPECT_FALSE(folder->is_open());
  EXPECT_EQ(open_regular_in(moved, "file")->size, 4u);
}

}  // namespace
}  // namespace bq::platform
