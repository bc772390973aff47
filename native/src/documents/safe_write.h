// Safe write: new content goes to a temporary sibling that takes over the
// target's extended attributes, owner, mode and ACL, and replaces the target
// in one rename after its stamp was compared again.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/file_stamp.h"
#include "documents/save_backup.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"

namespace bq::documents {

inline constexpr const char* conflict_text = "File changed on disk. Use Save As to keep your edits.";
inline constexpr const char* not_regular_text = "Select a regular file.";

// The new content of a file until it takes the file's place. Named: ".tmp"
// plus six random letters and digits in the folder, created exclusively with
// mode 0600 and locked while open; removed when dropped unless it became a
// target. Unnamed where the file system allows, so that a process killed
// while saving leaves nothing behind.
class TemporarySibling {
 public:
  // A named sibling. Siblings of this user that no live process holds (left by
  // a copy that was killed) are removed from `folder` first.
  static std::expected<TemporarySibling, std::string> create(const std::string& folder);
  // An unnamed sibling where the file system allows, else create(folder).
  static std::expected<TemporarySibling, std::string> create_unnamed(const std::string& folder);

  TemporarySibling(TemporarySibling&& other) noexcept;
  TemporarySibling& operator=(TemporarySibling&&) = delete;
  ~TemporarySibling();

  // Empty while the sibling has no name.
  const std::string& path() const { return path_; }
  // The folder it was made in, which the content is placed into.
  const std::string& folder() const { return folder_; }
  const platform::File& file() const { return file_; }
  void keep() { kept_ = true; }
  // Puts the content at `destination` (in the sibling's folder) in one step,
  // replacing what is there or failing with an Exists error; the target shows the old
  // or the new content at every instant.
  platform::Sys<void> place(const std::string& destination, bool replace_existing);

 private:
  TemporarySibling(std::string folder, std::string path, platform::File file)
      : folder_(std::move(folder)), path_(std::move(path)), file_(std::move(file)) {}
  std::string folder_;
  std::string path_;
  platform::File file_;
  bool kept_ = false;
};

// Whether `name` is one the sibling namer makes.
bool is_temporary_sibling_name(std::string_view name);

// Where a writer routine puts the content; buffered, counts what it took.
class ContentSink {
 public:
  explicit ContentSink(const platform::File& file) : file_(&file) {}
  std::expected<void, std::string> write(std::span<const unsigned char> bytes);
  std::expected<void, std::string> flush();
  // Appends up to `count` bytes of `source` from `offset`, inside the kernel
  // where the file systems allow it; answers how many there were before
  // `source` ended.
  std::expected<std::uint64_t, std::string> copy_from(const platform::File& source, std::uint64_t offset,
                                                      std::uint64_t count);
  std::uint64_t written() const { return written_; }

 private:
  const platform::File* file_;
  std::vector<unsigned char> buffer_;
  std::uint64_t written_ = 0;
  platform::RangeCopier copier_;
};

// Fills the temporary file; its own error sentence ends the save.
using ContentWriter = std::function<std::expected<void, std::string>(ContentSink&)>;

// Writes `content` over `target` (or creates it). A folder, a link, a FIFO or
// device and a read-only target are refused before anything is written.
std::expected<FileStamp, std::string> write_file_guarded(const std::string& target,
                                                         std::span<const unsigned char> content,
                                                         const std::optional<FileStamp>& expected,
                                                         std::optional<SaveBackup> backup);
std::expected<FileStamp, std::string> write_file_guarded(const std::string& target, const ContentWriter& content,
                                                         const std::optional<FileStamp>& expected,
                                                         std::optional<SaveBackup> backup);

// write_file_guarded cut where the sibling is flushed, so that many writes can
// share their flushes: prepare does every step before the flush, and once the
// caller has flushed the sibling, place does the backup, the second stamp
// check and the move (the caller then flushes the folder).
struct WriteGuard {
  std::string target;
  bool replacing = false;             // the target existed
  std::optional<FileStamp> to_check;  // what the target must still be
  std::optional<SaveBackup> backup;
};
struct PreparedWrite {
  TemporarySibling sibling;
  WriteGuard guard;
};
std::expected<PreparedWrite, std::string> prepare_guarded_write(const std::string& target,
                                                                std::span<const unsigned char> content,
                                                                const std::optional<FileStamp>& expected,
                                                                std::optional<SaveBackup> backup);
std::expected<void, std::string> place_guarded_write(const WriteGuard& guard, TemporarySibling& sibling);

// Saves to a path whose file is gone, never replacing anything.
std::expected<FileStamp, std::string> recreate_file(const std::string& target, std::span<const unsigned char> content,
                                                    std::optional<SaveBackup> backup);

// The user.* extended attributes of `source` (except the backup marker) onto
// `destination`.
std::expected<void, std::string> copy_named_streams(const platform::File& source, const platform::File& destination);
// Owner and group (when permitted), mode and POSIX ACL of `source`.
std::expected<void, std::string> keep_permissions(const platform::File& source, const platform::File& destination);
// Moves the sibling to the target: the canonical folder joined with the name.
std::expected<void, std::string> replace_with_temp(TemporarySibling& sibling, const std::string& target,
                                                   bool replace_existing);

// Read-only for the editor: the owner's write bit is off, or this process
// may not write the file (another user's, a read-only mount).
bool is_read_only(const std::string& path, const platform::FileInfo& info);
// Why a write to `target` is refused, when it is read-only: the read-only
// sentence when clearing the owner's write bit would let this process write
// it, else the sentence that it may not write the file.
std::optional<std::string> read_only_refusal(const std::string& target, const platform::FileInfo& info);
std::string read_only_error(const std::string& target);
std::string no_write_permission_error(const std::string& target);

}  // namespace bq::documents
