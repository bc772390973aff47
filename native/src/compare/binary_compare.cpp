/*
 * Compares two files byte by byte and reports the first offset at which they differ, with the byte
 * of each side there. `compare_loop` does the reading for every entry point, from two handles that
 * must stand at their start. The path-based functions open the files and stamp them before and
 * after; the folder comparison's variant gets entries already open and checks them again in their
 * folders. If either file changed meanwhile, the result is discarded and an error returned, even
 * when a difference had been found.
 */
#include "compare/binary_compare.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "documents/file_stamp.h"
#include "platform/directory.h"
#include "platform/errors.h"

namespace bq::large {
namespace {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Fills `buffer` whole; a file that ends first is an I/O error.
std::expected<void, std::string> read_exact(const platform::File& file, unsigned char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    // A read may deliver fewer bytes than asked for, so the loop asks for the rest. With 65536
    // wanted and 40000 delivered, the next read asks for 25536 at offset 40000 of the buffer.
    auto read = platform::read_some(file, {buffer + done, count - done});
    if (!read) return fail(platform::os_error_text(read.error()));
    // The counts come from sizes taken earlier, so reaching the end here means that the file has
    // shrunk since.
    if (*read == 0) return fail("failed to fill whole buffer");
    done += *read;
  }
  return {};
}

// Compares the common length in blocks, then lets the sizes decide. For sizes 100000 and 70000 the
// common length is 70000, read as blocks of 65536 and 4464. If those agree, the difference is at
// 70000 and only the left byte is set, as the right file has ended.
std::expected<BinaryComparison, std::string> compare_loop(const platform::File& left, std::uint64_t left_size,
                                                          const platform::File& right, std::uint64_t right_size,
                                                          const workspace::SearchGuard* guard) {
  BinaryComparison out{left_size, right_size, std::nullopt, std::nullopt, std::nullopt};
  const std::uint64_t common = std::min(left_size, right_size);
  if (common > 0) {
    // Small files get a small buffer. No later block exceeds it, because each is limited by both
    // what remains and the block size.
    const auto buffer_size = static_cast<std::size_t>(std::min<std::uint64_t>(common, compare_block_size));
    std::vector<unsigned char> a(buffer_size);
    std::vector<unsigned char> b(buffer_size);
    for (std::uint64_t done = 0; done < common;) {
      // Checked once per block, so a cancel takes effect after at most one block from each file.
      // Without a guard the comparison cannot be canceled.
      if (guard != nullptr && guard->canceled()) return fail(comparison_canceled_text);
      const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(common - done, compare_block_size));
      if (auto r = read_exact(left, a.data(), k); !r) return std::unexpected(r.error());
      if (auto r = read_exact(right, b.data(), k); !r) return std::unexpected(r.error());
      // `memcmp` settles equal blocks quickly; the exact position is searched only in the one
      // block that differs. Both look at the first k bytes, since a shorter last block leaves old
      // bytes behind it.
      if (std::memcmp(a.data(), b.data(), k) != 0) {
        const auto at = static_cast<std::size_t>(
            std::mismatch(a.begin(), a.begin() + static_cast<long>(k), b.begin()).first - a.begin());
        // `done` counts the bytes of the earlier blocks: a mismatch at index 10 of the second
        // block is reported at 65546.
        out.difference = done + at;
        out.left_byte = a[at];
        out.right_byte = b[at];
        return out;
      }
      done += k;
    }
  }
  if (left_size == right_size) return out;
  unsigned char byte = 0;
  const platform::File& longer = left_size > right_size ? left : right;
  // Both handles now stand at `common`, so the next byte of the longer file is the first one the
  // shorter lacks. This also covers an empty file, where the difference is at 0.
  if (auto r = read_exact(longer, &byte, 1); !r) return std::unexpected(r.error());
  out.difference = common;
  (left_size > right_size ? out.left_byte : out.right_byte) = byte;
  return out;
}

