/*
 * Reads pages of a large file and runs Replace All on one without loading it whole.
 * replace_large_text checks the request and packs it into a ReplaceJob; stream_replacements then
 * runs the fitting matcher, and the same scan serves the count and the rewrite. A rewrite goes
 * through write_replaced_file, which accepts the result only if the scan finds the count the
 * caller confirmed. File stamps tie the steps together: a text page or a replacement checks the
 * stamp before its read and again after it, so bytes from two states of the file are not passed
 * off as one.
 */
#include "large/large_text.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "documents/detection.h"
#include "documents/line_breaks.h"
#include "documents/safe_write.h"
#include "documents/utf8.h"
#include "large/large_text_multiline.h"
#include "large/large_text_regex.h"
#include "large/stream_copy.h"
#include "platform/errors.h"
#include "platform/file_reads.h"

namespace bq::large {
namespace {

using documents::Bytes;
using platform::os_error_text;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace

namespace {

// The open of both page commands: a regular file, following links.
std::expected<std::pair<platform::File, platform::FileInfo>, std::string> open_regular(const std::string& path) {
  auto file = platform::open_for_reading(path, true);
  if (!file) {
    if (platform::error_kind(file.error()) == platform::ErrorKind::IsFolder) return fail(documents::not_regular_text);
    return fail(os_error_text(file.error()));
  }
  auto info = platform::file_info(*file);
  if (!info) return fail(os_error_text(info.error()));
  if (!documents::is_regular_file(*info)) return fail(documents::not_regular_text);
  return std::pair(std::move(*file), *info);
}

}  // namespace

std::expected<TextPage, std::string> read_text_page(const std::string& path, std::uint64_t offset,
                                                    const documents::FileStamp& expected, Encoding encoding) {
  auto opened = open_regular(path);
  if (!opened) return std::unexpected(opened.error());
  const auto& [file, info] = *opened;
  if (documents::stamp_of(info) != expected) return fail(page_changed_text);

  std::uint64_t size = info.size;
  // Offsets near the top of the 64-bit range would wrap around when the span is added, so the sum
  // saturates and is then clipped to the size. An offset at or past the end gives start == end, an
  // empty page.
  std::uint64_t far = offset > std::numeric_limits<std::uint64_t>::max() - page_span
                          ? std::numeric_limits<std::uint64_t>::max()
                          : offset + page_span;
  auto start = snap_page_boundary(file, std::min(offset, size), size, encoding);
  if (!start) return std::unexpected(start.error());
  auto end = snap_page_boundary(file, std::min(far, size), size, encoding);
  if (!end) return std::unexpected(end.error());

  Bytes bytes = zeroed_buffer(static_cast<std::size_t>(*end - *start));
  auto got = platform::read_at(file, *start, bytes);
  if (!got) return fail(os_error_text(got.error()));
  // Stamped again by path after the read, so a write or a swap of the file in the meantime turns
  // into an error. This precedes the length test below: a file cut short is then reported as
  // changed and not as a short buffer.
  auto after = documents::stamp_path(path);
  if (!after) return std::unexpected(after.error());
  if (*after != expected) return fail(page_changed_text);
  if (*got != bytes.size()) return fail("failed to fill whole buffer");

  auto decoded = documents::decode_with_encoding(bytes, encoding, false);
  if (!decoded) return fail(page_invalid_text);
  bool nul_allowed = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
  if (!nul_allowed && decoded->text.find('\0') != std::string::npos) return fail(page_invalid_text);
  return TextPage{*start, *end, std::move(decoded->text)};
}

// Checks no stamp, so the caller gets whatever the file holds now. The length is capped at 65,536
// before the buffer is allocated, and the buffer shrinks to what was read: 100 bytes asked for at
// 40 before the end yield 40.
std::expected<Bytes, std::string> read_page(const std::string& path, std::uint64_t offset, std::uint64_t length) {
  auto opened = open_regular(path);
  if (!opened) return std::unexpected(opened.error());
  Bytes bytes(static_cast<std::size_t>(std::min(length, read_page_limit)));
  auto got = platform::read_at(opened->first, offset, bytes);
  if (!got) return fail(os_error_text(got.error()));
  bytes.resize(*got);
  return bytes;
}

}  // namespace bq::large

// ---- Replace All on disk ------------------------------------------------------

namespace bq::large {
namespace {

using documents::ByteView;

constexpr const char* replace_length_text =
    "Enter text that encodes to 1–256 search bytes and up to 2 MiB of replacement text.";
constexpr const char* encoded_query_text = "Enter text that encodes to 1–256 search bytes.";
constexpr const char* count_changed_text = "The match count changed. Preview the replacement again.";
constexpr const char* too_large_text = "The replacement would make the file too large.";

// Walks the character starts of a double-byte text as the scan moves on.
class SequenceStarts {
 public:
  SequenceStarts(Encoding encoding, std::uint64_t start) : encoding_(encoding), next_(start) {}
  // Moves past every character that starts before `offset`; `data` holds the
  // file from `base` to `base + length`.
  void advance(const std::uint8_t* data, std::uint64_t base, std::size_t length, std::uint64_t offset) {
    // Stops at the first character start not below `offset`. next_ also has to lie inside the
    // window, because a character's length can only be read from bytes that are present; the
    // minimum of 1 keeps the walk moving.
    while (next_ < offset && next_ >= base && next_ < base + length) {
      const auto at = static_cast<std::size_t>(next_ - base);
      next_ += std::max<std::size_t>(1, double_byte_sequence_length(encoding_, ByteView(data + at, length - at)));
    }
  }
  // True only if a character begins exactly here. If `offset` falls on a trail byte, advance has
  // already stepped past it and next_ is greater. Call advance with the same offset first.
  bool starts_at(std::uint64_t offset) const { return next_ == offset; }

