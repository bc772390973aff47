/*
 * Finds the first byte at which two files differ, reading both in step and block by block, so
 * memory use does not grow with the file size. The path entry points go through compare_paths,
 * which opens both files, stamps them from the open handles, compares, and stamps the paths again
 * before it lets a result out. The stream entry points go straight to compare_loop with the
 * caller's handles and sizes. Within each pair of entry points the difference is whether a guard
 * that can cancel the run is passed on.
 */
#include "large/binary_compare.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "documents/file_stamp.h"
#include "platform/errors.h"

namespace bq::large {
namespace {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Fills `buffer` whole; a file that ends first is an I/O error.
std::expected<void, std::string> read_exact(const platform::File& file, unsigned char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    // No offset is passed, so reading goes on from where the handle stands, and a call may bring
    // fewer bytes than asked for. Successive calls of this function therefore walk through the
    // file.
    auto read = platform::read_some(file, {buffer + done, count - done});
    if (!read) return fail(platform::os_error_text(read.error()));
    if (*read == 0) return fail("failed to fill whole buffer");
    done += *read;
  }
  return {};
}

// Both handles must stand at the start of their data, because the loop reads from their current
// position and moves them on. The sizes are the caller's word: a file that ends before the
// compared part does fails in read_exact.
std::expected<BinaryComparison, std::string> compare_loop(const platform::File& left, std::uint64_t left_size,
                                                          const platform::File& right, std::uint64_t right_size,
                                                          const workspace::SearchGuard* guard) {
  BinaryComparison out{left_size, right_size, std::nullopt, std::nullopt, std::nullopt};
  const std::uint64_t common = std::min(left_size, right_size);
  // With an empty side there is nothing to read in step, so the two buffers are not allocated.
  if (common > 0) {
    std::vector<unsigned char> a(compare_block_size);
    std::vector<unsigned char> b(compare_block_size);
    for (std::uint64_t done = 0; done < common;) {
      // Asked once per block, so a cancel takes effect before the next pair of reads.
      if (guard != nullptr && guard->canceled()) return fail(comparison_canceled_text);
      const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(common - done, compare_block_size));
      if (auto r = read_exact(left, a.data(), k); !r) return std::unexpected(r.error());
      if (auto r = read_exact(right, b.data(), k); !r) return std::unexpected(r.error());
      // Equal blocks are settled by memcmp alone, and just the first unequal one is searched.
      // Since it is unequal, the search stops before k and `at` is a valid index in both buffers.
      if (std::memcmp(a.data(), b.data(), k) != 0) {
        const auto at = static_cast<std::size_t>(
            std::mismatch(a.begin(), a.begin() + static_cast<long>(k), b.begin()).first - a.begin());
        out.difference = done + at;
        out.left_byte = a[at];
        out.right_byte = b[at];
        return out;
      }
      done += k;
    }
  }
  // The common part is equal here, so equal sizes mean equal content and `difference` stays empty.
  if (left_size == right_size) return out;
  unsigned char byte = 0;
  const platform::File& longer = left_size > right_size ? left : right;
  // The longer handle now stands right behind the common part, so one read gives its first extra
  // byte. For sizes 5 and 3 with the same first 3 bytes, `difference` becomes 3, left_byte is the
  // left file's fourth byte and right_byte stays empty.
  if (auto r = read_exact(longer, &byte, 1); !r) return std::unexpected(r.error());
  out.difference = common;
  (left_size > right_size ? out.left_byte : out.right_byte) = byte;
  return out;
}

std::expected<BinaryComparison, std::string> compare_paths(const std::string& left_path, const std::string& right_path,
                                                           const workspace::SearchGuard* guard) {
  auto left = documents::open_shared_read(left_path);
  if (!left) return std::unexpected(left.error());
  auto right = documents::open_shared_read(right_path);
  if (!right) return std::unexpected(right.error());
  auto left_info = platform::file_info(*left);
  if (!left_info) return fail(platform::os_error_text(left_info.error()));
  auto right_info = platform::file_info(*right);
  if (!right_info) return fail(platform::os_error_text(right_info.error()));
  if (!documents::is_regular_file(*left_info) || !documents::is_regular_file(*right_info)) {
    return fail(not_two_files_text);
  }
  // Stamps are taken before any content is read, so that a later change shows against them.
  const documents::FileStamp left_stamp = documents::stamp_of(*left_info);
  const documents::FileStamp right_stamp = documents::stamp_of(*right_info);
  auto result = compare_loop(*left, left_info->size, *right, right_info->size, guard);
  if (!result) return result;
  // The check also runs when a difference was found, since that may come from a half-finished
  // write. It stamps the path, not the open handle.
  for (const auto& [path, before] : {std::pair{&left_path, &left_stamp}, std::pair{&right_path, &right_stamp}}) {
    auto after = documents::stamp_path(*path);
    if (!after) return std::unexpected(after.error());
    if (*after != *before) return fail(changed_during_compare_text);
  }
  return result;
}

}  // namespace

std::expected<BinaryComparison, std::string> compare_binary(const std::string& left, const std::string& right) {
  return compare_paths(left, right, nullptr);
}

std::expected<BinaryComparison, std::string> compare_regular_files(const std::string& left, const std::string& right,
                                                                   const workspace::SearchGuard& guard) {
  return compare_paths(left, right, &guard);
}

std::expected<BinaryComparison, std::string> compare_streams(const platform::File& left, std::uint64_t left_size,
                                                             const platform::File& right, std::uint64_t right_size) {
  return compare_loop(left, left_size, right, right_size, nullptr);
}

std::expected<BinaryComparison, std::string> compare_streams_cancellable(const platform::File& left,
                                                                         std::uint64_t left_size,
                                                                         const platform::File& right,
                                                                         std::uint64_t right_size,
                                                                         const workspace::SearchGuard& guard) {
  return compare_loop(left, left_size, right, right_size, &guard);
}

}  // namespace bq::large
