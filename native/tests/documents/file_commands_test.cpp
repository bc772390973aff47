/*
 * Checks renaming, listing and describing files against real files on disk, and the turning of
 * line breaks into line feeds on plain strings. The file tests build what they need in a temporary
 * folder, then call the command functions directly or send JSON text through call_command. A
 * rename needs the stamp of the file as it stands, so its tests take one just before the call or
 * carry on the one that the last rename answered.
 */
#include "documents/file_commands.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "documents/file_test_support.h"
#include "documents/line_breaks.h"
#include "platform/directory.h"

namespace bq::documents {
namespace {

using testing::call_command;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::string json_text(const std::string& text) { return bridge::Json(text).dump(); }

// A folder of its own inside a test's temporary folder.
struct Folder {
  explicit Folder(std::string at) : path(std::move(at)) { std::filesystem::create_directory(path); }
  std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
  std::string path;
};

class Rename : public ::testing::Test {
 protected:
  TempFolder dir;
  // Members are initialised in the order they are declared, so dir has to stay above path, which
  // is built from it.
  std::string path = dir / "a.txt";
  void SetUp() override { write_file(path, "alpha"); }
};

TEST_F(Rename, NameRules) {
  const std::string without_directory = "Enter a file name without a directory.";
  struct Case {
    std::string name;
    std::optional<std::string> refusal;
  };
  // A device name is judged by the part before the first dot, so con.log is refused, while
  // com10.txt passes because two digits follow com. The explicit length 8 keeps the zero byte
  // inside the name; without it the string would end at "nul".
  const Case cases[] = {
      {"", without_directory},
      {"   ", without_directory},
      {"\xE2\x80\x83\t", without_directory},  // em space and tab: white space only
      {"b.txt.", without_directory},
      {"b.txt ", without_directory},
      {"x/y.txt", without_directory},
      {"x\\y.txt", without_directory},
      {"c:d.txt", without_directory},
      {"what?.txt", without_directory},
      {"star*.txt", without_directory},
      {"<a>.txt", without_directory},
      {"pipe|.txt", without_directory},
      {"say \"hi\".txt", without_directory},
      {std::string("nul\0byte", 8), without_directory},
      {"con.log", "Windows keeps the name con.log for a device. Choose another name."},
      {"LPT\xC2\xB9", "Windows keeps the name LPT\xC2\xB9 for a device. Choose another name."},
      {" leading space.txt", std::nullopt},
      {"tab\there.txt", std::nullopt},
      {".hidden", std::nullopt},
      {"com10.txt", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(check_new_name(c.name), c.refusal) << "name: " << c.name;

  // A refused name moves nothing.
  EXPECT_EQ(rename_file(path, "b.txt.", *stamp_path(path)).error(), without_directory);
  EXPECT_EQ(read_file(path), "alpha");
}

TEST_F(Rename, MovesTheFileAndOpensItAgain) {
  auto renamed = rename_file(path, "b.txt", *stamp_path(path));
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed->path, dir / "b.txt");
  EXPECT_EQ(renamed->text, "alpha");
  // The stamp must be that of the file under its new name, since a rename can move the change time
  // that is part of it. The next rename passes this stamp on.
  EXPECT_EQ(renamed->stamp, *stamp_path(dir / "b.txt"));
  EXPECT_FALSE(std::filesystem::exists(path));

  // A change of letter case is a change.
  auto upper = rename_file(dir / "b.txt", "B.txt", renamed->stamp);
  ASSERT_TRUE(upper) << upper.error();
  EXPECT_EQ(upper->path, dir / "B.txt");
  EXPECT_FALSE(std::filesystem::exists(dir / "b.txt"));

  // The same name moves nothing and answers the file opened again.
  auto same = rename_file(dir / "B.txt", "B.txt", upper->stamp);
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->path, dir / "B.txt");
  EXPECT_EQ(same->stamp, upper->stamp);
}

TEST_F(Rename, RefusesAChangedFileAndAnExistingTarget) {
  // This stamp belongs to the five bytes of "alpha". Writing the seven of "changed" alters the
  // size too, so the stamp is out of date even if the clock has not ticked in between.
  FileStamp old = *stamp_path(path);
  write_file(path, "changed");
  EXPECT_EQ(rename_file(path, "b.txt", old).error(), "File changed on disk. Reload it before renaming.");
  EXPECT_FALSE(std::filesystem::exists(dir / "b.txt"));

  write_file(dir / "b.txt", "beta");
  EXPECT_EQ(rename_file(path, "b.txt", *stamp_path(path)).error(), "File exists (os error 17)");
  EXPECT_EQ(read_file(path), "changed");
  EXPECT_EQ(read_file(dir / "b.txt"), "beta");

  EXPECT_EQ(rename_file(dir / "missing.txt", "c.txt", old).error(), "No such file or directory (os error 2)");
}

TEST_F(Rename, AFileThatCannotBeOpenedAgainStillMoves) {
  // A FIFO passes the stamp but not the open of a regular file.
  std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto renamed = rename_file(fifo, "renamed", *stamp_path(fifo));
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed->path, dir / "renamed");
  // By now the move has happened, so the answer is a success with no text or hash. An error would
  // leave the caller holding a path that no longer exists.
  EXPECT_EQ(renamed->size, 0u);
  EXPECT_EQ(renamed->text, std::nullopt);
  EXPECT_EQ(renamed->content_hash, std::nullopt);
  EXPECT_FALSE(renamed->read_only);
  EXPECT_EQ(renamed->stamp, *stamp_path(dir / "renamed"));
}

TEST(ListDir, FoldersFirstThenByLowerCasedNameWithoutLinks) {
  TempFolder temp;
  Folder dir{temp / "listing"};
  std::filesystem::create_directory(dir / "b");
  std::filesystem::create_directory(dir / "A");
  write_file(dir / "c.txt", "");
  write_file(dir / "B.txt", "");
  write_file(dir / "\xC3\x89t\xC3\xA9.txt", "");  // "Été.txt" sorts by "été.txt", after the ASCII names
  // A hex escape takes in as many hex digits as follow, so an "a" right after \xA9 would become
  // part of it. Splitting the literal ends the escape.
  write_file(dir /
                 "\xC3\xA9"
                 "a.txt",
             "");
  std::filesystem::create_directory_symlink(dir / "A", dir / "link-to-folder");
  std::filesystem::create_symlink(dir / "c.txt", dir / "link-to-file");
  write_file(dir / "bad\xFF.txt", "");

  auto listed = call_command(R"({"command":"list_dir","args":{"path":)" + json_text(dir.path + "/") + "}}");
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> names;
  for (const auto& entry : *listed) names.push_back(entry["name"]);
  // Nine entries were made and six come back. Lower-casing decides the last two: both then begin
  // with é, and a sorts before t. By raw bytes É (C3 89) would come before é (C3 A9) and swap
  // them.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "B.txt", "c.txt",
                                             "\xC3\xA9"
                                             "a.txt",
                                             "\xC3\x89t\xC3\xA9.txt"}));
  EXPECT_EQ((*listed)[0].dump(), R"({"name":"A","path":)" + json_text(dir / "A") + R"(,"directory":true})");
  EXPECT_EQ((*listed)[2]["directory"], false);

  EXPECT_EQ(list_dir(dir / "missing").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(list_dir(dir / "c.txt").error(), "Not a directory (os error 20)");
}

