// The single-instance channel's folder: under the runtime folder, or in the
// user's cache without one; private to this user either way.
#include "platform/user_dirs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace bq::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view product = "com.brightquill.editor";

class RuntimeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("bq-runtime-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_CACHE_HOME");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    fs::remove_all(root_);
  }
  static unsigned mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(RuntimeFolder, WithoutARuntimeFolderAPrivateFolderInTheCacheIsUsed) {
  struct Case {
    const char* runtime;  // XDG_RUNTIME_DIR ("/..." below the root), or null
    const char* cache;    // XDG_CACHE_HOME below the root, or null
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "cache", "cache/com.brightquill.editor"},
      {nullptr, nullptr, "home/.cache/com.brightquill.editor"},
      {"relative/run", nullptr, "home/.cache/com.brightquill.editor"},
      {"/run", "cache", "run/com.brightquill.editor"},
  };
  fs::create_directories(root_ / "run");
  fs::permissions(root_ / "run", fs::perms(0700));
  for (const auto& c : cases) {
    fs::remove_all(root_ / "cache");
    fs::remove_all(root_ / "home" / ".cache");
    std::string runtime = c.runtime == nullptr ? "" : c.runtime[0] == '/' ? root_.string() + c.runtime : c.runtime;
    if (c.runtime) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    if (c.cache) ::setenv("XDG_CACHE_HOME", (root_ / c.cache).c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
    auto folder = runtime_folder(product);
    ASSERT_TRUE(folder) << c.expected;
    EXPECT_EQ(*folder, root_ / c.expected);
    EXPECT_EQ(mode_of(*folder), 0700u) << c.expected;
    // A cache folder that did not exist is made private too.
    if (std::string(c.expected).find("cache") != std::string::npos) {
      EXPECT_EQ(mode_of(fs::path(*folder).parent_path()), 0700u) << c.expected;
    }
  }
}

// Any user may make folders in a shared runtime folder such as /tmp, so one
// could otherwise take the channel's name first and keep the editor from
// starting: a runtime folder not this user's own with mode 0700 is not used.
TEST_F(RuntimeFolder, ARuntimeFolderOthersMayWriteIsTreatedAsUnset) {
  const fs::path cache = root_ / "home" / ".cache" / "com.brightquill.editor";
  struct Case {
    const char* name;
    unsigned mode;
    bool others;  // owned by user 65534
  };
  const Case cases[] = {
      {"shared", 01777, false},
      {"open", 0755, false},
      {"theirs", 0700, true},
  };
  for (const auto& c : cases) {
    fs::remove_all(root_ / "home" / ".cache");
    fs::path run = root_ / c.name;
    fs::create_directories(run);
    ASSERT_EQ(::chmod(run.c_str(), c.mode), 0);
    // Another user has already made the channel's folder there.
    fs::create_directories(run / product);
    ASSERT_EQ(::chown((run / product).c_str(), 65534, 65534), 0);
    if (c.others) {
      ASSERT_EQ(::chown(run.c_str(), 65534, 65534), 0);
    }
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    EXPECT_EQ(runtime_folder(product), cache) << c.name;
    EXPECT_EQ(mode_of(cache), 0700u) << c.name;
  }
}

TEST_F(RuntimeFolder, TheFallbackKeepsTheOwnerAndModeChecks) {
  fs::path cache = root_ / "home" / ".cache";
  fs::path folder = cache / "com.brightquill.editor";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms(0755));
  ASSERT_EQ(runtime_folder(product), folder);
  EXPECT_EQ(mode_of(folder), 0700u) << "a folder open to others is closed";

  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_EQ(runtime_folder(product), std::nullopt) << "a folder of another user is refused";

  fs::remove_all(folder);
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", folder);
  EXPECT_EQ(runtime_folder(product), std::nullopt) << "a link is refused";

  fs::remove(folder);
  ::unsetenv("HOME");
  EXPECT_EQ(runtime_folder(product), std::nullopt) << "without HOME there is no cache folder";
}

}  // namespace
}  // namespace bq::platform
