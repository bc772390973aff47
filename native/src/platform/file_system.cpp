/*
 * Wraps the Linux file calls: File owns a descriptor and closes it, and failures come back as
 * values holding errno. The pieces fit together for replacing a file without showing a
 * half-written one: create_exclusive or create_unnamed makes it, write_all or copy_range fills it,
 * sync_file puts it on disk, link_unnamed or a rename gives it its name, and sync_folder makes
 * that name last. Functions taking a File act on the opened file whatever happens to its path;
 * those taking a path look it up anew. Test builds can make chosen calls fail.
 */
#include "platform/file_system.h"

#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/directory.h"
#include "platform/os_failure.h"

namespace bq::platform {
namespace {

#ifdef BQ_TEST_SEAMS
// `remaining` counts down to the call that fails, and 0 means disarmed. Both fields are atomic
// because the calls may come from several threads.
struct Seam {
  std::atomic<int> remaining{0};
  std::atomic<int> error{0};
};
// Indexed by the value of seams::Call, so it needs a slot for each of them.
std::array<Seam, 6> seam_table;

// True when this call is the one armed to fail; sets errno.
bool seam_fires(seams::Call call) {
  Seam& seam = seam_table[static_cast<std::size_t>(call)];
  // A call takes one step of the countdown; a failed exchange reloads `left` and tries again.
  // Armed with 3, the calls find 3, 2 and 1, the third fails, and later ones find 0 and go
  // through.
  int left = seam.remaining.load();
  while (left > 0) {
    if (seam.remaining.compare_exchange_weak(left, left - 1)) {
      if (left == 1) {
        errno = seam.error.load();
        return true;
      }
      return false;
    }
  }
  return false;
}
// A macro because it has to return from the function that uses it. It stands before the real
// system call, so an armed failure leaves the files as they were.
#define BQ_SEAM(call)                                         \
  do {                                                        \
    if (seam_fires(seams::Call::call)) return last_failure(); \
  } while (false)
#else
#define BQ_SEAM(call) \
  do {                \
  } while (false)
#endif

FileInfo from_stat(const struct stat& st) { return file_info_from_stat(st); }

}  // namespace

FileInfo file_info_from_stat(const struct stat& st) {
  FileInfo info;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modified_seconds = st.st_mtim.tv_sec;
  info.modified_nanoseconds = st.st_mtim.tv_nsec;
  info.changed_seconds = st.st_ctim.tv_sec;
  info.changed_nanoseconds = st.st_ctim.tv_nsec;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.mode = st.st_mode;
  info.owner = st.st_uid;
  info.group = st.st_gid;
  return info;
}

bool FileInfo::regular() const { return S_ISREG(mode); }
bool FileInfo::folder() const { return S_ISDIR(mode); }
bool FileInfo::link() const { return S_ISLNK(mode); }
bool FileInfo::owner_writable() const { return (mode & S_IWUSR) != 0; }
// The effective user counts, as it does for the kernel's own checks; user 0 gets true whoever the
// owner is.
bool FileInfo::owned_by_this_process() const { return owner == ::geteuid() || ::geteuid() == 0; }

File& File::operator=(File&& other) noexcept {
  // Moving a File onto itself would otherwise close the very descriptor it should keep.
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { close(); }

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  // The reset makes a second close do nothing; the old number may by then belong to another open
  // file.
  fd_ = -1;
}

Sys<File> open_for_reading(const std::string& path, bool follow_links) {
  auto opened = open_reading(nullptr, path, follow_links);
  if (!opened) return std::unexpected(opened.error());
  if (opened->kind == EntryKind::Regular) {
    // Regular files read as usual; others stay non-blocking.
    int current = ::fcntl(opened->file.fd(), F_GETFL);
    if (current != -1) ::fcntl(opened->file.fd(), F_SETFL, current & ~O_NONBLOCK);
  }
  return std::move(opened->file);
}

// With O_EXCL an existing name fails with EEXIST, even a dangling link, so the file returned is
// new. The process's umask narrows `mode`.
Sys<File> create_exclusive(const std::string& path, std::uint32_t mode) {
  File file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!file.is_open()) return last_failure();
  return file;
}

// An existing file is emptied at once and keeps its own mode; `mode` counts for a new one.
// O_NONBLOCK makes a FIFO without a reader fail instead of waiting.
Sys<File> create_replacing(const std::string& path, std::uint32_t mode) {
  File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode));
  if (!file.is_open()) return last_failure();
  return file;
}

Sys<File> create_unnamed(const std::string& folder, std::uint32_t mode) {
  BQ_SEAM(CreateUnnamed);
  // Linking goes through the descriptor's /proc entry, which needs no privilege.
  if (::access("/proc/self/fd", X_OK) != 0) return last_failure();
  // The file has no name and vanishes when its descriptor closes, unless link_unnamed names it
  // first. O_EXCL is left out because it would forbid that. `folder` has to be on the file system
  // of the later name, as hard links cannot cross.
  File file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (!file.is_open()) return last_failure();
  return file;
}

