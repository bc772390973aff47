/*
 * Reads and rewrites small files whole, and prepares the folders they live in, closing the last
 * folder to group and others even when it already existed.
 */
#include "platform/config_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace bq::platform {

Sys<std::string> read_whole_file(const std::string& path) {
  auto file = open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  std::string out;
  unsigned char buffer[16384];
  for (;;) {
    auto n = read_some(*file, buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(reinterpret_cast<const char*>(buffer), *n);
  }
}

Sys<void> write_file_synced(const std::string& path, std::span<const unsigned char> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(SystemError(errno));
  File file(fd);
  if (auto written = write_all(file, bytes); !written) return written;
  return sync_file(file);
}

namespace {

// Works from the end of the path upwards: for "/a/b/c" with only "/a" present, it first calls
// itself for "/a/b", finds "/a" there, and then makes "b" and "c" on the way back.
Sys<void> create_missing_folders(const std::string& path) {
  if (path.empty()) return {};
  struct ::stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(SystemError(ENOTDIR));
  }
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto parent = create_missing_folders(path.substr(0, slash)); !parent) return parent;
  }
  // EEXIST is accepted because someone else may create the folder after the stat above, and
  // because a path ending in a slash was already made by the parent call.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(SystemError(errno));
  return {};
}

}  // namespace

Sys<void> create_private_folders(const std::string& path) {
  if (auto made = create_missing_folders(path); !made || path.empty()) return made;
  // Another part of the program (or another program) may have made it first, open to others.
  struct ::stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(SystemError(errno));
  // A mode of 0755 has 055 left under the mask and becomes 0700; a folder at 0700 needs no chmod.
  // Parents that already existed keep their modes.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 07700) != 0) {
    return std::unexpected(SystemError(errno));
  }
  return {};
}

}  // namespace bq::platform