TEST(ListDir, EqualKeysKeepTheFoldersOrder) {
  TempFolder temp;
  Folder dir{temp / "listing"};
  write_file(dir / "x.txt", "");
  write_file(dir / "X.txt", "");
  // Both names lower-case to x.txt, and the system promises no order for a folder's entries. The
  // test therefore compares with the raw listing, whose order a stable sort keeps for equal keys.
  auto raw = platform::folder_names(dir.path);
  auto listed = list_dir(dir.path);
  ASSERT_TRUE(raw && listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].name, (*raw)[0]);
  EXPECT_EQ((*listed)[1].name, (*raw)[1]);
}

TEST(FileDetails, TimesSizesAndFlags) {
  TempFolder dir;
  std::string path = dir / "f.txt";
  write_file(path, "12345");
  // utimes takes the access time first and the write time second. The microseconds count forward
  // from the second, so -86400 s and 500000 µs make -86399.5.
  struct timeval times[2] = {{-86400, 500000}, {-86400, 500000}};  // 1969-12-31 00:00:00.5
  ASSERT_EQ(::utimes(path.c_str(), times), 0);

  auto details = file_tab_details(path);
  ASSERT_TRUE(details) << details.error();
  EXPECT_EQ(details->size, 5u);
  EXPECT_DOUBLE_EQ(details->modified, -86399.5);
  EXPECT_GT(details->created, 1.7e9);  // its birth, not the time set afterwards
  EXPECT_EQ(file_tab_details(dir / "missing").error(), "No such file or directory (os error 2)");

  auto modified = call_command(R"({"command":"file_modified_times","args":{"paths":[)" + json_text(dir / "missing") +
                               "," + json_text(path) + "]}}");
  ASSERT_TRUE(modified) << modified.error();
  // A missing file gives null in its own place, so the answers still line up with the paths asked
  // for.
  EXPECT_EQ(modified->dump(), "[null,-86399.5]");

  EXPECT_EQ(file_read_only(path), false);
  ::chmod(path.c_str(), 0444);
  EXPECT_EQ(file_read_only(path), true);
  EXPECT_EQ(file_read_only(dir / "missing").error(), "No such file or directory (os error 2)");
}

