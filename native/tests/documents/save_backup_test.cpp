/*
 * Checks the copy of the old content that a guarded save leaves beside the file: which name it
 * gets, when a file already at that name may be overwritten, and what makes the save fail. Most
 * tests write a file, save over it through write_file_guarded with a backup mode, and then read
 * the backup's content and marker. The marker holds the name of the file the backup was made from,
 * and a later save compares it to tell its own earlier backup from another file's.
 */
#include "documents/save_backup.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include "documents/file_test_support.h"
#include "documents/safe_write.h"

namespace bq::documents {
namespace {

using testing::bytes_of;
using testing::read_file;
using testing::TempFolder;
using testing::temporary_files;
using testing::write_file;

// An absent marker becomes the text "(none)", so one string comparison covers both the marked and
// the unmarked case.
std::string marker(const std::string& path) { return read_backup_marker(path).value_or("(none)"); }

std::expected<FileStamp, std::string> save(const std::string& path, std::string_view content, SaveBackup mode) {
  return write_file_guarded(path, bytes_of(content), std::nullopt, mode);
}

TEST(BackupPaths, Names) {
  struct Case {
    SaveBackup mode;
    std::string target;
    std::string expected;
  };
  // Append adds .bak to the whole name, while Replace swaps the last extension, so a.tar.gz
  // becomes a.tar.bak. Replace falls back to adding when there is no extension to swap, as in
  // Makefile or .gitignore, and when the extension is already bak in either letter case.
  const Case cases[] = {
      {SaveBackup::Append, "/d/report.txt", "/d/report.txt.bak"},
      {SaveBackup::Replace, "/d/report.txt", "/d/report.bak"},
      {SaveBackup::Replace, "/d/notes.BAK", "/d/notes.BAK.bak"},
      {SaveBackup::Replace, "/d/Makefile", "/d/Makefile.bak"},
      {SaveBackup::Replace, "/d/.gitignore", "/d/.gitignore.bak"},
      {SaveBackup::Replace, "/d/a.tar.gz", "/d/a.tar.bak"},
      {SaveBackup::Replace, "/d/name.", "/d/name.bak"},
      {SaveBackup::Replace, "relative.md", "relative.bak"},
  };
  for (const auto& c : cases) EXPECT_EQ(backup_path_for(c.mode, c.target), c.expected) << c.target;
  // A target that ends in a slash has no file name to build on, so the result is an error instead
  // of a path.
  EXPECT_EQ(backup_path_for(SaveBackup::Append, "/d/").error(), "Invalid backup destination.");
  EXPECT_EQ(save_backup_error("x"), "Could not create the save backup: x");
}

class SaveBackups : public ::testing::Test {
 protected:
  TempFolder dir;
};

TEST_F(SaveBackups, AppendModeMarksAndThenOverwritesItsBackup) {
  std::string path = dir / "a.txt";
  write_file(path, "first");
  ASSERT_TRUE(save(path, "second", SaveBackup::Append));
  EXPECT_EQ(read_file(dir / "a.txt.bak"), "first");
  EXPECT_EQ(marker(dir / "a.txt.bak"), "a.txt");
  // The backup from the first save is marked a.txt, so this save may reuse its name. One
  // generation is kept: "first" is gone afterwards.
  ASSERT_TRUE(save(path, "third", SaveBackup::Append));
  EXPECT_EQ(read_file(dir / "a.txt.bak"), "second");
  EXPECT_EQ(read_file(path), "third");
  // The marker belongs on the backup alone. On the saved file it would make that file look like a
  // backup.
  EXPECT_EQ(marker(path), "(none)");
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(SaveBackups, ReplaceModeForTwoFilesOfOneStem) {
  write_file(dir / "a.txt", "text");
  write_file(dir / "a.csv", "csv");
  ASSERT_TRUE(save(dir / "a.txt", "text 2", SaveBackup::Replace));
  // Replace mode gives a.bak for this file too, but that backup is marked a.txt, so the save falls
  // back to the Append name a.csv.bak.
  ASSERT_TRUE(save(dir / "a.csv", "csv 2", SaveBackup::Replace));
  EXPECT_EQ(read_file(dir / "a.bak"), "text");
  EXPECT_EQ(marker(dir / "a.bak"), "a.txt");
  EXPECT_EQ(read_file(dir / "a.csv.bak"), "csv");
  EXPECT_EQ(marker(dir / "a.csv.bak"), "a.csv");
  ASSERT_TRUE(save(dir / "a.txt", "text 3", SaveBackup::Replace));
  EXPECT_EQ(read_file(dir / "a.bak"), "text 2") << "its own earlier backup is overwritten";
}

TEST_F(SaveBackups, AFileWhoseExtensionIsBak) {
  write_file(dir / "a.bak", "bak file");
  // Swapping the extension would name the file being saved, so .bak is added instead.
  ASSERT_TRUE(save(dir / "a.bak", "edited", SaveBackup::Replace));
  EXPECT_EQ(read_file(dir / "a.bak.bak"), "bak file");
  EXPECT_EQ(marker(dir / "a.bak.bak"), "a.bak");
}

TEST_F(SaveBackups, AnUnmarkedFileAtTheReplaceNameIsNeverOverwritten) {
  write_file(dir / "a.txt", "text");
  write_file(dir / "a.bak", "somebody's own file");
  ASSERT_TRUE(save(dir / "a.txt", "text 2", SaveBackup::Replace));
  // Without a marker a.bak may be the user's own work, so the backup moves to the Append name.
  EXPECT_EQ(read_file(dir / "a.bak"), "somebody's own file");
  EXPECT_EQ(read_file(dir / "a.txt.bak"), "text");
}

TEST_F(SaveBackups, AnUnmarkedFileAtTheAppendNameIsOverwritten) {
  write_file(dir / "a.txt", "text");
  write_file(dir / "a.txt.bak", "unmarked");
  ASSERT_TRUE(save(dir / "a.txt", "text 2", SaveBackup::Append));
  // The Append name is treated differently from the Replace name: an unmarked file there gives way
  // to the backup.
  EXPECT_EQ(read_file(dir / "a.txt.bak"), "text");
  EXPECT_EQ(marker(dir / "a.txt.bak"), "a.txt");
}

TEST_F(SaveBackups, TheBackupOfAnotherFileGoesToBakBak) {
  write_file(dir / "a.txt.md", "markdown");
  ASSERT_TRUE(save(dir / "a.txt.md", "markdown 2", SaveBackup::Replace));
  // The rest of the test depends on this collision: Replace mode for a.txt.md yields the very name
  // that Append mode yields for a.txt.
  ASSERT_EQ(marker(dir / "a.txt.bak"), "a.txt.md");
  write_file(dir / "a.txt", "text");
  ASSERT_TRUE(save(dir / "a.txt", "text 2", SaveBackup::Append));
  EXPECT_EQ(read_file(dir / "a.txt.bak"), "markdown");
  EXPECT_EQ(read_file(dir / "a.txt.bak.bak"), "text");
  EXPECT_EQ(marker(dir / "a.txt.bak.bak"), "a.txt");
}

TEST_F(SaveBackups, CarriesAttributesAndAclButNoMarkerOfItsOwn) {
  std::string path = dir / "doc.txt";
  write_file(path, "v1");
  ASSERT_EQ(::setxattr(path.c_str(), "user.note", "n", 1, 0), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // The ACL entry is set after the chmod because a chmod on a file with an ACL rewrites the ACL's
  // mask.
  ASSERT_EQ(testing::shell("setfacl -m u:daemon:r " + testing::shell_quoted(path)).status, 0);
  ASSERT_TRUE(save(path, "v2", SaveBackup::Append));
  char value[8];
  // getxattr returns the length of the value, which is 1 for "n".
  EXPECT_EQ(::getxattr((dir / "doc.txt.bak").c_str(), "user.note", value, sizeof value), 1);
  // The -c option drops the header, which names the file and would differ between the two.
  EXPECT_EQ(testing::shell("getfacl -cp " + testing::shell_quoted(dir / "doc.txt.bak")).output,
            testing::shell("getfacl -cp " + testing::shell_quoted(path)).output);
  // Saving the backup itself gives a file without the marker.
  ASSERT_TRUE(write_file_guarded(dir / "doc.txt.bak", bytes_of("edited backup"), std::nullopt, std::nullopt));
  EXPECT_EQ(marker(dir / "doc.txt.bak"), "(none)");
}

TEST_F(SaveBackups, NoBackupOfANewFile) {
  ASSERT_TRUE(save(dir / "new.txt", "content", SaveBackup::Append));
  EXPECT_FALSE(std::filesystem::exists(dir / "new.txt.bak"));
  // A missing source counts as success with nothing made, not as an error, since there is no old
  // content to keep.
  EXPECT_EQ(make_save_backup(dir / "missing.txt", dir.path(), SaveBackup::Append, std::nullopt), std::nullopt);
}

TEST_F(SaveBackups, Failures) {
  std::string path = dir / "doc.txt";
  write_file(path, "old");
  EXPECT_EQ(make_save_backup(path, dir.path(), SaveBackup::Append, FileStamp("0:stale")).error(),
            "File changed on disk. Use Save As to keep your edits.");

  // The file changes after the save looked at it and before the backup copies it.
  ContentWriter writer = [&](ContentSink& sink) -> std::expected<void, std::string> {
    // The writer runs in the middle of the save, so this write plays the other program that
    // changes the file at that moment.
    write_file(path, "grown by another program");
    return sink.write(bytes_of("new"));
  };
  EXPECT_EQ(write_file_guarded(path, writer, std::nullopt, SaveBackup::Append).error(),
            "Could not create the save backup: File changed on disk. Use Save As to keep your edits.");
  // The newer text on disk wins: the failed backup stops the save before "new" can replace it.
  EXPECT_EQ(read_file(path), "grown by another program");

  // The backup cannot take its place: the save does not happen.
  std::filesystem::create_directories(dir / "doc.txt.bak/inside");
  // A folder that is not empty now occupies the backup name. Error 21 is EISDIR on Linux.
  EXPECT_EQ(save(path, "new", SaveBackup::Append).error(),
            "Could not create the save backup: Is a directory (os error 21)");
  EXPECT_EQ(read_file(path), "grown by another program");
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

}  // namespace
}  // namespace bq::documents
