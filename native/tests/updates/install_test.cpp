/*
 * Runs the installer against real files in a temporary folder and checks what is left on disk,
 * what the user is told and what gets started. A test writes a download, puts a ReadyUpdate in the
 * shared slot, optionally arms a failing system call, and then calls the installer through the
 * Install fixture. The programs are small shell scripts that write down their arguments, so a
 * restart shows up as an ".args" file. The last test covers the other half of a restart, where the
 * new process waits for the old one to end.
 */
#include "updates/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/file_system.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"
#include "updates/after_update.h"
#include "updates/support/update_fixture.h"

namespace bq::updates {
namespace {

using testing::RecordingHost;
namespace seams = platform::seams;

using bq::testing::read_file;
using bq::testing::write_file;

std::string sha256_of(const std::string& path) {
  // Takes the first 64 characters of the output, which are the hex digest; the file name follows
  // them. If sha256sum prints nothing, the result is empty.
  std::string out;
  std::FILE* pipe = ::popen(("sha256sum '" + path + "'").c_str(), "r");
  char line[200] = {};
  if (std::fgets(line, sizeof line, pipe) != nullptr) out.assign(line, 64);
  ::pclose(pipe);
  return out;
}

// A program that records its arguments in "<its path>.args" when it starts.
std::string recorder(const std::string& marker) { return "#!/bin/sh\necho \"$@\" > \"$0.args\"\n# " + marker + "\n"; }

std::string wait_for_file(const std::string& path) {
  // Polls for at most 200 × 20 = 4000 ms. The pause after the loop is needed because the shell
  // creates the redirect's target before echo writes to it, so a file that exists may still be
  // empty.
  for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return read_file(path);
}

// A fake installed copy together with the state the installer works on. The folder has to stay the
// first member: the paths below are built from it, and executable is built from app in turn.
struct Install {
  bq::testing::TempFolder folder{"bq-install"};
  Updates updates;
  RecordingHost host;
  std::string app = folder / "app";
  std::string executable = app + "/brightquill";
  std::string download = folder / "download";

