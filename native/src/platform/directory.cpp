#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bq::platform {
namespace {

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Special;
}

std::optional<EntryKind> kind_of_type(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::Regular;
    case DT_DIR:
      return EntryKind::Folder;
    case DT_LNK:
      return EntryKind::Link;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
      return EntryKind::Special;
    default:
      return std::nullopt;
  }
}

}  // namespace

Sys<DirectoryListing> list_directory(const std::string& path, bool follow_link, const std::function<bool()>& stopped) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
  if (!follow_link) flags |= O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::unexpected(errno);
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  DirectoryListing listing;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      listing.error = errno;
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    if (stopped && listing.entries.size() % 1024 == 1023 && stopped()) {
      ::closedir(folder);
      return std::unexpected(ECANCELED);
    }
    std::optional<EntryKind> kind = kind_of_type(entry->d_type);
    if (!kind) {
      struct stat st;
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone since the listing: a file that cannot be looked at.
        kind = EntryKind::Regular;
      } else {
        kind = kind_of_mode(st.st_mode);
      }
    }
    listing.entries.push_back({std::string(name), *kind});
  }
  ::closedir(folder);
  return listing;
}

Sys<EntryKind> path_kind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno);
  return kind_of_mode(st.st_mode);
}

Sys<OpenedRegular> open_regular_for_reading(const std::string& path) {
  File file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.is_open()) return std::unexpected(errno);
  struct stat st;
  if (::fstat(file.fd(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
  return OpenedRegular{std::move(file), static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace bq::platform
