/*
 * Tests saves that leave a file with either its whole old content or its whole new one. The
 * content goes into a temporary sibling in the target's folder, which then takes the target's
 * place, and the tests follow this from outside through inodes, modes, owners, attributes and
 * leftover `.tmp` names. Failing system calls are simulated with platform::seams. Tests that need
 * another user or a process to kill start this binary again, and the child knows its part by
 * BQ_TEST_SUBJECT. Several tests change owners or switch users, which takes root.
 */
#include "documents/safe_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "documents/file_commands.h"
#include "documents/file_test_support.h"
#include "platform/errors.h"

namespace bq::documents {
namespace {

using testing::bytes_of;
using testing::read_file;
using testing::shell;
using testing::shell_quoted;
using testing::TempFolder;
using testing::temporary_files;
using testing::write_file;

// Any failure gives "(none)": a missing attribute, but also a missing file or a value over 256
// bytes. The value has no terminating NUL, so its length comes from the return value.
std::string attribute(const std::string& path, const char* name) {
  char value[256];
  ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

// A failed ASSERT returns from this helper only; the calling test goes on.
void set_attribute(const std::string& path, const char* name, std::string_view value) {
  ASSERT_EQ(::setxattr(path.c_str(), name, value.data(), value.size(), 0), 0);
}

// lstat doesn't follow links, so for a link this is the link's own inode and mode. If the call
// fails, the zeros of the initializer remain.
struct stat stat_of(const std::string& path) {
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return st;
}

class SafeWrite : public ::testing::Test {
 protected:
  // Modes of new files depend on the umask. Fixed at 022 it turns 0666 into the 0644 that tests
  // expect, whatever the runner's shell has set.
  void SetUp() override { ::umask(022); }
  // Also covers a test that left early on a failed ASSERT, so that no armed failure reaches the
  // next test.
  void TearDown() override { platform::seams::disarm_all(); }
  TempFolder dir;
};

TEST_F(SafeWrite, CreatesANewFile) {
  std::string path = dir / "new.txt";
  auto stamp = write_file_guarded(path, bytes_of("hello"), std::nullopt, std::nullopt);
  ASSERT_TRUE(stamp) << stamp.error();
  EXPECT_EQ(read_file(path), "hello");
  // The returned stamp must describe the finished file, because a caller passes it as the expected
  // stamp of its next save.
  EXPECT_EQ(*stamp, *stamp_path(path));
  EXPECT_EQ(stat_of(path).st_mode & 07777, 0644u) << "a new file gets the mode a plain create gives";
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(SafeWrite, KeepsAttributesModeOwnerAndAcl) {
  std::string path = dir / "doc.txt";
  write_file(path, "old");
  set_attribute(path, "user.comment", "kept");
  set_attribute(path, "user.brightquill.backup-of", "other.txt");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  // setfacl recalculates the mask as the union of the group's and the named users' rights: `r` for
  // the group and `rw` for daemon make `rw`, so the mode goes from 0640 to 0660.
  ASSERT_EQ(shell("setfacl -m u:daemon:rw " + shell_quoted(path)).status, 0);
  // `-c` leaves out the header, so just the entries are compared.
  std::string acl_before = shell("getfacl -cp " + shell_quoted(path)).output;
  ino_t inode_before = stat_of(path).st_ino;
  mode_t mode_before = stat_of(path).st_mode & 07777;  // the ACL's mask shows in the group bits
  ASSERT_EQ(mode_before, 0660u);

  auto stamp = write_file_guarded(path, bytes_of("new content"), stamp_path(path).value(), std::nullopt);
  ASSERT_TRUE(stamp) << stamp.error();
  EXPECT_EQ(read_file(path), "new content");
  EXPECT_NE(stat_of(path).st_ino, inode_before) << "the file was replaced, not written in place";
  EXPECT_EQ(attribute(path, "user.comment"), "kept");
  EXPECT_EQ(attribute(path, "user.brightquill.backup-of"), "(none)") << "a backup marker never survives a save";
  // A file put in place by a rename brings its own metadata, so mode, owner and ACL have to be
  // carried over to it from the old file.
  EXPECT_EQ(stat_of(path).st_mode & 07777, mode_before);
  EXPECT_EQ(stat_of(path).st_uid, 65534u);
  EXPECT_EQ(stat_of(path).st_gid, 65534u);
  EXPECT_EQ(shell("getfacl -cp " + shell_quoted(path)).output, acl_before);
  EXPECT_EQ(*stamp, *stamp_path(path));
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(SafeWrite, NoAclWhenTheTargetHasNoneThoughTheFolderHasADefault) {
  // From here on files made in this folder inherit the daemon entry. A temporary sibling does too,
  // and would bring the entry to a target that has none.
  ASSERT_EQ(shell("setfacl -d -m u:daemon:rwx " + shell_quoted(dir.path())).status, 0);
  std::string path = dir / "plain.txt";
  write_file(path, "old");
  // The target inherited the entry when it was made, so it is stripped first; the chmod then sets
  // the mode without a mask in play.
  ASSERT_EQ(shell("setfacl -b " + shell_quoted(path)).status, 0);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(write_file_guarded(path, bytes_of("new"), std::nullopt, std::nullopt));
  EXPECT_EQ(attribute(path, "system.posix_acl_access"), "(none)");
  EXPECT_EQ(stat_of(path).st_mode & 07777, 0644u);
}

TEST_F(SafeWrite, ConflictWhenTheStampChanged) {
  std::string path = dir / "doc.txt";
  write_file(path, "read by the editor");
  FileStamp seen = *stamp_path(path);
  write_file(path, "written by another program");
  EXPECT_EQ(write_file_guarded(path, bytes_of("mine"), seen, std::nullopt).error(),
            "File changed on disk. Use Save As to keep your edits.");
  EXPECT_EQ(read_file(path), "written by another program");
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(SafeWrite, ConflictWhenChangedDuringTheSaveWithoutAnExpectedStamp) {
  std::string path = dir / "doc.txt";
  write_file(path, "before");
  // The writer runs in the middle of a save, after the target was first looked at and before it is
  // replaced. Writing the target from in here plays the other program without a second thread.
  // With no expected stamp given, the save has to compare against what it found at its own start.
  ContentWriter writer = [&](ContentSink& sink) -> std::expected<void, std::string> {
    write_file(path, "another program wrote this meanwhile");
    return sink.write(bytes_of("mine"));
  };
  EXPECT_EQ(write_file_guarded(path, writer, std::nullopt, std::nullopt).error(),
            "File changed on disk. Use Save As to keep your edits.");
  EXPECT_EQ(read_file(path), "another program wrote this meanwhile");
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(SafeWrite, NewFileThatAppearsMeanwhileIsNotReplaced) {
  std::string path = dir / "new.txt";
  ContentWriter writer = [&](ContentSink& sink) -> std::expected<void, std::string> {
    write_file(path, "theirs");
    return sink.write(bytes_of("mine"));
  };
  // The target didn't exist when the save began, so the name may only be created, not replaced.
  // That is why the answer is the system's own error and not the conflict message of the test
  // above.
  EXPECT_EQ(write_file_guarded(path, writer, std::nullopt, std::nullopt).error(), "File exists (os error 17)");
  EXPECT_EQ(read_file(path), "theirs");
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(SafeWrite, RefusesWhatIsNotAWritableRegularFile) {
  write_file(dir / "target", "target content");
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  write_file(dir / "locked.txt", "locked");
  // Root could write this file in spite of its mode, so the refusal must come from looking at the
  // write bits and not from a failed open.
  ASSERT_EQ(::chmod((dir / "locked.txt").c_str(), 0444), 0);
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"link", "Select a regular file."},
      {"dangling", "Select a regular file."},
      {"folder", "Is a directory (os error 21)"},
      {"fifo", "Select a regular file."},
      {"locked.txt",
       "locked.txt is read-only. Clear its Read-only box in the file manager's Properties, or use Save As."},
  };
  for (const auto& c : cases) {
    std::string path = dir / c.name;
    auto before = stat_of(path);
    EXPECT_EQ(write_file_guarded(path, bytes_of("new"), std::nullopt, std::nullopt).error(), c.expected) << c.name;
    EXPECT_EQ(stat_of(path).st_ino, before.st_ino) << c.name;
    // st_mode holds the kind of file as well as the permissions, so a link or pipe swapped for a
    // regular file would show here too.
    EXPECT_EQ(stat_of(path).st_mode, before.st_mode) << c.name;
    EXPECT_TRUE(temporary_files(dir.path()).empty()) << c.name << ": refused before anything was written";
  }
  EXPECT_EQ(read_file(dir / "target"), "target content");
  EXPECT_EQ(read_file(dir / "locked.txt"), "locked");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere")) << "a dangling link is not followed";
  // Neither the empty path nor the root names a file that could be written.
  EXPECT_EQ(write_file_guarded("", bytes_of("x"), std::nullopt, std::nullopt).error(), "Invalid destination.");
  EXPECT_EQ(write_file_guarded("/", bytes_of("x"), std::nullopt, std::nullopt).error(), "Invalid destination.");
  // The byte FF can't occur in UTF-8, so the message shows U+FFFD in its place and stays valid
  // text.
  EXPECT_EQ(read_only_error(dir / "bad\xff.txt"),
            "bad\uFFFD.txt is read-only. Clear its Read-only box in the file manager's Properties, or use Save As.");
}

TEST_F(SafeWrite, WriterRoutineFillsTheFileInPieces) {
  std::string path = dir / "big.bin";
  write_file(path, "old");
  std::string expected;
  ContentWriter writer = [&](ContentSink& sink) -> std::expected<void, std::string> {
    // Each piece is a number, 0 to 299 times `x` and a newline, so piece 301 is `301x`. The
    // changing lengths let buffer ends fall inside pieces. A failed write is passed on at once,
    // which ends the save with that error.
    for (int i = 0; i < 5000; ++i) {
      std::string piece = std::to_string(i) + std::string(static_cast<std::size_t>(i % 300), 'x') + "\n";
      expected += piece;
      if (auto written = sink.write(bytes_of(piece)); !written) return written;
    }
    std::string large(600'000, 'L');  // larger than the sink's buffer
    expected += large;
    return sink.write(bytes_of(large));
  };
  ASSERT_TRUE(write_file_guarded(path, writer, std::nullopt, std::nullopt));
  EXPECT_EQ(read_file(path), expected);

  // This writer fails after it has already written something. Its own message must come back
  // unchanged, and `partial` must not reach the target.
  ContentWriter failing = [](ContentSink& sink) -> std::expected<void, std::string> {
    (void)sink.write(bytes_of("partial"));
    return std::unexpected(std::string("The replacement failed."));
  };
  EXPECT_EQ(write_file_guarded(path, failing, std::nullopt, std::nullopt).error(), "The replacement failed.");
  EXPECT_EQ(read_file(path), expected);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(SafeWrite, AFailureAtAnyStepLeavesTheTargetAsItWas) {
  using platform::seams::Call;
  std::string path = dir / "doc.txt";
  // Old and new content differ in letter and in length, 300,000 against 200,000 bytes, so neither
  // a mix nor a cut-off file can pass for the old one.
  std::string old_content(300'000, 'o');
  write_file(path, old_content);
  // Two attributes, so that carrying them over gives more than one call that can fail.
  set_attribute(path, "user.a", "1");
  set_attribute(path, "user.b", "2");
  ASSERT_EQ(shell("setfacl -m u:daemon:r " + shell_quoted(path)).status, 0);
  int failures_seen = 0;
  // Fails each of four system calls at its first to eighth use, with and without a backup: 64
  // saves. Where a save makes fewer such calls than `nth`, it succeeds and the old content is put
  // back for the next round.
  for (Call call : {Call::Write, Call::Sync, Call::Rename, Call::SetAttribute}) {
    for (int nth = 1; nth <= 8; ++nth) {
      for (auto backup : {std::optional<SaveBackup>(), std::optional(SaveBackup::Append)}) {
        // A backup left by an earlier round would change what the next one does, so each starts
        // without it.
        std::filesystem::remove(dir / "doc.txt.bak");
        platform::seams::fail_nth(call, nth, ENOSPC);
        auto result = write_file_guarded(path, bytes_of(std::string(200'000, 'n')), std::nullopt, backup);
        // If the save never reached the armed call, the failure is still waiting and would hit a
        // later one.
        platform::seams::disarm_all();
        if (result) {
          write_file(path, old_content);  // the armed call came after the save's last one
          continue;
        }
        ++failures_seen;
        EXPECT_NE(result.error().find("No space left on device (os error 28)"), std::string::npos) << result.error();
        EXPECT_EQ(read_file(path), old_content) << "call " << int(call) << " #" << nth;
        EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>()) << "call " << int(call) << " #" << nth;
      }
    }
  }
  // Without this count the test would pass even if no failure ever took effect, because successful
  // saves skip the checks.
  EXPECT_GE(failures_seen, 10);
}

TEST_F(SafeWrite, AnUnprivilegedUserCreatesAndReplacesFiles) {
  // Only the child takes this branch. Its role is the parent's folder, since the child's own
  // fixture has made a different one. The first save creates the file and the second replaces it
  // with a backup.
  if (auto role = testing::subject_role(); !role.empty()) {
    for (const char* content : {"first", "second"}) {
      auto saved = write_file_guarded(role + "/doc.txt", bytes_of(content), std::nullopt, SaveBackup::Append);
      if (!saved) {
        // The child's output is discarded, so a failure reaches the parent only as a nonzero exit
        // status.
        ADD_FAILURE() << saved.error();
        return;
      }
    }
    return;
  }
  // The folder belongs to the user running the tests, so it has to be opened to everyone before
  // user 65534 can create files in it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(testing::run_current_test_as_nobody(dir.path()), 0);
  EXPECT_EQ(read_file(dir / "doc.txt"), "second");
  EXPECT_EQ(stat_of(dir / "doc.txt").st_uid, 65534u);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(SafeWrite, RefusalsOfAnUnprivilegedUser) {
  if (auto role = testing::subject_role(); !role.empty()) {
    // The file itself is open to everyone, but the folder is not, so no sibling can be made there
    // and nothing can take the target's place.
    EXPECT_EQ(write_file_guarded(role + "/closed/doc.txt", bytes_of("new"), std::nullopt, std::nullopt).error(),
              "Permission denied (os error 13)");
    EXPECT_EQ(write_file_guarded(role + "/open/doc.txt", bytes_of("new"), std::nullopt, SaveBackup::Append).error(),
              "Permission denied (os error 13)");
    return;
  }
  // Lets the child pass through this folder to the two inside it, but not write here.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  for (const char* folder : {"closed", "open"}) {
    ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
    write_file(dir / folder + std::string("/doc.txt"), "old");
    ASSERT_EQ(::chmod((dir / folder + std::string("/doc.txt")).c_str(), 0666), 0);
  }
  // "open" lets the user write the folder, but the file itself cannot be read.
  ASSERT_EQ(::chmod((dir / "open").c_str(), 0777), 0);
  // With 0222 the child may write the file but not read it, and the save it tries asks for a
  // backup of the old content.
  ASSERT_EQ(::chmod((dir / "open/doc.txt").c_str(), 0222), 0);
  ASSERT_EQ(testing::run_current_test_as_nobody(dir.path()), 0);
  EXPECT_EQ(read_file(dir / "closed/doc.txt"), "old");
  EXPECT_EQ(read_file(dir / "open/doc.txt"), "old");
  EXPECT_TRUE(temporary_files(dir / "closed").empty());
  EXPECT_TRUE(temporary_files(dir / "open").empty());
}

// Read-only was the owner's write bit alone: run as another user, a save
// replaced root's 0644 file in an open folder, and the file changed owner.
TEST_F(SafeWrite, AFileThisUserMayNotWriteIsReadOnlyForTheTabTheSaveAndTheFolderCopy) {
  // The advice depends on the owner: whoever owns a file can clear its read-only box, but for a
  // file of root's that is no help, so the second message speaks of permission.
  const std::string box =
      "mine-locked.txt is read-only. Clear its Read-only box in the file manager's Properties, or use Save As.";
  const std::string others = "You don't have permission to change roots.txt. Use Save As to save a copy elsewhere.";
  if (auto role = testing::subject_role(); !role.empty()) {
    struct Case {
      const char* name;
      std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"roots.txt", others},
        {"mine-locked.txt", box},
        {"shared.txt", std::nullopt},  // root's, but anyone may write it
    };
    for (const auto& c : cases) {
      const std::string path = role + "/" + c.name;
      // Three places must agree for each file: the direct check, the `readOnly` flag of an opened
      // tab, and the save itself.
      EXPECT_EQ(file_read_only(path), c.refusal.has_value()) << c.name;
      auto opened =
          testing::call_command(R"({"command":"open_file","args":{"path":)" + bridge::Json(path).dump() + "}}");
      EXPECT_EQ((*opened)["readOnly"], c.refusal.has_value()) << c.name;
      if (c.refusal) {
        EXPECT_EQ(write_file_guarded(path, bytes_of("new"), std::nullopt, std::nullopt).error(), *c.refusal) << c.name;
      }
    }
    // Copying a folder's file over root's.
    auto source = testing::call_command(R"({"command":"file_stamp","args":{"path":)" +
                                        bridge::Json(role + "/L/roots.txt").dump() + "}}");
    auto target = testing::call_command(R"({"command":"file_stamp","args":{"path":)" +
                                        bridge::Json(role + "/R/roots.txt").dump() + "}}");
    bridge::Json item = {
        {"relative", "roots.txt"}, {"rightward", true}, {"sourceStamp", *source}, {"destinationStamp", *target}};
    bridge::Json args = {{"left", role + "/L"}, {"right", role + "/R"}, {"items", bridge::Json::array({item})}};
    auto copied = testing::call_command(R"({"command":"copy_folder_files","args":)" + args.dump() + "}");
    // The command as a whole succeeds, and the refusal is reported in the item's `issue`, so one
    // refused file need not fail a whole copy.
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ((*copied)[0]["issue"], others);
    return;
  }
  // In a folder open to everyone, a rename over `roots.txt` would succeed whatever that file's
  // mode. Only a check on the file itself can stop the save, and that is what this set-up puts to
  // the test.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  write_file(dir / "roots.txt", "root's");
  ASSERT_EQ(::chmod((dir / "roots.txt").c_str(), 0644), 0);
  write_file(dir / "mine-locked.txt", "mine");
  ASSERT_EQ(::chmod((dir / "mine-locked.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chown((dir / "mine-locked.txt").c_str(), 65534, 65534), 0);
  write_file(dir / "shared.txt", "shared");
  ASSERT_EQ(::chmod((dir / "shared.txt").c_str(), 0666), 0);
  ASSERT_EQ(::mkdir((dir / "L").c_str(), 0755), 0);
  write_file(dir / "L/roots.txt", "copied");
  ASSERT_EQ(::mkdir((dir / "R").c_str(), 0777), 0);
  // mkdir's mode is reduced by the umask to 0755, so the folder needs this chmod to be open to the
  // child.
  ASSERT_EQ(::chmod((dir / "R").c_str(), 0777), 0);
  write_file(dir / "R/roots.txt", "root's");
  auto before = stat_of(dir / "roots.txt");

  ASSERT_EQ(testing::run_current_test_as_nobody(dir.path()), 0);
  EXPECT_EQ(read_file(dir / "roots.txt"), "root's");
  // The same inode and owner show that the file was not swapped for another, which equal content
  // alone would not prove.
  EXPECT_EQ(stat_of(dir / "roots.txt").st_ino, before.st_ino);
  EXPECT_EQ(stat_of(dir / "roots.txt").st_uid, 0u);
  EXPECT_EQ(read_file(dir / "R/roots.txt"), "root's");
  EXPECT_EQ(read_file(dir / "mine-locked.txt"), "mine");
  EXPECT_TRUE(temporary_files(dir.path()).empty());
  EXPECT_TRUE(temporary_files(dir / "R").empty());
}

TEST_F(SafeWrite, RecreateAVanishedFile) {
  std::string path = dir / "gone.txt";
  auto stamp = recreate_file(path, bytes_of("back again"), std::nullopt);
  ASSERT_TRUE(stamp) << stamp.error();
  EXPECT_EQ(read_file(path), "back again");
  // recreate_file only fills a free name. Once the file is back, or a folder has taken the name,
  // the answer is the conflict message and what is there stays.
  EXPECT_EQ(recreate_file(path, bytes_of("x"), std::nullopt).error(),
            "File changed on disk. Use Save As to keep your edits.");
  ASSERT_EQ(::mkdir((dir / "now-a-folder").c_str(), 0755), 0);
  EXPECT_EQ(recreate_file(dir / "now-a-folder", bytes_of("x"), std::nullopt).error(),
            "File changed on disk. Use Save As to keep your edits.");
  EXPECT_EQ(read_file(path), "back again");
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(SafeWrite, TemporaryNames) {
  std::regex form("\\.tmp[A-Za-z0-9]{6}");
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    auto sibling = TemporarySibling::create(dir.path());
    ASSERT_TRUE(sibling) << sibling.error();
    std::string name = std::filesystem::path(sibling->path()).filename().string();
    EXPECT_TRUE(std::regex_match(name, form)) << name;
    // While content is being written, no other user may read it; the final mode is a later step of
    // the save.
    EXPECT_EQ(stat_of(sibling->path()).st_mode & 07777, 0600u);
    names.insert(name);
  }
  // Each sibling is removed at the end of its round, so its name is free again. That 50 names
  // still differ is the namer's doing and not forced by names already taken.
  EXPECT_EQ(names.size(), 50u);
  EXPECT_TRUE(temporary_files(dir.path()).empty()) << "siblings are removed when dropped";
}

// A child saves one of two contents over the target again and again until it
// is killed; after every kill the target holds one of them whole, and no
// temporary sibling survives the next save into the folder. With unnamed
// siblings a kill leaves nothing (but in the instant between a link and its
// rename); named ones are removed by that next save.
void save_until_killed(bool named_siblings) {
  const std::string first(6 * 1024 * 1024, 'A');
  // The contents differ in letter and in length, so a mix of both or a cut-off file equals
  // neither.
  std::string second(5 * 1024 * 1024 + 17, 'B');
  // The child's part: the role is the path of the target. The loop has no end of its own; the
  // child leaves it by the parent's kill, or with status 3 when a save fails.
  if (auto role = testing::subject_role(); !role.empty()) {
    for (int i = 0;; ++i) {
      // Makes the save's first try at an unnamed sibling fail as on a file system that doesn't
      // support them, so that it uses a named one. This is armed again before every save.
      if (named_siblings) platform::seams::fail_nth(platform::seams::Call::CreateUnnamed, 1, EOPNOTSUPP);
      // The parent has already written `first`, so the child starts with `second` and its very
      // first save changes the target.
      const std::string& content = i % 2 == 0 ? second : first;
      auto saved = write_file_guarded(role, bytes_of(content), std::nullopt, std::nullopt);
      if (!saved) std::_Exit(3);
    }
  }
  TempFolder dir;
  std::string path = dir / "large.bin";
  write_file(path, first);
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + testing::current_test_filter();
  // A fixed seed gives the same series of delays in every run, though not the same moments within
  // a save.
  std::mt19937 random(12345);
  int strays = 0, changed = 0;
  for (int round = 0; round < 20; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The forked process becomes a fresh copy of this binary that runs the current test alone. The
    // variable must be set before execl, as it is what sends the copy into the loop above.
    if (child == 0) {
      ::setenv("BQ_TEST_SUBJECT", path.c_str(), 1);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(exe.c_str(), exe.c_str(), filter.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl failed. The parent then sees an exit in place of a signal and
      // stops the test.
      std::_Exit(127);
    }
    // Waits 120 to 419 ms, so the kills fall at different points of the child's saves.
    std::this_thread::sleep_for(std::chrono::milliseconds(120 + random() % 300));
    ::kill(child, SIGKILL);
    // The child must be waited for before the folder is read: only then has it surely stopped
    // writing and let go of its locks.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended on its own, status " << status;
    std::string now = read_file(path);
    EXPECT_TRUE(now == first || now == second) << "round " << round << ": " << now.size() << " bytes";
    // Counts the rounds that ended with `second`; it is recorded for information and not checked.
    changed += now == second;
    for (const auto& stray : temporary_files(dir.path())) {
      EXPECT_TRUE(is_temporary_sibling_name(stray)) << stray;
      ++strays;
    }
    // This save into the same folder has to clear away whatever the killed child left, which the
    // next check confirms.
    ASSERT_TRUE(write_file_guarded(dir / "next.txt", bytes_of("next"), std::nullopt, std::nullopt));
    EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>()) << "round " << round;
  }
  ::testing::Test::RecordProperty("killed_mid_save", strays);
  ::testing::Test::RecordProperty("rounds_ending_with_second_content", changed);
  // Guards against a pass without meaning: in at least one of the 20 rounds a kill must have left
  // a named sibling to clean up.
  if (named_siblings) {
    EXPECT_GT(strays, 0) << "the kills never came while a named sibling existed";
  }
}

TEST(SafeWriteCrash, KilledAtRandomMomentsLeavesOldOrNewContent) { save_until_killed(false); }

TEST(SafeWriteCrash, KilledWithNamedSiblingsLeavesNoneAfterTheNextSave) { save_until_killed(true); }

// While a save writes, a sibling without a name shows nothing in the folder;
// a named one is locked, so no other save takes it for a killed one's.
TEST_F(SafeWrite, WhileWritingTheSiblingIsUnnamedOrLocked) {
  for (bool named : {false, true}) {
    std::string path = dir / "doc.txt";
    write_file(path, "old");
    std::vector<std::string> seen;
    bool locked = false;
    ContentWriter writer = [&](ContentSink& sink) -> std::expected<void, std::string> {
      // Looks at the folder from inside the running save. An unnamed sibling leaves the list
      // empty, a named one gives exactly one entry.
      seen = temporary_files(dir.path());
      if (seen.size() == 1) {
        int fd = ::open((dir / seen[0]).c_str(), O_RDONLY | O_CLOEXEC);
        // A flock lock belongs to one open of the file, so this second open conflicts with the
        // save's lock even within the same process. LOCK_NB makes the call fail with EWOULDBLOCK;
        // without it the test would wait for a lock that the save holds until this writer returns.
        locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0) ::close(fd);
        // Another save into the folder meanwhile keeps it.
        EXPECT_TRUE(write_file_guarded(dir / "other.txt", bytes_of("x"), std::nullopt, std::nullopt));
      }
      return sink.write(bytes_of("new"));
    };
    if (named) platform::seams::fail_nth(platform::seams::Call::CreateUnnamed, 1, EOPNOTSUPP);
    ASSERT_TRUE(write_file_guarded(path, writer, std::nullopt, std::nullopt));
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(seen.size(), named ? 1u : 0u) << "named " << named;
    EXPECT_EQ(locked, named);
    EXPECT_TRUE(temporary_files(dir.path()).empty());
  }
}

// What a killed save left is removed by the next save into its folder, unless
// it is another user's, still held open and locked, not a regular file, or
// named the way the namer never names.
TEST_F(SafeWrite, TheNextSaveRemovesWhatAKilledSaveLeft) {
  auto left_behind = [&] {
    auto sibling = TemporarySibling::create(dir.path());
    EXPECT_TRUE(sibling) << sibling.error();
    sibling->keep();  // as if the process ended here: the name stays, the lock goes
    return std::filesystem::path(sibling->path()).filename().string();
  };
  std::string stale = left_behind();
  std::string others = left_behind();
  // Given to another user, this one must stay even though nobody holds its lock.
  ASSERT_EQ(::chown((dir / others).c_str(), 65534, 65534), 0);
  // `live` stays in scope to the end of the test, so its file is open and locked while the save
  // below cleans up.
  auto live = TemporarySibling::create(dir.path());
  ASSERT_TRUE(live);
  std::string live_name = std::filesystem::path(live->path()).filename().string();
  // A name of the same form that the namer would not give.
  std::string foreign = stale;
  // Index 9 is the last character of `.tmp` plus six. Not every ending makes a name the namer
  // would give, so trying up to ten letters finds one it would not.
  for (char c : std::string("ABCDEFGHIJ")) {
    foreign[9] = c;
    if (!is_temporary_sibling_name(foreign)) break;
  }
  ASSERT_FALSE(is_temporary_sibling_name(foreign));
  write_file(dir / foreign, "another program's");
  std::string link = left_behind();
  std::filesystem::remove(dir / link);
  // The name is one the namer gave, but it is now a link to the file that the save below writes.
  // Clean-up must leave it alone, as it is not a regular file.
  std::filesystem::create_symlink(dir / "next.txt", dir / link);

  EXPECT_TRUE(is_temporary_sibling_name(stale));
  ASSERT_TRUE(write_file_guarded(dir / "next.txt", bytes_of("next"), std::nullopt, std::nullopt));
  std::set<std::string> now;
  for (const auto& name : temporary_files(dir.path())) now.insert(name);
  // Of the five names just `stale` is gone: it belonged to this user, was unlocked, was a regular
  // file and had a name of the namer's.
  EXPECT_EQ(now, (std::set<std::string>{others, live_name, foreign, link}));
  EXPECT_EQ(read_file(dir / foreign), "another program's");
}

}  // namespace
}  // namespace bq::documents
