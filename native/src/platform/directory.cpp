/*
 * Lists folders with getdents64 and opens entries for reading, working from descriptors so that
 * later steps resolve a name inside a folder already held rather than a whole path. A listing gets
 * its descriptor by path, by name or through a held folder; list_open_folder then reads the
 * entries, settles their kinds and may hand the folder back. A process-wide count of held folders
 * decides whether it does. Files are opened non-blocking first and examined through the same
 * descriptor afterwards, so kind and size belong to the file actually opened.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/os_failure.h"

namespace bq::platform {
namespace {

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Special;
}

// None for DT_UNKNOWN, which some file systems give instead of a type; the caller then has to ask
// fstatat.
std::optional<EntryKind> kind_of_type(unsigned char type) {
  switch (type) {
    case DT_REG: return EntryKind::Regular;
    case DT_DIR: return EntryKind::Folder;
    case DT_LNK: return EntryKind::Link;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK: return EntryKind::Special;
    default: return std::nullopt;
  }
}

// Folders kept open at once, over every search: well inside the usual limit
// of 1024 descriptors, leaving room for everything else the process opens.
constexpr int kept_folder_limit = 256;
// Relaxed order is enough because the count guards no other data. The limit is a soft one:
// checking and counting are separate steps, so parallel listings may go slightly past it.
std::atomic<int> kept_folders{0};

// Entries are read this many bytes at a time.
constexpr std::size_t listing_block = 32 * 1024;

}  // namespace

Folder::Folder(File file) : file_(std::move(file)), counted_(true) {
  kept_folders.fetch_add(1, std::memory_order_relaxed);
}
Folder::~Folder() {
  if (counted_) kept_folders.fetch_sub(1, std::memory_order_relaxed);
}
// The share in the count moves with the descriptor, so one held folder is uncounted once, by its
// last owner.
Folder::Folder(Folder&& other) noexcept : file_(std::move(other.file_)), counted_(other.counted_) {
  other.counted_ = false;
}
// Swapping hands the old folder and its share of the count to `other`, whose destructor closes and
// uncounts it; until then the old descriptor stays open.
Folder& Folder::operator=(Folder&& other) noexcept {
  std::swap(file_, other.file_);
  std::swap(counted_, other.counted_);
  return *this;
}

namespace {

Sys<DirectoryListing> list_open_folder(File folder, const std::function<bool()>& stopped, bool keep_open) {
  // The caller's open comes directly before this, so errno still says why there is no descriptor.
  if (!folder.is_open()) return last_failure();
  DirectoryListing listing;
  // Static to keep 32 KiB off the stack, per thread so that parallel listings do not mix, and
  // aligned because records are read in place. `stopped` must not list a folder itself: it is
  // called while this block is still being walked.
  alignas(dirent64) static thread_local unsigned char block[listing_block];
  for (;;) {
    const ssize_t got = ::getdents64(folder.fd(), block, sizeof block);
    // Zero is the end of the folder. A failed read keeps the entries gathered so far and the call
    // still succeeds, with `error` set beside them.
    if (got <= 0) {
      if (got < 0) listing.error = SystemError(errno);
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block + at);
      // Records differ in length. The step is taken before the skip below, so that `continue`
      // still moves on.
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      // Asked when 1023, 2047, 3071 and so on entries are held, so a folder with fewer is listed
      // without asking.
      if (stopped && listing.entries.size() % 1024 == 1023 && stopped()) return failure(ECANCELED);
      std::optional<EntryKind> kind = kind_of_type(entry->d_type);
      if (!kind) {
        struct stat st;
        if (::fstatat(folder.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          // Gone since the listing: a file that cannot be looked at.
          kind = EntryKind::Regular;
        } else {
          kind = kind_of_mode(st.st_mode);
        }
      }
      listing.entries.push_back({std::string(name), *kind});
    }
  }
  // At the limit the listing still succeeds but `folder` stays empty, so callers have to check it;
  // the descriptor then closes on return.
  if (keep_open && kept_folders.load(std::memory_order_relaxed) < kept_folder_limit) {
    listing.folder = std::make_shared<const Folder>(std::move(folder));
  }
  return listing;
}

// O_DIRECTORY makes the kernel refuse anything else before opening it, so a FIFO or device at the
// path is not touched.
constexpr int listing_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

}  // namespace

Sys<DirectoryListing> list_directory(const std::string& path, bool follow_link, const std::function<bool()>& stopped,
                                     bool keep_open) {
  return list_open_folder(File(::open(path.c_str(), listing_flags | (follow_link ? 0 : O_NOFOLLOW))), stopped,
                          keep_open);
}

Sys<DirectoryListing> list_directory_in(const Folder& parent, const std::string& name,
                                        const std::function<bool()>& stopped, bool keep_open) {
  return list_open_folder(File(::openat(parent.file().fd(), name.c_str(), listing_flags | O_NOFOLLOW)), stopped,
                          keep_open);
}

Sys<Folder> open_folder(const std::string& path, bool follow_link) {
  File folder(::open(path.c_str(), listing_flags | (follow_link ? 0 : O_NOFOLLOW)));
  if (!folder.is_open()) return last_failure();
  return Folder(std::move(folder));
}

Sys<DirectoryListing> list_folder(const Folder& folder, const std::function<bool()>& stopped) {
  // A descriptor of its own, so that the held one keeps its place.
  return list_open_folder(File(::openat(folder.file().fd(), ".", listing_flags)), stopped, false);
}

Sys<std::vector<std::string>> folder_names(const std::string& path) {
  auto listing = list_directory(path, true);
  if (!listing) return std::unexpected(listing.error());
  // A partial list of names would look complete to the caller, who has no `error` to check.
  if (listing->error) return std::unexpected(*listing->error);
  std::vector<std::string> names;
  names.reserve(listing->entries.size());
  for (DirectoryEntry& entry : listing->entries) names.push_back(std::move(entry.name));
  return names;
}

Sys<FileInfo> entry_info(const Folder& folder, const std::string& name) {
  struct stat st;
  if (::fstatat(folder.file().fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return last_failure();
  return file_info_from_stat(st);
}

Sys<EntryKind> path_kind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return last_failure();
  return kind_of_mode(st.st_mode);
}

Sys<OpenedForReading> open_reading(const Folder* within, const std::string& name, bool follow_link) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (within != nullptr || !follow_link) flags |= O_NOFOLLOW;
  File file(::openat(within != nullptr ? within->file().fd() : AT_FDCWD, name.c_str(), flags));
  if (!file.is_open()) return last_failure();
  struct stat st;
  if (::fstat(file.fd(), &st) != 0) return last_failure();
  // The kernel lets a folder be opened read-only, so it has to be refused here.
  if (S_ISDIR(st.st_mode)) return failure(EISDIR);
  return OpenedForReading{std::move(file), static_cast<std::uint64_t>(st.st_size), kind_of_mode(st.st_mode)};
}

namespace {

Sys<OpenedRegular> only_regular(Sys<OpenedForReading> opened) {
  if (!opened) return std::unexpected(opened.error());
  if (opened->kind != EntryKind::Regular) return failure(EINVAL);
  return OpenedRegular{std::move(opened->file), opened->size};
}

}  // namespace

Sys<OpenedRegular> open_regular_for_reading(const std::string& path) {
  return only_regular(open_reading(nullptr, path, true));
}

Sys<OpenedRegular> open_regular_in(const Folder& folder, const std::string& name) {
  return only_regular(open_reading(&folder, name, false));
}

}  // namespace bq::platform
