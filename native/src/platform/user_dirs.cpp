#include "platform/user_dirs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace bq::platform {
namespace {

std::optional<std::filesystem::path> xdg(const char* variable, const char* home_relative, std::string_view product) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value) / product;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return std::filesystem::path(home) / home_relative / product;
}

// Creates each missing folder of `path` with mode 0700.
bool make_folders(const std::filesystem::path& path) {
  struct stat info{};
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  if (errno != ENOENT || path == path.parent_path() || !make_folders(path.parent_path())) return false;
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The base-directory rule: the runtime folder must be this user's own, with
// mode 0700; anything else (such as /tmp) is treated as if it were unset.
bool private_runtime_base(const char* value) {
  if (value == nullptr || value[0] != '/') return false;
  struct stat info{};
  if (stat(value, &info) != 0) return false;
  if (S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 07777) == 0700) return true;
  std::fprintf(
      stderr, "Brightquill: XDG_RUNTIME_DIR %s is not a folder private to this user; using the cache folder instead.\n",
      value);
  return false;
}

}  // namespace

std::optional<std::string> local_data_folder(std::string_view product) {
  auto folder = xdg("XDG_DATA_HOME", ".local/share", product);
  if (!folder) return std::nullopt;
  return folder->string();
}

std::optional<std::string> roaming_data_folder(std::string_view product) {
  auto folder = xdg("XDG_CONFIG_HOME", ".config", product);
  if (!folder) return std::nullopt;
  return folder->string();
}

std::optional<std::string> runtime_folder(std::string_view product) {
  std::filesystem::path base;
  if (const char* value = std::getenv("XDG_RUNTIME_DIR"); private_runtime_base(value)) {
    base = std::filesystem::path(value) / product;
  } else if (auto cache = xdg("XDG_CACHE_HOME", ".cache", product)) {
    // No runtime folder: a private one in the user's cache, which other users
    // cannot create first.
    base = *cache;
    if (!make_folders(base.parent_path())) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info{};
  if (lstat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) return std::nullopt;
  if ((info.st_mode & 0077) != 0 && chmod(base.c_str(), 0700) != 0) return std::nullopt;
  return base.string();
}

}  // namespace bq::platform
