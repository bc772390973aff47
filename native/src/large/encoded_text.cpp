/*
 * Settles where bytes of a large text file may be cut, and how its line breaks and lines pass
 * between bytes and text. geometry() is the table the rest depends on: its mark length, unit size
 * and rule drive snap_page_boundary(), which picks one snapping helper, reads a few bytes around
 * the wanted position and then keeps CR LF whole. encode_line_breaks() takes its unit from the
 * same table. No state is kept between calls, and failures travel back as text. A caller opens
 * with open_unchanged() first, then passes the file and size it answers to the boundary functions.
 */
#include "large/encoded_text.h"

#include <algorithm>

#include "documents/detection.h"
#include "documents/file_stamp.h"
#include "documents/safe_write.h"
#include "documents/utf8.h"
#include "platform/errors.h"
#include "platform/file_reads.h"

namespace bq::large {
namespace {

using documents::Bytes;
using documents::ByteView;
using platform::os_error_text;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Reads exactly `length` bytes at `offset` (the caller knows they exist).
std::expected<Bytes, std::string> read_exact_at(const platform::File& file, std::uint64_t offset, std::size_t length) {
  Bytes bytes = zeroed_buffer(length);
  auto got = platform::read_at(file, offset, bytes);
  if (!got) return fail(os_error_text(got.error()));
  // A short read is an error, so a file that shrank never yields the buffer's leftover zeros as
  // content.
  if (*got != length) return fail("failed to fill whole buffer");
  return bytes;
}

// Reads at most four bytes ending with the one at p, the longest UTF-8 character, and never
// reaches into the mark. With a three-byte character at 8 to 10 and p = 10, bytes 7 to 10 are
// read, the lead is found at index 1 and the answer is 8. Four continuation bytes in a row are not
// valid UTF-8, so p then stays.
std::expected<std::uint64_t, std::string> snap_utf8(const platform::File& file, std::uint64_t p, std::uint64_t bom) {
  std::uint64_t from = p >= bom + 3 ? p - 3 : bom;
  auto bytes = read_exact_at(file, from, static_cast<std::size_t>(p - from + 1));
  if (!bytes) return std::unexpected(bytes.error());
  auto start = utf8_char_start(*bytes);
  return start ? from + *start : p;
}

std::expected<std::uint64_t, std::string> snap_utf16(const platform::File& file, std::uint64_t p, std::uint64_t size,
                                                     std::uint64_t bom, Encoding encoding) {
  // Units are counted from the end of the mark, so alignment is relative to bom.
  p -= (p - bom) % 2;
  // Needs a whole unit on each side of p; at the first unit, or before a lone last byte, there is
  // no pair to split.
  if (p >= bom + 2 && size - p >= 2) {
    auto bytes = read_exact_at(file, p - 2, 4);
    if (!bytes) return std::unexpected(bytes.error());
    auto units = documents::collect_utf16_units(*bytes, encoding);
    if (units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF) p -= 2;
  }
  return p;
}

// Trail bytes in the double-byte encodings are never as low as 0x0A, so an LF found here is a real
// one and a character starts right after it. The byte at p itself is not looked at. Without an LF
// in the look-back, p is returned as it came.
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
  // These two exits protect the helpers: past them p - bom cannot wrap around and the byte at p
  // exists.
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
  // Runs after snapping, since p must sit on a unit for the two units around it to decode. UTF-16
  // with a mark, CR at 10, LF at 12 and p = 13: snapping gives 12, the pair at 10 to 13 decodes to
  // CR LF, and p becomes 10. A pair that fails to decode leaves p alone.
  if (size - p >= unit && p >= shape.bom_length + unit) {
    auto pair = read_exact_at(file, p - unit, static_cast<std::size_t>(2 * unit));
    if (!pair) return std::unexpected(pair.error());
    auto decoded = documents::decode_with_encoding(*pair, encoding, false);
    if (decoded && decoded->text == "\r\n") p -= unit;
  }
  return p;
}

std::string convert_line_breaks(std::string text, std::string_view line_break) {
  if (line_break == "\n" || text.find('\n') == std::string::npos) return text;
  // A one-byte break keeps the length, so the text is changed in place; an empty break falls
  // through to the loop below and drops each LF.
  if (line_break.size() == 1) {
    std::replace(text.begin(), text.end(), '\n', line_break[0]);
    return text;
  }
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out.append(line_break);
    else out += c;
  }
  return out;
}

bool is_utf8_encoding(Encoding encoding) { return encoding == Encoding::Utf8 || encoding == Encoding::Utf8Bom; }

