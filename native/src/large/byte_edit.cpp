/*
 * Changes a few bytes of a file by writing its whole new content through write_file_guarded, with
 * the caller's stamp as the condition. patch_bytes keeps the length and streams the content, so
 * file size does not matter: its writer callback runs write_patched, which copies the part before
 * the edit, the new bytes and the part after it. splice_bytes can change the length and builds the
 * result in memory, hence its size limit. Both compare the stamp and, where given, the old bytes
 * before producing content, and turn failures into texts for the user.
 */
#include "large/byte_edit.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "documents/safe_write.h"
#include "large/stream_copy.h"
#include "platform/errors.h"
#include "platform/file_reads.h"

namespace bq::large {
namespace {

using documents::FileStamp;
using documents::SaveBackup;

constexpr const char* overwrite_range_text = "The edit must overwrite existing bytes (1–256 at a time).";
constexpr const char* patch_changed_text = "File changed on disk. Reopen it before editing.";
constexpr const char* previous_changed_text = "The bytes at the match offset changed. Search again.";
constexpr const char* splice_range_text = "Choose 1–256 bytes to insert, replace, or delete.";
constexpr const char* splice_changed_text = "The file changed. Reopen it before editing bytes.";
constexpr const char* splice_file_too_large_text = "Inserting or deleting bytes supports files up to 16 MiB.";
constexpr const char* splice_result_too_large_text = "The edit would exceed 16 MiB.";
constexpr const char* invalid_offset_text = "Invalid byte offset.";
constexpr const char* splice_mismatch_text = "The bytes at this offset do not match. Review the edit again.";

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }
std::unexpected<std::string> fail_os(const platform::SystemError& error) { return std::unexpected(error.text()); }

// Stops at the largest value instead of wrapping. An offset of 2^64 - 1 plus 2 bytes would wrap to
// 1 and pass as inside the file; saturated, it fails the range check.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The file streamed into the temporary sibling with `bytes` in place of the
// ones at `offset`.
std::expected<void, std::string> write_patched(const std::string& path, std::uint64_t offset,
                                               std::span<const std::uint8_t> bytes, const FileStamp& expected,
                                               const std::optional<std::span<const std::uint8_t>>& previous,
                                               documents::ContentSink& sink) {
  const std::uint64_t end = offset + bytes.size();  // checked against the size before
  auto file = documents::open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  auto info = platform::file_info(*file);
  if (!info) return fail_os(info.error());
  const std::uint64_t size = info->size;
  // patch_bytes checked the size by path earlier, but this handle was opened later and may see
  // another file. The test also keeps `size - end` below from wrapping.
  if (size < end || !documents::is_regular_file(*info)) return fail(overwrite_range_text);
  if (documents::stamp_of(*info) != expected) return fail(patch_changed_text);

  // The bytes to be overwritten are looked at first, so a refused edit
  // copies nothing.
  std::vector<std::uint8_t> current(bytes.size(), 0);
  auto read = platform::read_at(*file, offset, current);
  if (!read) return fail_os(read.error());
  if (*read != current.size()) return fail(patch_changed_text);  // the file got shorter
  if (previous && !same_bytes(*previous, current)) return fail(previous_changed_text);

  StreamCopier copier(*file);
  // For a 10-byte file with 2 bytes at offset 4, this copies bytes 0 to 3, the edit follows, and
  // the last copy takes the 4 bytes from 6 on. The sink receives the parts in file order, so these
  // steps cannot be swapped.
  auto before = copier.copy(0, offset, sink);
  if (!before) return std::unexpected(before.error());
  if (*before != offset) return fail(patch_changed_text);
  if (auto written = sink.write(bytes); !written) return written;
  auto after = copier.copy(end, size - end, sink);
  if (!after) return std::unexpected(after.error());
  file->close();
  // A short count means the file ended early while it was copied; reporting success would leave
  // the new content without its tail.
  if (*after != size - end) return fail(patch_changed_text);
  return {};
}

}  // namespace

