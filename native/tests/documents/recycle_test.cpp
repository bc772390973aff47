/*
 * Tests moving a file to the desktop Trash, and the cases in which it has to stay where it is.
 * Three of the tests share one profile folder, which a global gtest environment makes before the
 * first test and deletes after the last. recycle_file takes a stamp along with the path and
 * refuses when the file has changed since; the tests check both the message and that the content
 * is still there.
 */
#include <sys/vfs.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "documents/file_commands.h"
#include "documents/file_test_support.h"

namespace bq::documents {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// GLib reads HOME and XDG_DATA_HOME once per process, so one profile serves
// every test here; it is made before any test runs.
TempFolder* profile = nullptr;

class Profile : public ::testing::Environment {
 public:
  void SetUp() override { profile = new TempFolder(); }
  void TearDown() override {
    delete profile;
    profile = nullptr;
  }
};
// Runs during static initialization, before main starts the tests. gtest takes ownership of the
// environment, so it must not be deleted here; the variable exists so that the call can stand
// outside a function.
const auto* registered = ::testing::AddGlobalTestEnvironment(new Profile);

std::string trash_folder() { return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash"; }

TEST(Recycle, MovesTheFileToTheTrashWithItsInfoFile) {
  std::string path = *profile / "gone soon.txt";
  write_file(path, "bye");
  auto recycled = recycle_file(path, *stamp_path(path));
  ASSERT_TRUE(recycled) << recycled.error();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(read_file(trash_folder() + "/files/gone soon.txt"), "bye");
  std::string info = read_file(trash_folder() + "/info/gone soon.txt.trashinfo");
  EXPECT_TRUE(info.starts_with("[Trash Info]\n")) << info;
  // The info file stores the path percent-encoded, with the space as `%20`, while the names in the
  // Trash folders keep the space itself.
  EXPECT_NE(info.find("Path=" + *profile / "gone%20soon.txt"), std::string::npos) << info;
  EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
}

TEST(Recycle, ThroughTheDispatcher) {
  std::string path = *profile / "via-bridge.txt";
  write_file(path, "x");
  // dump() adds the quotes and escapes, so any path gives a valid message.
  auto answer = testing::call_command(R"({"command":"recycle_file","args":{"path":)" + bridge::Json(path).dump() +
                                      R"(,"expected":)" + bridge::Json(*stamp_path(path)).dump() + "}}");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_TRUE(std::filesystem::exists(trash_folder() + "/files/via-bridge.txt"));
}

TEST(Recycle, Refusals) {
  const std::string only_saved = "Only a saved file can be deleted.";
  std::string path = *profile / "kept.txt";
  write_file(path, "stays");
  FileStamp stamp = *stamp_path(path);

  // The relative path leads to the same existing file, so it is refused for its form alone.
  std::string relative = std::filesystem::relative(path, std::filesystem::current_path()).string();
  EXPECT_EQ(recycle_file(relative, stamp).error(), only_saved);
  EXPECT_EQ(recycle_file(*profile / "missing.txt", stamp).error(), only_saved);
  EXPECT_EQ(recycle_file(profile->path(), stamp).error(), only_saved);
  std::string fifo = *profile / "fifo";
  // A pipe exists under an absolute path, so its kind is the only reason to refuse it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(recycle_file(fifo, stamp).error(), only_saved);

  // `stamp` still describes the file as it was with its earlier content.
  write_file(path, "changed");
  EXPECT_EQ(recycle_file(path, stamp).error(), "File changed on disk. Reload it before deleting.");
  EXPECT_EQ(read_file(path), "changed");
}

TEST(Recycle, AFileSystemWithoutATrashKeepsTheFile) {
  struct statfs info;
  if (::statfs("/dev/shm", &info) != 0 || ::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm here";
  // The process id keeps test runs at the same time from sharing a file.
  std::string path = "/dev/shm/bq-recycle-" + std::to_string(::getpid()) + ".txt";
  write_file(path, "on a system mount");
  // Serves as a scope guard: its deleter removes the file on every way out of the test and frees
  // no memory. `path` must be declared before it, since locals are destroyed in reverse order.
  std::unique_ptr<const std::string, void (*)(const std::string*)> cleanup(
      &path, [](const std::string* p) { std::filesystem::remove(*p); });
  EXPECT_EQ(recycle_file(path, *stamp_path(path)).error(),
            "This file isn't on a local hard drive, so it can't go to the Trash. Delete it in the file manager.");
  EXPECT_EQ(read_file(path), "on a system mount");
}

}  // namespace
}  // namespace bq::documents