// What a stamp tells, compared without formatting it.
bool same_version(const platform::FileInfo& a, const platform::FileInfo& b) {
  // Device and inode catch a file replaced by another of the same size and times; the times catch
  // a rewrite in place.
  return a.size == b.size && a.modified_seconds == b.modified_seconds &&
         a.modified_nanoseconds == b.modified_nanoseconds && a.changed_seconds == b.changed_seconds &&
         a.changed_nanoseconds == b.changed_nanoseconds && a.device == b.device && a.inode == b.inode;
}

// The stamp of what a path names now, from its metadata.
std::expected<documents::FileStamp, std::string> stamp_now(const std::string& path) {
  auto info = platform::path_info(path);
  if (!info) return fail(platform::os_error_text(info.error()));
  return documents::stamp_of(*info);
}

std::expected<BinaryComparison, std::string> compare_files(const platform::File& left, const std::string& left_path,
                                                           const platform::File& right, const std::string& right_path,
                                                           const workspace::SearchGuard* guard) {
  auto left_info = platform::file_info(left);
  if (!left_info) return fail(platform::os_error_text(left_info.error()));
  auto right_info = platform::file_info(right);
  if (!right_info) return fail(platform::os_error_text(right_info.error()));
  if (!documents::is_regular_file(*left_info) || !documents::is_regular_file(*right_info)) {
    return fail(not_two_files_text);
  }
  // Stamps and sizes come from the open handles before the first read, so a write during the
  // reading shows up against them.
  const documents::FileStamp left_stamp = documents::stamp_of(*left_info);
  const documents::FileStamp right_stamp = documents::stamp_of(*right_info);
  auto result = compare_loop(left, left_info->size, right, right_info->size, guard);
  if (!result) return result;
  // The second look goes through the path rather than the handle, so it describes whatever the
  // name leads to by now, including a file put in the old one's place.
  for (const auto& [path, before] : {std::pair{&left_path, &left_stamp}, std::pair{&right_path, &right_stamp}}) {
    auto after = stamp_now(*path);
    if (!after) return std::unexpected(after.error());
    if (*after != *before) return fail(changed_during_compare_text);
  }
  return result;
}

std::expected<BinaryComparison, std::string> compare_paths(const std::string& left_path, const std::string& right_path,
                                                           const workspace::SearchGuard* guard) {
  auto left = documents::open_shared_read(left_path);
  if (!left) return std::unexpected(left.error());
  auto right = documents::open_shared_read(right_path);
  if (!right) return std::unexpected(right.error());
  return compare_files(*left, left_path, *right, right_path, guard);
}

}  // namespace

std::expected<BinaryComparison, std::string> compare_binary(const std::string& left, const std::string& right) {
  return compare_paths(left, right, nullptr);
}

std::expected<BinaryComparison, std::string> compare_regular_files(const std::string& left, const std::string& right,
                                                                   const workspace::SearchGuard& guard) {
  return compare_paths(left, right, &guard);
}

std::expected<BinaryComparison, std::string> compare_open_entries(const workspace::OpenedEntry& left,
                                                                  const workspace::OpenedEntry& right,
                                                                  const workspace::SearchGuard& guard) {
  if (!documents::is_regular_file(left.info) || !documents::is_regular_file(right.info)) {
    return fail(not_two_files_text);
  }
  auto result = compare_loop(left.file, left.info.size, right.file, right.info.size, &guard);
  if (!result) return result;
  // The name is looked up in the folder that is still open, so `entry->folder` must outlive this
  // call.
  for (const workspace::OpenedEntry* entry : {&left, &right}) {
    auto now = platform::entry_info(*entry->folder, entry->name);
    if (!now) return fail(platform::os_error_text(now.error()));
    if (!same_version(*now, entry->info)) return fail(changed_during_compare_text);
  }
  return result;
}

workspace::FileComparer same_bytes_comparer() {
  // Cancellation, read errors and changed files come back as errors, never as "different", so the
  // caller can report them apart.
  return [](const workspace::OpenedEntry& a, const workspace::OpenedEntry& b,
            const workspace::SearchGuard& guard) -> std::expected<bool, std::string> {
    auto compared = compare_open_entries(a, b, guard);
    if (!compared) return std::unexpected(compared.error());
    return !compared->difference.has_value();
  };
}

}  // namespace bq::large