TEST(FileDetails, PathIsFolder) {
  TempFolder dir;
  write_file(dir / "file", "");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_directory_symlink(dir / "folder", dir / "link");
  EXPECT_TRUE(path_is_folder(dir / "folder"));
  EXPECT_TRUE(path_is_folder(dir / "link"));
  EXPECT_FALSE(path_is_folder(dir / "file"));
  EXPECT_FALSE(path_is_folder(dir / "missing"));
  EXPECT_FALSE(path_is_folder(dir / "file/below"));
  auto answer = call_command(R"({"command":"path_is_folder","args":{"path":)" + json_text(dir / "folder") + "}}");
  EXPECT_EQ(answer, bridge::Json(true));
}

TEST(FileDetails, PathIsFolderIsFalseWhereTheUserMayNotLook) {
  // The test runs twice. The first run has no role, builds the folder and starts the test again as
  // another user; the second finds the path in role, checks it and returns before any set-up.
  if (std::string role = testing::subject_role(); !role.empty()) {
    EXPECT_EQ(platform::path_info(role).error().kind(), platform::ErrorKind::AccessDenied);
    EXPECT_FALSE(path_is_folder(role));
    return;
  }
  TempFolder dir;
  ::chmod(dir.path().c_str(), 0755);
  // The temporary folder is open to others with 0755 while locked gets 0700, so the second user is
  // stopped at locked and nowhere sooner.
  std::filesystem::create_directories(dir / "locked/sub");
  ::chmod((dir / "locked").c_str(), 0700);
  ASSERT_TRUE(path_is_folder(dir / "locked/sub"));
  EXPECT_EQ(testing::run_current_test_as_nobody(dir / "locked/sub"), 0);
}

TEST(LineBreaks, CarriageReturnsBecomeLineFeeds) {
  EXPECT_EQ(normalize_line_breaks("a\r\nb\rc\nd"), "a\nb\nc\nd");
  EXPECT_EQ(normalize_line_breaks("\r\r\n\n\r"), "\n\n\n\n");
  EXPECT_EQ(normalize_line_breaks(""), "");

  // With 1005 characters the string is too long for the buffer inside a std::string object, so its
  // text lives on the heap and a move can hand over the same address.
  std::string plain(1000, 'x');
  plain += "\nlast";
  const char* storage = plain.data();
  std::string same = normalize_line_breaks(std::move(plain));
  EXPECT_EQ(same.data(), storage);  // moved through, not copied
}

}  // namespace
}  // namespace bq::documents