 private:
  Encoding encoding_;
  std::uint64_t next_;
};

}  // namespace

std::expected<std::string, std::string> detect_file_line_break(const std::string& path, Encoding encoding) {
  auto file = documents::open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  auto breaks = encode_line_breaks(encoding);
  if (!breaks) return std::unexpected(breaks.error());
  const std::size_t unit = breaks->unit;
  std::uint64_t at = geometry(encoding).bom_length;
  Bytes block(65536);
  // Carries a CR over to the next unit, even across blocks, because the unit after it decides
  // between CR LF and CR. A CR at the end of one block and an LF at the start of the next still
  // give CR LF.
  bool after_cr = false;
  while (true) {
    auto got = platform::read_at(*file, at, block);
    if (!got) return fail(os_error_text(got.error()));
    const std::size_t whole = *got / unit * unit;
    for (std::size_t i = 0; i < whole; i += unit) {
      const bool lf = std::memcmp(block.data() + i, breaks->lf.data(), unit) == 0;
      if (after_cr) return std::string(lf ? "\r\n" : "\r");
      if (lf) return std::string("\n");
      after_cr = std::memcmp(block.data() + i, breaks->cr.data(), unit) == 0;
    }
    if (*got < block.size()) return std::string(after_cr ? "\r" : "\n");
    at += *got;
  }
}

std::expected<ReplaceCount, std::string> replace_bytes_streaming(const platform::File& file, std::uint64_t size,
                                                                 std::uint64_t bom, std::size_t unit, Encoding encoding,
                                                                 ByteView pattern, ByteView replacement,
                                                                 OutputSink& sink) {
  if (auto copied = sink.copy(file, 0, bom); !copied) return std::unexpected(copied.error());
  const std::size_t p = pattern.size();
  const bool double_byte = is_double_byte(encoding);
  // Holds one block plus the tail carried over from the block before, which is at most p - 1
  // bytes, or 3 in a double-byte encoding if that is more.
  Bytes buffer(p + replace_block + 8);
  std::uint64_t consumed = bom;
  std::uint64_t base = bom;
  std::size_t kept = 0;
  std::uint64_t count = 0;
  SequenceStarts starts(encoding, bom);
  while (consumed < size) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size - consumed, replace_block));
    auto got = platform::read_at(file, consumed, {buffer.data() + kept, n});
    if (!got) return fail(os_error_text(got.error()));
    if (*got != n) return fail(documents::conflict_text);
    consumed += n;
    const std::size_t end = kept + n;
    const bool last = consumed == size;
    // A match has to start early enough to end inside the buffer, unless this is the last block.
    // With p = 4 and end = 65,536 the limit is 65,533: a match at 65,532 fits exactly, while one
    // starting later waits in the 3 kept bytes for the next block.
    std::size_t limit = last ? end : end - (p - 1);
    // Character starts need the bytes after them.
    if (double_byte && !last) limit = std::min(limit, end - 3);
    std::size_t pos = 0;
    std::size_t s = 0;
    while (s < limit) {
      const void* found = memmem(buffer.data() + s, end - s, pattern.data(), p);
      if (found == nullptr) break;
      const auto m = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - buffer.data());
      if (m >= limit) break;
      // memmem knows nothing of code units. In UTF-16 LE the bytes 00 41 00 42 contain 41 00, the
      // letter A, at byte 1, across two units; the grid test refuses it and the search resumes one
      // byte on. pos stays put, so refused bytes are still copied.
      if ((base + m - bom) % unit != 0) {
        s = m + 1;
        continue;
      }
      if (double_byte) {
        starts.advance(buffer.data(), base, end, base + m);
        // The second byte of a character can equal an ASCII byte: in Shift_JIS 95 5C is one
        // character, and a search for 5C must not hit its second half.
        if (!starts.starts_at(base + m)) {
          s = m + 1;
          continue;
        }
      }
      if (auto out = sink.write(ByteView(buffer.data() + pos, m - pos)); !out) return std::unexpected(out.error());
      if (auto out = sink.write(replacement); !out) return std::unexpected(out.error());
      ++count;
      pos = s = m + p;
    }
    // The last match may reach past the limit, so the copied part ends at whichever is further.
    // The rest moves to the front of the buffer and is searched along with the next block.
    const std::size_t w = std::max(limit, pos);
    if (auto out = sink.write(ByteView(buffer.data() + pos, w - pos)); !out) return std::unexpected(out.error());
    // Has to run before the memmove. Once base moves beyond next_, advance finds it outside the
    // window and stops moving, and later matches would be refused.
    if (double_byte) starts.advance(buffer.data(), base, end, base + w);
    std::memmove(buffer.data(), buffer.data() + w, end - w);
    kept = end - w;
    base += w;
  }
  if (kept != 0) {
    if (auto out = sink.write(ByteView(buffer.data(), kept)); !out) return std::unexpected(out.error());
  }
  std::uint64_t new_size = size;
  // The size is computed from the count, not from the sink. Growth is checked for overflow;
  // shrinking cannot go below zero because matches do not overlap and lie inside the file. Three
  // matches of 5 bytes replaced by 2 take 9 bytes off.
  if (replacement.size() >= p) {
    std::uint64_t grow = 0;
    if (__builtin_mul_overflow(count, replacement.size() - p, &grow) ||
        __builtin_add_overflow(new_size, grow, &new_size)) {
      return fail(too_large_text);
    }
  } else {
    new_size -= count * (p - replacement.size());
  }
  return ReplaceCount{count, new_size};
}