std::expected<FileStamp, std::string> patch_bytes(const std::string& path, std::uint64_t offset,
                                                  std::span<const std::uint8_t> bytes, const FileStamp& expected,
                                                  std::optional<std::span<const std::uint8_t>> previous,
                                                  std::optional<SaveBackup> backup) {
  auto info = platform::path_info(path);
  if (!info) return fail_os(info.error());
  const std::uint64_t size = info->folder() ? 0 : info->size;  // a folder has no bytes
  const std::uint64_t end = saturating_add(offset, bytes.size());
  // A folder counts as size 0, so a non-empty edit of one is refused here as out of range.
  if (bytes.empty() || bytes.size() > max_byte_edit || end > size) return fail(overwrite_range_text);

  // The lambda holds references to the arguments of this call, so it must not be used after
  // patch_bytes returns.
  documents::ContentWriter writer = [&](documents::ContentSink& sink) {
    return write_patched(path, offset, bytes, expected, previous, sink);
  };
  // Keeps the old file open over the replace, so its blocks are freed later.
  auto old_file = documents::open_shared_read(path);
  auto stamp = documents::write_file_guarded(path, writer, expected, backup);
  // The handle is given up whether or not the write succeeded. If it could not be opened, the edit
  // still goes on and just the delayed freeing is lost.
  if (old_file) platform::close_in_background(std::move(*old_file));
  if (!stamp) {
    // A conflict found by the guarded write gets the same text as one found in write_patched, so
    // the user sees one message for both. Other errors pass through unchanged.
    if (stamp.error() == documents::conflict_text) return fail(patch_changed_text);
    return std::unexpected(stamp.error());
  }
  return std::move(*stamp);
}

std::expected<documents::SaveResult, std::string> splice_bytes(const std::string& path, std::uint64_t offset,
                                                               std::span<const std::uint8_t> remove,
                                                               std::span<const std::uint8_t> insert,
                                                               const FileStamp& expected,
                                                               std::optional<SaveBackup> backup) {
  if ((remove.empty() && insert.empty()) || remove.size() > max_byte_edit || insert.size() > max_byte_edit)
    return fail(splice_range_text);

  auto file = documents::open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  auto info = platform::file_info(*file);
  if (!info) return fail_os(info.error());
  const std::uint64_t size = info->size;
  if (!documents::is_regular_file(*info)) return fail(splice_changed_text);
  if (documents::stamp_of(*info) != expected) return fail(splice_changed_text);
  // Tested before the buffer is allocated, so the size of a huge file never decides how much
  // memory is asked for.
  if (size > max_splice_file_size) return fail(splice_file_too_large_text);

  // One byte past the limit tells a file that grew since its size was taken.
  std::vector<std::uint8_t> content(static_cast<std::size_t>(size) + 1);
  std::uint64_t got = 0;
  // A read may bring less than asked for, so the loop runs until the buffer is full or the file
  // ends. An unchanged file ends with `got` equal to `size`, one short of the buffer.
  while (got < content.size()) {
    auto read = platform::read_at(*file, got, std::span(content).subspan(static_cast<std::size_t>(got)));
    if (!read) return fail_os(read.error());
    if (*read == 0) break;
    got += *read;
  }
  file->close();
  content.resize(static_cast<std::size_t>(got));

  // Makes the sum on the next line unable to wrap.
  if (offset > std::numeric_limits<std::uint64_t>::max() - remove.size()) return fail(invalid_offset_text);
  const std::uint64_t removed_end = offset + remove.size();
  // The order matters: the range test must come before subspan, which needs its range inside the
  // content. With nothing to remove, an offset equal to the size passes, so an insert can append
  // at the end of the file.
  if (got != size || removed_end > got ||
      !same_bytes(remove, std::span(content).subspan(static_cast<std::size_t>(offset), remove.size())))
    return fail(splice_mismatch_text);
  // Cannot go below zero, because the removed range was just shown to lie inside the file. A file
  // of exactly 16,777,216 bytes can still have bytes replaced one for one, but cannot grow.
  const std::uint64_t new_size = size - remove.size() + insert.size();
  if (new_size > max_splice_file_size) return fail(splice_result_too_large_text);

  auto at = content.begin() + static_cast<std::ptrdiff_t>(offset);
  // erase answers the position where the removed bytes stood, which is where the new ones go:
  // "abcdef" with "cd" at offset 2 replaced by "X" becomes "abXef".
  at = content.erase(at, at + static_cast<std::ptrdiff_t>(remove.size()));
  content.insert(at, insert.begin(), insert.end());

  // `expected` is passed on again to cover a change made after the content was read.
  auto stamp = documents::write_file_guarded(path, std::span<const unsigned char>(content), expected, backup);
  if (!stamp) return std::unexpected(stamp.error());
  return documents::SaveResult{std::move(*stamp), new_size, std::nullopt};
}

}  // namespace bq::large