  Install() {
    std::filesystem::create_directories(app);
    write_file(executable, recorder("old"), 0755);
  }
  // A failed ASSERT leaves a test early, before its own disarm_all, and a failure still armed
  // would then hit the next test.
  ~Install() { seams::disarm_all(); }
  // Puts an update in the slot as if it had been downloaded and checked. Without an explicit hash
  // the digest is taken from the download as it is now, so the download must be written before
  // this is called.
  void ready(bool is_msi, bool restart, std::optional<std::string> hash = std::nullopt) {
    ReadyUpdate update{"9.9.9", download, is_msi, restart, hash.value_or(sha256_of(download))};
    updates.ready.with([&](std::optional<ReadyUpdate>& slot) { slot = update; });
  }
  void install() { install_pending_update(updates, host, InstallOptions{executable}); }
  // An install folder with a file only it has, and the tree of a release beside it.
  std::string release_tree() {
    write_file(app + "/old-only.txt", "old");
    std::string tree = folder / "tree";
    std::filesystem::create_directories(tree + "/share");
    write_file(tree + "/brightquill", recorder("new"), 0755);
    write_file(tree + "/share/data.txt", "data");
    return tree;
  }
  // What is beside the install folder: the user's own folders, the download, the tree.
  std::vector<std::string> siblings() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      std::string name = entry.path().filename();
      if (!name.starts_with("env-")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Folders of the user's own whose names an update once took for its own.
  void user_folders() {
    for (const char* name : {".old", ".tmp"}) {
      std::filesystem::create_directories(app + name);
      write_file(app + name + "/mine.txt", "mine");
    }
  }
  void expect_user_folders_kept(const std::string& what) {
    for (const char* name : {".old", ".tmp"}) EXPECT_EQ(read_file(app + name + "/mine.txt"), "mine") << what << name;
  }
  // True once the slot is empty, which shows that the installer took the update out instead of
  // leaving it for another attempt.
  bool taken() {
    bool empty = false;
    updates.ready.with([&](auto& slot) { empty = !slot; });
    return empty;
  }
};

TEST(InstallPendingUpdate, NothingWaitingTouchesNothing) {
  Install copy;
  copy.install();
  EXPECT_EQ(read_file(copy.executable), recorder("old"));
  EXPECT_TRUE(copy.host.warnings.empty());
  EXPECT_FALSE(std::filesystem::exists(copy.executable + ".args"));
}

TEST(InstallPendingUpdate, PortableCopyReplacesItsExecutableAndRestarts) {
  Install copy;
  // The download is not executable here, so the 0755 expected below cannot simply have come along
  // with its mode.
  write_file(copy.download, recorder("new"), 0600);
  // A leftover ".old" file must not block the swap; afterwards that name holds the copy that was
  // just replaced.
  write_file(copy.executable + ".old", "left from an earlier update");
  copy.ready(false, true);
  copy.install();
  EXPECT_TRUE(copy.taken());
  EXPECT_TRUE(copy.host.warnings.empty());
  EXPECT_EQ(read_file(copy.executable), recorder("new"));
  struct stat st{};
  ::stat(copy.executable.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(read_file(copy.executable + ".old"), recorder("old"));
  EXPECT_FALSE(std::filesystem::exists(copy.download));
  // The new program gets the pid of the process that did the install, which here is the test
  // itself. The newline comes from echo.
  EXPECT_EQ(wait_for_file(copy.executable + ".args"), "--after-update " + std::to_string(::getpid()) + "\n");
}

TEST(InstallPendingUpdate, PortableCopyWithoutRestartStartsNothing) {
  Install copy;
  write_file(copy.download, recorder("new"));
  copy.ready(false, false);
  copy.install();
  EXPECT_EQ(read_file(copy.executable), recorder("new"));
  // Nothing signals that a program was not started, so this gives a wrongly started one time to
  // write its file.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(copy.executable + ".args"));
}

// Breaks the portable swap at four points and expects the same outcome from each: the old program
// in place, the download kept, one warning, and a restart of the old copy. The count in nth is per
// kind of call, so Rename 1 and Rename 2 are the first and last steps of the swap.
TEST(InstallPendingUpdate, AFailedPortableSwapPutsTheOldCopyBackAndSaysSo) {
  struct Case {
    seams::Call call;
    int nth;
    int error;
  };
  // The rename of the running copy, the copy of the new one, its sync and its rename into place.
  const Case cases[] = {{seams::Call::Rename, 1, EACCES},
                        {seams::Call::Write, 1, ENOSPC},
                        {seams::Call::Sync, 1, EIO},
                        {seams::Call::Rename, 2, EXDEV}};
  for (const auto& c : cases) {
    Install copy;
    write_file(copy.download, recorder("new"));
    copy.ready(false, true);
    // Armed last, once the files and the digest are ready, so that the failure is meant for the
    // installer's own calls.
    seams::fail_nth(c.call, c.nth, c.error);
    copy.install();
    seams::disarm_all();
    EXPECT_TRUE(copy.taken());
    EXPECT_EQ(read_file(copy.executable), recorder("old")) << c.nth;
    EXPECT_FALSE(std::filesystem::exists(copy.executable + ".old"));
    EXPECT_TRUE(std::filesystem::exists(copy.download));
    ASSERT_EQ(copy.host.warnings.size(), 1u);
    EXPECT_EQ(copy.host.warnings[0],
              "Brightquill update|Brightquill couldn't install the update: " + platform::SystemError(c.error).text() +
                  "\n\nThis copy of Brightquill is unchanged. Try Update now again later.");
    // The unchanged copy comes back.
    EXPECT_EQ(wait_for_file(copy.executable + ".args"), "--after-update " + std::to_string(::getpid()) + "\n");
    // Listing the folder catches temporary files under any name. It has to follow the wait above,
    // since the restarted program adds "brightquill.args".
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(copy.app)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"brightquill", "brightquill.args"}));
  }
}

TEST(InstallPendingUpdate, AFileChangedAfterItsCheckIsNotInstalled) {
  Install copy;
  write_file(copy.download, recorder("new"));
  // A digest of the right length that is not the download's, as if the file had been altered since
  // it was checked.
  copy.ready(false, false, std::string(64, '0'));
  copy.install();
  EXPECT_EQ(read_file(copy.executable), recorder("old"));
  ASSERT_EQ(copy.host.warnings.size(), 1u);
  EXPECT_NE(copy.host.warnings[0].find(
                "couldn't install the update: the downloaded file changed after its signature was checked\n\n"),
            std::string::npos);
}

// An archive of an install folder made with tar.
void make_archive(const std::string& tree, const std::string& archive) {
  // Archiving "." from inside the tree stores paths such as ./share/data.txt, with no top folder.
  // A failed ASSERT returns only from this helper, so the calling test carries on.
  ASSERT_EQ(std::system(("tar czf '" + archive + "' -C '" + tree + "' .").c_str()), 0);
}

TEST(InstallPendingUpdate, InstalledCopySwapsItsFolderForTheArchiveTree) {
  Install copy;
  std::string tree = copy.release_tree();
  make_archive(tree, copy.download);
  copy.ready(true, true);
  copy.install();
  // The message is evaluated only when the check fails, so warnings[0] is not read while the list
  // is empty.
  EXPECT_TRUE(copy.host.warnings.empty()) << copy.host.warnings[0];
  EXPECT_EQ(read_file(copy.executable), recorder("new"));
  EXPECT_EQ(read_file(copy.app + "/share/data.txt"), "data");
  // A file only the old folder had is gone, so the folder was replaced and not merged with the
  // release.
  EXPECT_FALSE(std::filesystem::exists(copy.app + "/old-only.txt"));
  // The new tree and the old folder were siblings of their own for a moment: none is left.
  EXPECT_EQ(copy.siblings(), (std::vector<std::string>{"app", "tree"}));
  EXPECT_EQ(wait_for_file(copy.executable + ".args"), "--after-update " + std::to_string(::getpid()) + "\n");
}

TEST(InstallPendingUpdate, AFailedFolderSwapOrABadArchiveLeavesTheOldFolder) {
  struct Case {
    std::string name;
    std::function<void(Install&, const std::string& tree)> prepare;
    std::string reason;  // part of the box's text
  };
  std::vector<Case> cases = {
      {"second rename fails", [](Install&, const std::string&) { seams::fail_nth(seams::Call::Rename, 2, EBUSY); },
       platform::SystemError(EBUSY).text()},
      {"no executable in the archive",
       [](Install&, const std::string& tree) { std::filesystem::remove(tree + "/brightquill"); },
       "the release archive has no brightquill"},
      {"a path that leaves the folder",
       [](Install& copy, const std::string& tree) {
         // The transform renames ./share/data.txt to ../escape/data.txt, an entry that would land
         // beside the folder it is unpacked in.
         ASSERT_EQ(
             std::system(
                 ("tar czf '" + copy.download + "' -C '" + tree + "' --transform 's,^./share,../escape,' .").c_str()),
             0);
       },
       "outside its folder"},
  };
  for (const auto& c : cases) {
    Install copy;
    std::string tree = copy.release_tree();
    c.prepare(copy, tree);
    // prepare runs first because one case removes the executable from the tree before it is
    // packed. The escaping case has already written its own archive, which must not be overwritten
    // here.
    if (c.name != "a path that leaves the folder") make_archive(tree, copy.download);
    copy.ready(true, false);
    copy.install();
    seams::disarm_all();
    EXPECT_EQ(read_file(copy.executable), recorder("old")) << c.name;
    EXPECT_EQ(read_file(copy.app + "/old-only.txt"), "old") << c.name;
    // The download is still there, and no half-unpacked tree or moved folder remains beside the
    // install folder.
    EXPECT_EQ(copy.siblings(), (std::vector<std::string>{"app", "download", "tree"})) << c.name;
    ASSERT_EQ(copy.host.warnings.size(), 1u) << c.name;
    EXPECT_NE(copy.host.warnings[0].find(c.reason), std::string::npos) << c.name << ": " << copy.host.warnings[0];
  }
}

TEST(InstallPendingUpdate, AnUpdateKeepsTheUsersFoldersBesideTheInstallFolder) {
  // Installed, and failing at each step after the folders beside it are made.
  struct Case {
    std::string name;
    std::function<void()> arm;
    bool installs;
  };
  std::vector<Case> cases = {
      {"installed", [] {}, true},
      {"the install folder cannot move aside", [] { seams::fail_nth(seams::Call::Rename, 1, EBUSY); }, false},
      {"the new tree cannot take its place", [] { seams::fail_nth(seams::Call::Rename, 2, EBUSY); }, false},
  };
  for (const auto& c : cases) {
    Install copy;
    // Creates app.old and app.tmp, so an installer that used those fixed names for its own work
    // would destroy or trip over them.
    copy.user_folders();
    make_archive(copy.release_tree(), copy.download);
    copy.ready(true, false);
    c.arm();
    copy.install();
    seams::disarm_all();
    copy.expect_user_folders_kept(c.name);
    EXPECT_EQ(read_file(copy.executable), recorder(c.installs ? "new" : "old")) << c.name;
    std::vector<std::string> left = {"app", "app.old", "app.tmp", "tree"};
    // A successful install uses up the download, a failed one keeps it. Position 3 puts it between
    // "app.tmp" and "tree", which keeps the list sorted.
    if (!c.installs) left.insert(left.begin() + 3, "download");
    EXPECT_EQ(copy.siblings(), left) << c.name;
  }
}

TEST(FinishAfterUpdate, WaitsForTheOldProcessThenRemovesItsArguments) {
  pid_t old = fork();
  if (old == 0) {
    ::usleep(400000);
    // _exit skips the exit handlers and buffered output the child inherited from the test process.
    _exit(0);
  }
  std::vector<std::string> arguments = {"brightquill", "--after-update", std::to_string(old), "notes.txt"};
  auto start = std::chrono::steady_clock::now();
  // An exited child keeps its pid as a zombie until its parent waits for it. Reaping it in a
  // thread makes the pid disappear while finish_after_update is still running.
  std::thread reaper([old] { ::waitpid(old, nullptr, 0); });
  finish_after_update(arguments);
  auto waited = std::chrono::steady_clock::now() - start;
  reaper.join();
  // The child sleeps 400 ms, but the clock starts after the fork, so 100 ms of slack is allowed.
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_EQ(arguments, (std::vector<std::string>{"brightquill", "notes.txt"}));
}

}  // namespace
}  // namespace bq::updates
