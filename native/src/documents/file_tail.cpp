/*
 * Reads only the end of a file that has grown and decodes it as a continuation of text the caller
 * already holds. One open handle serves every step: the identity is compared first, then the
 * sizes, then the bytes on disk just before the offset, and last the new bytes are decoded. An
 * error text means that the file could not be read or changed during the read. An empty optional
 * means that the caller cannot build on what it has.
 */
#include "documents/file_tail.h"

#include <algorithm>

#include "documents/detection.h"
#include "documents/documents.h"
#include "documents/safe_write.h"
#include "platform/errors.h"
#include "platform/file_reads.h"

namespace bq::documents {
namespace {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The same encoding without the byte-order mark handling.
Encoding without_bom(Encoding encoding) {
  // The appended bytes start in mid-file, where no mark is expected, so they are decoded under the
  // variant that has none.
  switch (encoding) {
    case Encoding::Utf8Bom: return Encoding::Utf8;
    case Encoding::Utf16Le: return Encoding::Utf16LeNoBom;
    case Encoding::Utf16Be: return Encoding::Utf16BeNoBom;
    default: return encoding;
  }
}

bool read_exactly(const platform::File& file, std::uint64_t offset, Bytes& into) {
  // A short read counts as a failure too: the caller sized the buffer from the file's size, so
  // missing bytes mean that the file shrank.
  auto got = platform::read_at(file, offset, into);
  return got && *got == into.size();
}

}  // namespace

std::expected<std::optional<AppendedText>, std::string> read_appended_text(const std::string& path,
                                                                           const FileStamp& expected,
                                                                           std::uint64_t offset,
                                                                           const std::string& known,
                                                                           Encoding encoding) {
  auto file = open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  auto info = platform::file_info(*file);
  if (!info) return fail(platform::os_error_text(info.error()));
  if (!is_regular_file(*info)) return fail(not_regular_text);
  const FileStamp stamp = stamp_of(*info);
  auto identity = stamp_identity(stamp);
  // Only the identity is compared, since an append changes the size and the times. An expected
  // stamp without an identity never matches.
  if (!identity || *identity != stamp_identity(expected)) return std::nullopt;
  const std::uint64_t size = info->size;
  // This keeps size - offset below from wrapping around. Equal values are allowed and give an
  // empty text.
  if (size < offset || size > whole_file_limit) return std::nullopt;

  auto encoded = encode_text(known, encoding);
  if (!encoded) return std::nullopt;
  const std::size_t mark = bom_length(encoding);
  // The known text sits after the mark; the mark itself is checked too.
  Bytes expected_start(encoded->begin(), encoded->begin() + static_cast<std::ptrdiff_t>(mark));
  // With a 3-byte mark and the known text "abc", encoded holds 6 bytes: the offset must be at
  // least 6, and reading starts at offset - 3.
  Bytes expected_end(encoded->begin() + static_cast<std::ptrdiff_t>(mark), encoded->end());
  if (offset < mark + expected_end.size()) return std::nullopt;
  const std::uint64_t from = offset - expected_end.size();
  // A writer may be caught in the middle of a code unit: 3 new bytes in a 2-byte encoding cannot
  // be decoded yet.
  if ((size - offset) % code_unit_size(encoding) != 0) return std::nullopt;
  // The binary test of a whole read looks at the first bytes; appends that
  // reach into them are left to it.
  if (encoding == Encoding::Utf8Bom && offset < binary_sample) return std::nullopt;

  if (mark > 0) {
    Bytes start(mark);
    if (!read_exactly(*file, 0, start)) return fail(changed_while_opening_text);
    if (start != expected_start) return std::nullopt;
  }
  // The known end and the new bytes come from one read, so the comparison and the decoded text
  // rest on the same bytes. The size limit above bounds this allocation.
  Bytes bytes(static_cast<std::size_t>(size - from));
  if (!read_exactly(*file, from, bytes)) return fail(changed_while_opening_text);
  if (!std::equal(expected_end.begin(), expected_end.end(), bytes.begin())) return std::nullopt;
  // Appends leave the bytes read as they were; a file now shorter was rewritten meanwhile.
  auto after = platform::file_info(*file);
  if (!after) return fail(platform::os_error_text(after.error()));
  if (after->size < size) return fail(changed_while_opening_text);

  ByteView appended = ByteView(bytes).subspan(expected_end.size());
  auto decoded = decode_with_encoding(appended, without_bom(encoding), false);
  if (!decoded || decoded->text.find('\0') != std::string::npos) return std::nullopt;
  // The size and stamp are those taken before the read, so bytes appended since then are left for
  // the next call, which can use this size as its offset.
  return AppendedText{stamp, size, std::move(decoded->text)};
}

}  // namespace bq::documents
