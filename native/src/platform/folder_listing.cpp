#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

namespace bq::platform {

Sys<std::vector<FolderEntry>> folder_entries(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return std::unexpected(errno);
  std::vector<FolderEntry> entries;
  int error = 0;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry out{std::string(name), entry->d_type == DT_DIR, entry->d_type == DT_LNK};
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        break;
      }
      out.folder = S_ISDIR(st.st_mode);
      out.link = S_ISLNK(st.st_mode);
    }
    entries.push_back(std::move(out));
  }
  ::closedir(folder);
  if (error != 0) return std::unexpected(error);
  return entries;
}

}  // namespace bq::platform
