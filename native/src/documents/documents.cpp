/*
 * Opens documents for editing and writes them back, using file stamps to notice when the disk copy
 * has changed in between. Opening takes a stamp from the open handle, reads and decodes the bytes
 * or samples a large file, then stamps the path again and refuses on a difference. The caller
 * keeps that stamp and the content hash and passes them back when saving, where they decide
 * whether the write may go ahead. Failures travel as display texts in std::expected, while a
 * missing hash or undecodable text just leaves an optional empty.
 */
#include "documents/documents.h"

#include <fmt/format.h>

#include "documents/checksum.h"
#include "documents/detection.h"
#include "documents/paths.h"
#include "documents/safe_write.h"
#include "platform/errors.h"
#include "platform/file_reads.h"

namespace bq::documents {
namespace {

using platform::error_kind;
using platform::ErrorKind;
using platform::os_error_text;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Keeps the handle together with the info read from it, so the size and stamp used later describe
// the file actually opened.
struct OpenedRegular {
  platform::File file;
  platform::FileInfo info;
};

// The shared read open of a file that must be regular.
std::expected<OpenedRegular, std::string> open_regular(const std::string& path) {
  auto file = open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  auto info = platform::file_info(*file);
  if (!info) return fail(os_error_text(info.error()));
  if (!is_regular_file(*info)) return fail(not_regular_text);
  return OpenedRegular{std::move(*file), *info};
}

// Reads the whole of a small file in one buffer, one byte past its size so
// that growth shows.
std::expected<Bytes, std::string> read_whole(const platform::File& file, std::uint64_t size) {
  // For a size of 100 the buffer holds 101 bytes: a grown file fills all 101, a shrunken one gives
  // fewer than 100, and both fail the comparison below. An empty file reads 0 bytes and passes.
  Bytes bytes(static_cast<std::size_t>(size) + 1);
  auto got = platform::read_up_to(file, bytes);
  if (!got) return fail(os_error_text(got.error()));
  if (*got != size) return fail(changed_while_opening_text);
  bytes.resize(*got);
  return bytes;
}

// Drops the error text on purpose of its callers' flow: opening and saving go on without a hash
// when hashing fails.
std::optional<std::string> hash_of(ByteView bytes) {
  auto hash = sha256_hex(bytes);
  if (!hash) return std::nullopt;
  return std::move(*hash);
}

}  // namespace

std::expected<OpenedFile, std::string> open_file(const std::string& path, std::optional<Encoding> requested) {
  auto canonical = platform::canonical_path(path);
  if (!canonical) return fail(fmt::format("Couldn't open {}: {}", path, os_error_text(canonical.error())));
  auto opened = open_regular(*canonical);
  if (!opened) return std::unexpected(opened.error());
  auto& [file, info] = *opened;
  FileStamp stamp = stamp_of(info);

  OpenedFile result;
  // The limit is inclusive: exactly 16 MiB is read whole, one byte more takes the large-text
  // branch.
  if (info.size <= whole_file_limit) {
    auto bytes = read_whole(file, info.size);
    if (!bytes) return std::unexpected(bytes.error());
    file.close();
    // The stamp again right after the read: the bytes are that version's, and a
    // file that keeps growing (a log) is not refused for the time hashing and
    // decoding take.
    auto read_at = stamp_path(*canonical);
    if (!read_at) return std::unexpected(read_at.error());
    if (*read_at != stamp) return fail(changed_while_opening_text);
    result.content_hash = hash_of(*bytes);
    // Bytes that don't decode are not an error: the open succeeds with `text` and `encoding`
    // empty, and the hash, size and stamp still set.
    if (auto decoded = decode_text(*bytes, requested, true)) {
      result.text = std::move(decoded->text);
      result.encoding = decoded->encoding;
    }
  } else {
    auto encoding = detect_large_text_encoding(file, requested);
    if (!encoding) return std::unexpected(encoding.error());
    result.large_text_encoding = *encoding;
    // Detection has left the position after its sample, so the hash must start with a seek to 0.
    // If the seek or the hash fails, or the file is over 64 MiB, the open continues without a
    // hash.
    if (info.size <= content_hash_limit && platform::seek_to(file, 0)) {
      if (auto hash = hash_stream(file, info.size)) result.content_hash = std::move(*hash);
    }
    file.close();
    // Here the stamp is compared after hashing, so a change at any point of sampling or hashing
    // that alters the stamp refuses the open.
    auto after = stamp_path(*canonical);
    if (!after) return std::unexpected(after.error());
    if (*after != stamp) return fail(changed_while_opening_text);
  }

  auto shown = display_path(*canonical);
  if (!shown) return std::unexpected(shown.error());
  result.path = std::move(*shown);
  result.size = info.size;
  result.stamp = std::move(stamp);
  result.read_only = is_read_only(*canonical, info);
  return result;
}

std::expected<void, std::string> require_existing_file(const std::string& path) {
  auto seen = platform::link_info(path);
  // Only NotFound stops the caller; other errors, such as a denied lookup, count as success here
  // and are left to the steps that follow.
  if (!seen && error_kind(seen.error()) == ErrorKind::NotFound) return fail(vanished_text);
  return {};
}

std::expected<std::string, std::string> hash_file_guarded(const std::string& path, const FileStamp& expected) {
  auto file = open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  auto info = platform::file_info(*file);
  if (!info) return fail(os_error_text(info.error()));
  if (!is_regular_file(*info) || stamp_of(*info) != expected) return fail("The file changed before hashing.");
  auto hash = hash_stream(*file, info->size);
  if (!hash) return std::unexpected(hash.error());
  // Both stamps are needed: the handle follows the file that was hashed, while the path shows
  // whether another file has taken its place.
  auto during = stamp_handle(*file);
  if (!during) return std::unexpected(during.error());
  auto after = stamp_path(path);
  if (!after) return std::unexpected(after.error());
  if (*during != expected || *after != expected) return fail("The file changed while hashing.");
  return hash;
}

std::expected<FileStamp, std::string> reconcile_expected_stamp(const std::string& path, const FileStamp& expected,
                                                               const std::optional<std::string>& expected_hash) {
  // Without a hash nothing is read from disk, and `expected` goes on unchecked.
  if (!expected_hash) return expected;
  auto file = open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  auto current = stamp_handle(*file);
  if (!current) return std::unexpected(current.error());
  if (*current == expected) return current;
  // Only the metadata may have changed: the same bytes let the save through.
  auto hash = hash_file_guarded(path, *current);
  // A failed hash counts as a conflict too, so its own error text is lost. On a match the current
  // stamp is returned, since the old one would no longer match the file.
  if (hash && *hash == *expected_hash) return current;
  return fail(conflict_text);
}

std::expected<SaveInput, std::string> save_input(const SaveRequest& request) {
  // Encoding comes before any disk access, so text the encoding cannot hold fails with the target
  // untouched. The hash and size below must be taken before the bytes are moved out.
  auto bytes = encode_text(request.text, request.encoding.value_or(Encoding::Utf8));
  if (!bytes) return std::unexpected(bytes.error());
  SaveInput input;
  input.result.content_hash = hash_of(*bytes);
  input.result.size = bytes->size();
  input.bytes = std::move(*bytes);
  // `input.expected` stays empty on this return, so the write makes no stamp comparison.
  if (request.recreate || !request.expected) return input;
  if (auto exists = require_existing_file(request.path); !exists) return std::unexpected(exists.error());
  auto guard = reconcile_expected_stamp(request.path, *request.expected, request.expected_hash);
  if (!guard) return std::unexpected(guard.error());
  input.expected = std::move(*guard);
  return input;
}

std::expected<SaveResult, std::string> save_file(const SaveRequest& request) {
  auto input = save_input(request);
  if (!input) return std::unexpected(input.error());
  auto written = request.recreate ? recreate_file(request.path, input->bytes, request.backup)
                                  : write_file_guarded(request.path, input->bytes, input->expected, request.backup);
  if (!written) return std::unexpected(written.error());
  input->result.stamp = std::move(*written);
  return std::move(input->result);
}

std::expected<FileStamp, std::string> clear_read_only(const std::string& path, const FileStamp& expected) {
  auto stamp = stamp_path(path);
  if (!stamp) return std::unexpected(stamp.error());
  if (*stamp != expected) return fail(conflict_text);
  auto file = open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  auto info = platform::file_info(*file);
  if (!info) return fail(os_error_text(info.error()));
  // Adds the owner's write bit and keeps the others: 0444 becomes 0644.
  if (auto set = platform::set_mode(*file, info->permission_bits() | 0200); !set)
    return fail(os_error_text(set.error()));
  file->close();
  return stamp_path(path);
}

std::expected<std::string, std::string> resolve_save_destination(const std::string& path) {
  auto canonical = platform::canonical_path(path);
  if (canonical) return display_path(*canonical);
  if (error_kind(canonical.error()) != ErrorKind::NotFound) return fail(os_error_text(canonical.error()));
  // Not found: a dangling link keeps the canonical-path error.
  if (auto seen = platform::link_info(path); seen) {
    return fail(os_error_text(canonical.error()));
  } else if (error_kind(seen.error()) != ErrorKind::NotFound) {
    return fail(os_error_text(seen.error()));
  }
  // Nothing has this name yet, so only the folder can be resolved, and it must exist. With
  // `/a/link` pointing to `/a/real`, `/a/link/new.txt` becomes `/a/real/new.txt` before
  // display_path.
  auto name = file_name_of(path);
  auto folder = folder_of(path);
  if (!name || !folder) return fail("Invalid destination.");
  auto canonical_folder = platform::canonical_path(*folder);
  if (!canonical_folder) return fail(os_error_text(canonical_folder.error()));
  return display_path(join_path(*canonical_folder, *name));
}

}  // namespace bq::documents
