#include "large/large_text.h"

#include <limits>

#include "documents/detection.h"
#include "documents/safe_write.h"
#include "documents/utf8.h"
#include "platform/errors.h"
#include "platform/file_reads.h"

namespace bq::large {
namespace {

using documents::Bytes;
using platform::os_error_text;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Reads exactly `length` bytes at `offset` (the caller knows they exist).
std::expected<Bytes, std::string> read_exact_at(const platform::File& file, std::uint64_t offset, std::size_t length) {
  Bytes bytes = zeroed_buffer(length);
  auto got = platform::read_at(file, offset, bytes);
  if (!got) return fail(os_error_text(got.error()));
  if (*got != length) return fail("failed to fill whole buffer");
  return bytes;
}

std::expected<std::uint64_t, std::string> snap_utf8(const platform::File& file, std::uint64_t p, std::uint64_t bom) {
  std::uint64_t from = p >= bom + 3 ? p - 3 : bom;
  auto bytes = read_exact_at(file, from, static_cast<std::size_t>(p - from + 1));
  if (!bytes) return std::unexpected(bytes.error());
  auto start = utf8_char_start(*bytes);
  return start ? from + *start : p;
}

std::expected<std::uint64_t, std::string> snap_utf16(const platform::File& file, std::uint64_t p, std::uint64_t size,
                                                     std::uint64_t bom, Encoding encoding) {
  p -= (p - bom) % 2;
  if (p >= bom + 2 && size - p >= 2) {
    auto bytes = read_exact_at(file, p - 2, 4);
    if (!bytes) return std::unexpected(bytes.error());
    auto units = documents::collect_utf16_units(*bytes, encoding);
    if (units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF) p -= 2;
  }
  return p;
}

std::expected<std::uint64_t, std::string> snap_after_line_feed(const platform::File& file, std::uint64_t p) {
  std::uint64_t from = p > line_look_back ? p - line_look_back : 0;
  auto bytes = read_exact_at(file, from, static_cast<std::size_t>(p - from));
  if (!bytes) return std::unexpected(bytes.error());
  for (std::size_t i = bytes->size(); i > 0; --i) {
    if ((*bytes)[i - 1] == 0x0A) return from + i;
  }
  return p;
}

}  // namespace

EncodingGeometry geometry(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8: return {0, 1, BoundaryRule::Utf8};
    case Encoding::Utf8Bom: return {3, 1, BoundaryRule::Utf8};
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: return {2, 2, BoundaryRule::Utf16};
    case Encoding::Utf32Le:
    case Encoding::Utf32Be: return {4, 4, BoundaryRule::Utf32};
    case Encoding::Utf16LeNoBom:
    case Encoding::Utf16BeNoBom: return {0, 2, BoundaryRule::Utf16};
    case Encoding::ShiftJis:
    case Encoding::Gbk:
    case Encoding::Big5:
    case Encoding::EucKr: return {0, 1, BoundaryRule::LineLookBack};
    case Encoding::Windows1252:
    case Encoding::Latin1:
    case Encoding::Ibm037:
    case Encoding::Ibm437:
    case Encoding::Windows1251: break;
  }
  return {0, 1, BoundaryRule::None};
}

std::uint64_t effective_bom_length(Encoding encoding, std::uint64_t size) {
  return std::min<std::uint64_t>(geometry(encoding).bom_length, size);
}

std::optional<std::size_t> utf8_char_start(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = bytes.size(); i > 0; --i) {
    if ((bytes[i - 1] & 0xC0) != 0x80) return i - 1;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> zeroed_buffer(std::size_t length) { return std::vector<std::uint8_t>(length, 0); }

std::expected<std::uint64_t, std::string> snap_page_boundary(const platform::File& file, std::uint64_t p,
                                                             std::uint64_t size, Encoding encoding) {
  EncodingGeometry shape = geometry(encoding);
  std::uint64_t bom = effective_bom_length(encoding, size);
  if (p <= bom) return bom;
  if (p >= size) return size;

  std::expected<std::uint64_t, std::string> snapped = p;
  switch (shape.rule) {
    case BoundaryRule::Utf8: snapped = snap_utf8(file, p, bom); break;
    case BoundaryRule::Utf16: snapped = snap_utf16(file, p, size, bom, encoding); break;
    case BoundaryRule::Utf32: snapped = p - (p - bom) % 4; break;
    case BoundaryRule::LineLookBack: snapped = snap_after_line_feed(file, p); break;
    case BoundaryRule::None: break;
  }
  if (!snapped) return snapped;
  p = *snapped;

  // Never between the CR and the LF of one line break.
  std::uint64_t unit = shape.code_unit;
  if (size - p >= unit && p >= shape.bom_length + unit) {
    auto pair = read_exact_at(file, p - unit, static_cast<std::size_t>(2 * unit));
    if (!pair) return std::unexpected(pair.error());
    auto decoded = documents::decode_with_encoding(*pair, encoding, false);
    if (decoded && decoded->text == "\r\n") p -= unit;
  }
  return p;
}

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