Sys<void> link_unnamed(const File& file, const std::string& to) {
  std::string self = "/proc/self/fd/" + std::to_string(file.fd());
  // AT_SYMLINK_FOLLOW goes through the /proc link to the file itself; without it the call would
  // try to link the /proc entry. An existing `to` fails with EEXIST and is not replaced.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) return last_failure();
  return {};
}

// False means another holder has the lock. The lock belongs to this opening of the file, so a
// second open in the same process competes with it, and it ends when the last descriptor of this
// opening closes. It binds only those who also call flock.
Sys<bool> try_lock(const File& file) {
  while (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return last_failure();
  }
  return true;
}

std::uint32_t current_user() { return ::geteuid(); }

Sys<FileInfo> file_info(const File& file) {
  struct stat st;
  if (::fstat(file.fd(), &st) != 0) return last_failure();
  return from_stat(st);
}

Sys<FileInfo> path_info(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return last_failure();
  return from_stat(st);
}

// AT_EACCESS checks with the effective ids, which opening a file uses too; the default would be
// the real ones. A missing path also answers false.
bool may_write(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

Sys<FileInfo> link_info(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return last_failure();
  return from_stat(st);
}

// One successful read, which may fill only part of the buffer; 0 means the end, or an empty
// buffer.
Sys<std::size_t> read_some(const File& file, std::span<unsigned char> buffer) {
  for (;;) {
    ssize_t n = ::read(file.fd(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return last_failure();
  }
}

// After a failure some of the bytes may already be in the file, and the error does not say how
// many.
Sys<void> write_all(const File& file, std::span<const unsigned char> bytes) {
  BQ_SEAM(Write);
  while (!bytes.empty()) {
    ssize_t n = ::write(file.fd(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_failure();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

void close_in_background(File file) {
  if (!file.is_open()) return;
  // Closing can take long, for instance when it frees the blocks of a large deleted file. The
  // thread owns the descriptor and nothing waits for it; the lambda is mutable because close()
  // changes its File.
  std::thread([file = std::move(file)]() mutable { file.close(); }).detach();
}

Sys<std::uint64_t> copy_range(const File& from, std::uint64_t offset, const File& to, std::uint64_t count) {
  BQ_SEAM(Write);
  std::uint64_t done = 0;
  auto position = static_cast<off64_t>(offset);
  while (done < count) {
    // At most 1 GiB a call: 2.5 GiB goes as 1, 1 and 0.5 when the kernel takes each piece whole.
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, 1ull << 30));
    // The kernel advances `position` and leaves the file position of `from` alone; the null makes
    // it write at, and move, the position of `to`.
    ssize_t n = ::copy_file_range(from.fd(), &position, to.fd(), nullptr, chunk, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_failure();
    }
    // `from` has ended, so the answer is less than `count`.
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  return done;
}

Sys<void> start_writeback(const File& file) {
  // Length 0 means up to the end of the file. This starts the writing without waiting and promises
  // nothing about the disk, so sync_file is still needed; errors saying it is not available here
  // are ignored.
  if (::sync_file_range(file.fd(), 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != ENOSYS && errno != EINVAL &&
      errno != ESPIPE) {
    return last_failure();
  }
  return {};
}

Sys<void> sync_file(const File& file) {
  BQ_SEAM(Sync);
  if (::fsync(file.fd()) != 0) return last_failure();
  return {};
}

Sys<void> sync_folder(const std::string& path) {
  BQ_SEAM(Sync);
  File folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.is_open()) return last_failure();
  // A new or renamed entry is sure to be on disk only once its folder is synced. EINVAL means the
  // file system does not sync folders.
  if (::fsync(folder.fd()) != 0 && errno != EINVAL) return last_failure();
  return {};
}

Sys<void> rename_replacing(const std::string& from, const std::string& to) {
  BQ_SEAM(Rename);
  if (::rename(from.c_str(), to.c_str()) != 0) return last_failure();
  return {};
}

Sys<void> rename_without_replacing(const std::string& from, const std::string& to) {
  BQ_SEAM(Rename);
  // The flag makes the check and the rename one step, failing with EEXIST when `to` exists; a
  // separate check beforehand would leave a gap.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return last_failure();
  // File systems without the flag: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return last_failure();
  ::unlink(from.c_str());
  return {};
}

Sys<void> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return last_failure();
  return {};
}

Sys<void> remove_tree(const std::string& path) {
  std::error_code error;
  // A link is removed without touching its target, and a missing path is not an error. After a
  // failure part of the tree may already be gone.
  std::filesystem::remove_all(path, error);
  if (error) return failure(error.value());
  return {};
}

Sys<std::vector<std::string>> attribute_names(const File& file) {
  for (;;) {
    ssize_t size = ::flistxattr(file.fd(), nullptr, 0);
    if (size < 0) {
      // A file system without attributes looks like a file that has none, so callers need no
      // special case.
      if (errno == ENOTSUP) return std::vector<std::string>();
      return last_failure();
    }
    std::string list(static_cast<std::size_t>(size), '\0');
    ssize_t got = ::flistxattr(file.fd(), list.data(), list.size());
    if (got < 0) {
      if (errno == ERANGE) continue;  // grew meanwhile
      return last_failure();
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    // The kernel ends each name with a zero byte: "user.a\0user.b\0" has zeros at 6 and 13, giving
    // the names at 0 to 5 and 7 to 12.
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
      if (list[i] == '\0') {
        if (i > start) names.emplace_back(list, start, i - start);
        start = i + 1;
      }
    }
    return names;
  }
}

namespace {
// `get` is called twice, first with no buffer to learn the size and then to fetch the value.
template <class Get>
Sys<std::vector<unsigned char>> read_attribute_with(Get get) {
  ssize_t size = get(nullptr, 0);
  if (size < 0) return last_failure();
  std::vector<unsigned char> value(static_cast<std::size_t>(size));
  ssize_t got = get(value.data(), value.size());
  if (got < 0) return last_failure();  // ERANGE: it grew since its size was read
  // A value that shrank is reported as ERANGE like one that grew, so callers such as
  // copy_named_streams see one error for both.
  if (static_cast<std::size_t>(got) != value.size()) return failure(ERANGE);
  return value;
}
}  // namespace

Sys<std::vector<unsigned char>> read_attribute(const File& file, const std::string& name) {
  return read_attribute_with(
      [&](void* buffer, std::size_t size) { return ::fgetxattr(file.fd(), name.c_str(), buffer, size); });
}

Sys<std::vector<unsigned char>> read_attribute(const std::string& path, const std::string& name) {
  return read_attribute_with(
      [&](void* buffer, std::size_t size) { return ::getxattr(path.c_str(), name.c_str(), buffer, size); });
}

Sys<void> write_attribute(const File& file, const std::string& name, std::span<const unsigned char> value) {
  BQ_SEAM(SetAttribute);
  // Flags of 0 create the attribute or replace its value.
  if (::fsetxattr(file.fd(), name.c_str(), value.data(), value.size(), 0) != 0) return last_failure();
  return {};
}

Sys<void> remove_attribute(const File& file, const std::string& name) {
  if (::fremovexattr(file.fd(), name.c_str()) != 0) return last_failure();
  return {};
}

Sys<void> set_mode(const File& file, std::uint32_t mode) {
  // Unlike the mode given when a file is created, this one is not narrowed by the umask.
  if (::fchmod(file.fd(), mode) != 0) return last_failure();
  return {};
}

Sys<void> set_owner(const File& file, std::uint32_t owner, std::uint32_t group) {
  if (::fchown(file.fd(), owner, group) != 0) return last_failure();
  return {};
}

Sys<std::string> canonical_path(const std::string& path) {
  // Given null, realpath allocates the result, which is freed below. It fails unless the whole
  // path exists.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return last_failure();
  std::string out(resolved);
  std::free(resolved);
  return out;
}

Sys<void> make_folder(const std::string& path) {
  // The umask narrows 0777. Parents are not created, and an existing path fails with EEXIST.
  if (::mkdir(path.c_str(), 0777) != 0) return last_failure();
  return {};
}

Sys<void> set_modified_time(const File& file, std::int64_t seconds, std::int64_t nanoseconds) {
  // The first element is the access time, which UTIME_OMIT leaves as it is.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  if (::futimens(file.fd(), times) != 0) return last_failure();
  return {};
}

#ifdef BQ_TEST_SEAMS
namespace seams {
void fail_nth(Call call, int nth, int error) {
  Seam& seam = seam_table[static_cast<std::size_t>(call)];
  // The error is stored before the count, because the count arms the seam and another thread may
  // fire it at once.
  seam.error = error;
  seam.remaining = nth;
}
void disarm_all() {
  for (Seam& seam : seam_table) seam.remaining = 0;
}
bool fires(Call call) { return seam_fires(call); }
}  // namespace seams
#endif

}  // namespace bq::platform

namespace bq::platform {

// The umask call can read the mask only by setting it, which would disturb other threads creating
// files meanwhile; /proc shows it without a change.
std::uint32_t creation_mask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, status) != nullptr) {
      // The value is octal: "0022" is read as 18, the same number as 022.
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        found = true;
        break;
      }
    }
    std::fclose(status);
    if (found) return mask;
  }
  // Used when /proc cannot be read or has no such line; 022 takes write permission from group and
  // others.
  return 022;
}

}  // namespace bq::platform
