// File-system calls the document modules need: opening, inspecting, writing,
// syncing and replacing files, extended attributes, permissions and folders.
// Failures are SystemErrors: their kind and the system's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"

struct stat;

namespace bq::platform {

template <class T>
using Sys = std::expected<T, SystemError>;

// What fstat or lstat tells about a file.
struct FileInfo {
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;  // type and permission bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;

  bool regular() const;
  bool folder() const;
  bool link() const;
  bool owner_writable() const;
  // This process owns the file or may change any file's permissions.
  bool owned_by_this_process() const;
  std::uint32_t permission_bits() const { return mode & 07777; }
};

// What a stat call filled in (for the platform's own modules).
FileInfo file_info_from_stat(const struct ::stat& st);

// An open file descriptor, closed when dropped.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void close();

 private:
  int fd_ = -1;
};

// Opens for reading without blocking on FIFOs or devices. A folder fails with
// EISDIR. With follow_links false a final symbolic link fails with ELOOP.
Sys<File> open_for_reading(const std::string& path, bool follow_links = true);
// Creates a new file, never over an existing one (EEXIST), with `mode`.
Sys<File> create_exclusive(const std::string& path, std::uint32_t mode);
// Creates the file, or empties the one there (a final link is not followed:
// ELOOP), for writing.
Sys<File> create_replacing(const std::string& path, std::uint32_t mode);
// Creates a file in `folder` that has no name until link_unnamed gives it
// one, so nothing of it is left when the process ends first. Fails where the
// file system (or the system) cannot do that.
Sys<File> create_unnamed(const std::string& folder, std::uint32_t mode);
// Gives a file from create_unnamed the name `to`; EEXIST when anything is there.
Sys<void> link_unnamed(const File& file, const std::string& to);
// Takes the exclusive advisory lock of `file` without waiting: false while
// another open file holds it. Released when the file is closed.
Sys<bool> try_lock(const File& file);
// The user this process acts as (the owner of the files it creates).
std::uint32_t current_user();

Sys<FileInfo> file_info(const File& file);
Sys<FileInfo> path_info(const std::string& path);  // follows links
Sys<FileInfo> link_info(const std::string& path);  // the link itself
// Whether this process may write the file at `path` (its effective user and
// groups, links followed): false for another user's file it has no write
// permission on, or a file on a read-only mount.
bool may_write(const std::string& path);

// Reads up to buffer.size() bytes; 0 at the end of the file.
Sys<std::size_t> read_some(const File& file, std::span<unsigned char> buffer);
Sys<void> write_all(const File& file, std::span<const unsigned char> bytes);
// Closes `file` on a thread of its own. Holding the old file of a replace open
// until then moves the freeing of its blocks off the caller's path.
void close_in_background(File file);

// Copies up to `count` bytes of `from` starting at `offset` to the current
// position of `to`, inside the kernel; answers how many were copied (fewer only
// at the end of `from`). Fails with EXDEV, ENOSYS or EINVAL where the file
// systems cannot do it, so the caller can copy through a buffer instead.
Sys<std::uint64_t> copy_range(const File& from, std::uint64_t offset, const File& to, std::uint64_t count);
// Starts writing the file's changed data to disk without waiting for it, so
// that a later sync_file of many files waits for their writes together.
// Where the system offers no such start it does nothing.
Sys<void> start_writeback(const File& file);
Sys<void> sync_file(const File& file);
Sys<void> sync_folder(const std::string& path);

// Moves `from` over `to` in one step, replacing what is there.
Sys<void> rename_replacing(const std::string& from, const std::string& to);
// Moves `from` to `to`; fails with EEXIST when anything is at `to`.
Sys<void> rename_without_replacing(const std::string& from, const std::string& to);
Sys<void> remove_file(const std::string& path);
// Removes a folder with everything in it (or a single file); nothing at `path`
// is not a failure.
Sys<void> remove_tree(const std::string& path);

// Extended attributes of an open file.
Sys<std::vector<std::string>> attribute_names(const File& file);
// ENODATA when absent; ERANGE when it grew while it was read.
Sys<std::vector<unsigned char>> read_attribute(const File& file, const std::string& name);
Sys<std::vector<unsigned char>> read_attribute(const std::string& path, const std::string& name);
Sys<void> write_attribute(const File& file, const std::string& name, std::span<const unsigned char> value);
Sys<void> remove_attribute(const File& file, const std::string& name);

Sys<void> set_mode(const File& file, std::uint32_t mode);
Sys<void> set_owner(const File& file, std::uint32_t owner, std::uint32_t group);

// The absolute path with every link resolved (realpath).
Sys<std::string> canonical_path(const std::string& path);

// Creates one folder (mode 0777 less the creation mask); EEXIST when anything is there.
Sys<void> make_folder(const std::string& path);
// Sets the last-write time of an open file, leaving its access time.
Sys<void> set_modified_time(const File& file, std::int64_t seconds, std::int64_t nanoseconds);

#ifdef BQ_TEST_SEAMS
// Test-only fault injection: the Nth call (1-based) of a kind from now fails
// with `error`; 0 disarms it.
namespace seams {
enum class Call { Write, Sync, Rename, SetAttribute, CreateUnnamed, Read };
void fail_nth(Call call, int nth, int error);
void disarm_all();
// True when this call of the kind is the one armed to fail; sets errno.
bool fires(Call call);
}  // namespace seams
#endif

}  // namespace bq::platform

namespace bq::platform {
// The process's file-creation mask (umask), read without changing it.
std::uint32_t creation_mask();
}  // namespace bq::platform
