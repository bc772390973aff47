/*
 * Lists, inspects and opens the entries of a folder through its descriptor, so a folder renamed or
 * replaced at its path meanwhile does not change which one is meant. open_folder gives the File
 * that the entry functions take, and each_entry_name gives the names for entry_info and
 * open_entry_for_reading.
 */
#include "platform/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bq::platform {
namespace {

std::unexpected<int> last_error() { return std::unexpected(errno); }

}  // namespace

Sys<File> open_folder(const std::string& path, bool follow_link) {
  File folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | (follow_link ? 0 : O_NOFOLLOW) | O_CLOEXEC));
  if (!folder.is_open()) return last_error();
  return folder;
}

Sys<void> each_entry_name(const File& folder, const std::function<bool(const std::string&, ListedType)>& visit) {
  // The stream takes a descriptor of its own, so the folder stays usable.
  int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Opening "." anew, unlike dup, also gives a read position of its own, so each listing starts at
  // the first entry.
  if (fd < 0) return last_error();
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    // Kept because close may change errno.
    int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  Sys<void> result;
  for (;;) {
    // A null from readdir means the end or a failure; only errno, cleared before each call, tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      if (errno != 0) result = last_error();
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    ListedType type = ListedType::Other;
    // Some file systems do not give the type; the visitor then has to ask entry_info.
    if (entry->d_type == DT_UNKNOWN) type = ListedType::Unknown;
    else if (entry->d_type == DT_REG) type = ListedType::Regular;
    else if (entry->d_type == DT_DIR) type = ListedType::Folder;
    if (!visit(entry->d_name, type)) break;
  }
  ::closedir(stream);
  return result;
}

Sys<FileInfo> entry_info(const File& folder, const std::string& name) {
  struct stat st;
  if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return last_error();
  return file_info_from_stat(st);
}

Sys<File> open_entry_for_reading(const File& folder, const std::string& name) {
  File file(::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.is_open()) return last_error();
  return file;
}

Sys<void> make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return last_error();
  return {};
}

Sys<void> set_modified_time(const File& file, std::int64_t seconds, std::int64_t nanoseconds) {
  // The first time is for access, the second for the last write.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  if (::futimens(file.fd(), times) != 0) return last_error();
  return {};
}

}  // namespace bq::platform