std::expected<ReplaceCount, std::string> stream_replacements(const ReplaceJob& job, OutputSink& sink, bool writing) {
  auto opened = open_unchanged(job.path, job.expected, job.bom);
  if (!opened) return std::unexpected(opened.error());
  const auto& [file, size] = *opened;

  std::expected<ReplaceCount, std::string> done;
  if (!job.expression) {
    done = replace_bytes_streaming(file, size, job.bom, job.unit, job.encoding, job.query, job.replacement, sink);
  } else if (!job.across_lines) {
    done = replace_regex_by_line(file, sink, size, job.encoding, *job.expression, job.template_text, job.line_break);
  } else {
    // A null sink makes replace_multiline count only, with no copying and no check for room on the
    // file's drive. It still expands and encodes each replacement, so a preview meets the same
    // template errors.
    done = replace_multiline(job.path, file, writing ? &sink : nullptr, size, job.expected, job.encoding,
                             *job.expression, job.template_text);
  }
  if (!done) return done;
  auto after = documents::stamp_path(job.path);
  if (!after) return std::unexpected(after.error());
  if (*after != job.expected) return fail(documents::conflict_text);
  return done;
}

std::expected<documents::SaveResult, std::string> write_replaced_file(const std::string& path,
                                                                      const documents::FileStamp& expected,
                                                                      std::optional<documents::SaveBackup> backup,
                                                                      const ReplaceJob& job, std::uint64_t confirmed) {
  auto fill = [&](documents::ContentSink& content) -> std::expected<std::uint64_t, std::string> {
    ContentOutput sink(content);
    auto done = stream_replacements(job, sink, true);
    if (!done) return std::unexpected(done.error());
    if (done->count != confirmed) return fail(count_changed_text);
    return done->size;
  };
  return write_streamed(path, fill, expected, backup);
}

