/*
 * Replaces one page of a text file with new text and copies the rest around it. save_text_page
 * checks the request, gets the page's byte range from read_text_page and encodes the text;
 * write_page_edit hands the resulting PageSplice to write_streamed, for which write_spliced writes
 * the head, the new bytes and the tail in that order. Where a CR and an LF would newly meet at an
 * edge of the page, one more CR is written between them, so that two line breaks don't become one.
 */
#include "large/page_edit.h"

#include <algorithm>
#include <cstring>

#include "documents/safe_write.h"
#include "large/large_text.h"
#include "large/stream_copy.h"
#include "platform/errors.h"
#include "platform/file_reads.h"

namespace bq::large {
namespace {

using documents::Bytes;
using documents::FileStamp;

constexpr const char* page_text_too_long_text = "A page can hold up to 2 MiB of replacement text.";
constexpr const char* empty_page_text = "The page has no file content to edit.";

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The size is compared first, since the iterator would otherwise point before the start of
// `bytes`.
bool ends_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> tail) {
  return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - tail.size());
}

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> head) {
  return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

// The file around the page streamed into the sibling; answers the new size.
std::expected<std::uint64_t, std::string> write_spliced(const std::string& path, const PageSplice& page,
                                                        const FileStamp& expected, documents::ContentSink& sink) {
  auto file = documents::open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  auto info = platform::file_info(*file);
  if (!info) return fail(platform::os_error_text(info.error()));
  // The file is opened anew here, so its stamp is checked again on this handle. The test of
  // page.end keeps the subtraction below from wrapping.
  if (documents::stamp_of(*info) != expected || page.end > info->size) return fail(documents::conflict_text);
  const std::uint64_t after = info->size - page.end;

  bool lf_follows = false;
  // An LF after the page matters only if the new text ends in a CR or the page is emptied. `after`
  // is tested first because bytes_match_at takes a read past the end for a conflict.
  if ((page.new_bytes.empty() || ends_with(page.new_bytes, page.cr)) && after >= page.lf.size()) {
    auto matched = bytes_match_at(*file, page.end, page.lf);
    if (!matched) return std::unexpected(matched.error());
    lf_follows = *matched;
  }
  // New text ending in CR before an LF would read as one break. A further CR makes it CR, CR LF,
  // which is two. An emptied page is left to `cr_before`, so that only one CR is put in.
  const bool cr_after = !page.new_bytes.empty() && lf_follows;
  bool cr_before = false;
  // The same at the front edge: a CR before the page would join an LF that starts the new text or,
  // if the page is emptied, the LF after it. The last test keeps the compared bytes behind the
  // byte-order mark and the subtraction from wrapping.
  if ((starts_with(page.new_bytes, page.lf) || (page.new_bytes.empty() && lf_follows)) &&
      page.start >= page.bom_length + page.cr.size()) {
    auto matched = bytes_match_at(*file, page.start - page.cr.size(), page.cr);
    if (!matched) return std::unexpected(matched.error());
    cr_before = *matched;
  }

  StreamCopier copier(*file);
  // The head includes the file's byte-order mark, which is why the new bytes must come without
  // one. A copy shorter than asked means that the file shrank, which is a conflict.
  auto before = copier.copy(0, page.start, sink);
  if (!before) return std::unexpected(before.error());
  if (*before != page.start) return fail(documents::conflict_text);
  if (cr_before) {
    if (auto written = sink.write(page.cr); !written) return std::unexpected(written.error());
  }
  if (auto written = sink.write(page.new_bytes); !written) return std::unexpected(written.error());
  if (cr_after) {
    if (auto written = sink.write(page.cr); !written) return std::unexpected(written.error());
  }
  auto rest = copier.copy(page.end, after, sink);
  if (!rest) return std::unexpected(rest.error());
  if (*rest != after) return fail(documents::conflict_text);
  // The two flags add up to 0, 1 or 2 extra CRs. Replacing bytes 100 to 200 of a 1000-byte file
  // with 50 bytes and one extra one-byte CR gives 100 + 50 + 800 + 1 = 951.
  return page.start + page.new_bytes.size() + after + (std::uint64_t(cr_before) + cr_after) * page.cr.size();
}

std::expected<Bytes, std::string> encode_without_bom(std::string_view text, documents::Encoding encoding) {
  auto bytes = documents::encode_text(text, encoding);
  if (!bytes) return std::unexpected(bytes.error());
  // Keeps the erase within range when the result is shorter than the mark.
  std::size_t bom = std::min(documents::bom_length(encoding), bytes->size());
  bytes->erase(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(bom));
  return bytes;
}

}  // namespace

std::expected<bool, std::string> bytes_match_at(const platform::File& file, std::uint64_t offset,
                                                std::span<const std::uint8_t> bytes) {
  // Compares at most 4 bytes; for a longer `bytes` the answer is false even if the first 4 match.
  // The whole range must lie within the file, as a short read is an error and not a mismatch.
  unsigned char found[4] = {};
  std::size_t count = std::min<std::size_t>(bytes.size(), sizeof found);
  auto read = platform::read_at(file, offset, {found, count});
  if (!read) return fail(platform::os_error_text(read.error()));
  if (*read != count) return fail(documents::conflict_text);  // the file got shorter
  return std::memcmp(found, bytes.data(), count) == 0 && count == bytes.size();
}

std::expected<documents::SaveResult, std::string> write_page_edit(const std::string& path, const PageSplice& splice,
                                                                  const FileStamp& expected,
                                                                  std::optional<documents::SaveBackup> backup) {
  // The lambda captures by reference, so it may be called only while this function runs.
  return write_streamed(
      path, [&](documents::ContentSink& sink) { return write_spliced(path, splice, expected, sink); }, expected,
      backup);
}

std::expected<documents::SaveResult, std::string> save_text_page(const std::string& path, std::uint64_t offset,
                                                                 const FileStamp& expected,
                                                                 documents::Encoding encoding, const std::string& text,
                                                                 std::optional<documents::SaveBackup> backup,
                                                                 const std::optional<std::string>& expected_hash) {
  if (auto exists = documents::require_existing_file(path); !exists) return std::unexpected(exists.error());
  // From here on `effective` takes the place of `expected`, so that reading the page and writing
  // the splice are held to the same stamp.
  auto effective = documents::reconcile_expected_stamp(path, expected, expected_hash);
  if (!effective) return std::unexpected(effective.error());
  // The limit is on the text as passed in; encoded it may be longer, as with ASCII letters in
  // UTF-16.
  if (text.size() > max_page_text) return fail(page_text_too_long_text);

  // A stamp that no longer matches is a conflict of the save, not of reading.
  auto page = read_text_page(path, offset, *effective, encoding);
  if (!page) return fail(page.error() == page_changed_text ? documents::conflict_text : page.error());
  // Without this an empty range would turn the replacement into an insertion.
  if (page->start == page->end) return fail(empty_page_text);

  auto new_bytes = encode_without_bom(text, encoding);
  if (!new_bytes) return std::unexpected(new_bytes.error());
  auto cr = encode_without_bom("\r", encoding);
  if (!cr) return std::unexpected(cr.error());
  auto lf = encode_without_bom("\n", encoding);
  if (!lf) return std::unexpected(lf.error());

  // The range replaced is the one read_text_page answered, not the caller's `offset`. The encoded
  // bytes are locals that last until write_page_edit returns.
  PageSplice splice{page->start, page->end, *new_bytes, *cr, *lf, documents::bom_length(encoding)};
  return write_page_edit(path, splice, *effective, backup);
}

}  // namespace bq::large
