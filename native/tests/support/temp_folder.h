// Test fixtures for a fresh temporary folder and for a user whose HOME and XDG
// folders are fresh folders of their own.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bq::testing {

// Makes a fresh folder "/tmp/<prefix>-XXXXXX" and answers its path.
inline std::string make_temp_folder(std::string_view prefix) {
  std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

struct UserFolderOptions {
  bool system_folders = false;  // XDG_DATA_DIRS and XDG_CONFIG_DIRS too
};

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR (mode 0700) at fresh folders "env-<NAME>" inside `root`.
inline void isolate_user_folders(const std::string& root, UserFolderOptions options = {}) {
  std::initializer_list<const char*> user = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                             "XDG_RUNTIME_DIR"};
  std::initializer_list<const char*> system = {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};
  auto isolate = [&](const char* name) {
    std::string folder = root + "/env-" + name;
    std::filesystem::create_directory(folder);
    ::setenv(name, folder.c_str(), 1);
  };
  for (const char* name : user) isolate(name);
  if (options.system_folders) {
    for (const char* name : system) isolate(name);
  }
  ::chmod((root + "/env-XDG_RUNTIME_DIR").c_str(), 0700);
}

// A fresh temporary folder, removed with everything in it when dropped; HOME
// and the XDG folders point inside it, and git reads no system configuration.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "bq-files") : root_(make_temp_folder(prefix)) {
    isolate_user_folders(root_);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return root_; }
  std::string operator/(std::string_view name) const { return root_ + "/" + std::string(name); }

 private:
  std::string root_;
};

}  // namespace bq::testing