std::expected<LargeReplaceResult, std::string> replace_large_text(const std::string& path, const ReplaceText& request) {
  if (request.query.empty() || (!request.regular_expression && request.query.size() > max_plain_query) ||
      request.replacement.size() > max_replacement) {
    return fail(replace_length_text);
  }
  const EncodingGeometry shape = geometry(request.encoding);
  ReplaceJob job;
  job.path = path;
  job.expected = request.expected;
  job.bom = shape.bom_length;
  job.unit = shape.code_unit;
  job.encoding = request.encoding;
  if (request.regular_expression) {
    job.across_lines = request.across_lines;
    if (request.across_lines) {
      auto compiled = check_regex_length(request.query, true);
      if (!compiled) return std::unexpected(compiled.error());
      job.expression = std::make_shared<const workspace::SearchPattern>(std::move(*compiled));
    } else {
      if (request.query.size() > max_regex_bytes) return fail(regex_too_long_text);
      auto compiled = workspace::build_search_regex(request.query, true, true, false, false, true);
      if (!compiled) return std::unexpected(compiled.error());
      job.expression = std::make_shared<const workspace::SearchPattern>(std::move(*compiled));
    }
    job.template_text = request.replacement;
  }
  if (request.replacement.find_first_of("\r\n") != std::string::npos) {
    auto detected = detect_file_line_break(path, request.encoding);
    if (!detected) return std::unexpected(detected.error());
    job.line_break = *detected;
  }
  bool identical = false;
  if (!request.regular_expression) {
    auto query = encode_without_mark(request.query, request.encoding);
    if (!query) return std::unexpected(query.error());
    // Measured again after encoding, as the bytes are what the scan matches: 100 ASCII letters
    // take 200 bytes in UTF-16 and pass, but 400 in UTF-32 and fail.
    if (query->size() > max_encoded_query) return fail(encoded_query_text);
    // Breaks are first brought to \n and then to the file's own, so a mixed replacement ends up
    // uniform. The query gets no such treatment and matches only the breaks it spells out.
    auto replacement = encode_without_mark(
        convert_line_breaks(documents::normalize_line_breaks(request.replacement), job.line_break), request.encoding);
    if (!replacement) return std::unexpected(replacement.error());
    job.query = std::move(*query);
    job.replacement = std::move(*replacement);
    identical = job.query == job.replacement;
  }

  DiscardSink discard;
  if (!request.confirmed_count) {
    auto counted = stream_replacements(job, discard, false);
    if (!counted) return std::unexpected(counted.error());
    return LargeReplaceResult{counted->count, std::nullopt};
  }
  // Confirming zero matches, or a replacement equal to the query, leaves nothing to change. The
  // scan still runs to verify the count, but the file is not rewritten and `saved` stays empty.
  if (*request.confirmed_count == 0 || identical) {
    auto counted = stream_replacements(job, discard, false);
    if (!counted) return std::unexpected(counted.error());
    if (counted->count != *request.confirmed_count) return fail(count_changed_text);
    return LargeReplaceResult{counted->count, std::nullopt};
  }
  auto saved = write_replaced_file(path, request.expected, request.backup, job, *request.confirmed_count);
  if (!saved) return std::unexpected(saved.error());
  return LargeReplaceResult{*request.confirmed_count, std::move(*saved)};
}

}  // namespace bq::large