std::expected<Bytes, std::string> encode_without_mark(std::string_view text, Encoding encoding) {
  auto bytes = documents::encode_text(text, encoding);
  if (!bytes) return std::unexpected(bytes.error());
  // The clamp keeps the erase within the buffer when the encoded result is shorter than the mark.
  std::size_t mark = std::min(documents::bom_length(encoding), bytes->size());
  bytes->erase(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(mark));
  return bytes;
}

// The same four encodings have the LineLookBack rule in geometry() and a case in
// double_byte_sequence_length(), whose default is 1; keep the three in step.
bool is_double_byte(Encoding encoding) {
  return encoding == Encoding::ShiftJis || encoding == Encoding::Gbk || encoding == Encoding::Big5 ||
         encoding == Encoding::EucKr;
}

// bytes[0] must begin a character: a trail byte passed here would be taken for a lead.
std::size_t double_byte_sequence_length(Encoding encoding, ByteView bytes) {
  if (bytes.empty()) return 0;
  const std::uint8_t b = bytes[0];
  const int t = bytes.size() > 1 ? bytes[1] : -1;
  auto pair_unless_ascii = [&](bool trail_ok) -> std::size_t {
    if (t < 0) return 1;
    if (trail_ok) return 2;
    // A bad trail of 0x80 or more is consumed with its lead. In Shift_JIS, 0x81 0x20 gives 1 and
    // the space stands alone, while in EUC-KR 0x81 0xFF gives 2.
    return t >= 0x80 ? 2 : 1;  // an ASCII byte after a bad lead is read again
  };
  switch (encoding) {
    case Encoding::ShiftJis:
      // Bytes 0xA1 to 0xDF are single-byte katakana, which leaves 0x81 to 0x9F and 0xE0 to 0xFC as
      // leads.
      if (b <= 0x80 || (b >= 0xA1 && b <= 0xDF) || b == 0xA0 || b >= 0xFD) return 1;
      return pair_unless_ascii((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC));
    case Encoding::EucKr:
      if (b < 0x81 || b == 0xFF) return 1;
      return pair_unless_ascii(t >= 0x41 && t <= 0xFE);
    case Encoding::Big5:
      if (b < 0x81 || b == 0xFF) return 1;
      return pair_unless_ascii((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE));
    case Encoding::Gbk:
      if (b < 0x81 || b == 0xFF) return 1;
      if (t >= 0x30 && t <= 0x39) {
        // A digit can only belong to a four-byte sequence, so a view cut before the fourth byte
        // answers 1 even where the full bytes would give 4. Pass four bytes whenever the file has
        // them.
        if (bytes.size() < 4) return 1;
        const std::uint8_t third = bytes[2];
        const std::uint8_t fourth = bytes[3];
        return third >= 0x81 && third <= 0xFE && fourth >= 0x30 && fourth <= 0x39 ? 4 : 1;
      }
      return pair_unless_ascii((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE));
    default: return 1;
  }
}

std::expected<EncodedBreaks, std::string> encode_line_breaks(Encoding encoding) {
  auto cr = encode_without_mark("\r", encoding);
  if (!cr) return std::unexpected(cr.error());
  auto lf = encode_without_mark("\n", encoding);
  if (!lf) return std::unexpected(lf.error());
  return EncodedBreaks{std::move(*cr), std::move(*lf), geometry(encoding).code_unit, encoding};
}

std::expected<std::string, std::string> decode_line(Encoding encoding, ByteView bytes) {
  // UTF-8 bytes are already the text, so they are checked and copied; its errors keep their
  // detail, while a failure in another encoding becomes one fixed sentence.
  if (is_utf8_encoding(encoding)) {
    if (auto error = documents::validate_utf8(bytes)) return fail(documents::utf8_error_text(*error));
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  auto decoded = documents::decode_with_encoding(bytes, encoding, false);
  if (!decoded) return fail(line_invalid_text);
  return std::move(decoded->text);
}

std::expected<std::pair<platform::File, std::uint64_t>, std::string> open_unchanged(const std::string& path,
                                                                                    const std::string& expected,
                                                                                    std::uint64_t bom) {
  auto file = platform::open_for_reading(path, true);
  if (!file) {
    if (file.error().kind() == platform::ErrorKind::IsFolder) return fail(documents::conflict_text);
    return fail(os_error_text(file.error()));
  }
  // Stamp and size come from the open file rather than the path, so they describe the very file
  // that will be read.
  auto info = platform::file_info(*file);
  if (!info) return fail(os_error_text(info.error()));
  // The size check lets callers subtract bom from the size without wrapping around.
  if (!documents::is_regular_file(*info) || documents::stamp_of(*info) != expected || info->size < bom) {
    return fail(documents::conflict_text);
  }
  return std::pair(std::move(*file), info->size);
}

}  // namespace bq::large
