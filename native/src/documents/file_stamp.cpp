/*
 * Turns what the system reports about an open file into one line of text, so that two versions of
 * a file can be told apart by comparing strings. A path is opened, the open handle is queried, its
 * times become 100-ns intervals, and format_stamp writes the parts in a fixed order; a failed open
 * or query comes back as the system's error text. stamp_identity cuts a piece out of that same
 * format, so it and format_stamp have to change together.
 */
#include "documents/file_stamp.h"

#include <charconv>

#include "platform/errors.h"

namespace bq::documents {

std::int64_t intervals_since_1601(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t seconds_1601_to_1970 = 11'644'473'600;
  // The rest below 100 ns is dropped: 1 s and 250 ns give 11'644'473'601 * 10'000'000 + 2 =
  // 116'444'736'010'000'002.
  return (seconds + seconds_1601_to_1970) * 10'000'000 + nanoseconds / 100;
}

namespace {

// Appends `value` in base 10 or 16 (lower case), as to_chars writes it.
template <class T>
void append_number(std::string& out, T value, int base) {
  // The longest number is 20 characters (an unsigned 64-bit value, or a sign and 19 digits), so
  // to_chars has room and its error code is not looked at.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
  out.append(digits, end);
}

}  // namespace

FileStamp format_stamp(const StampParts& parts) {
  // Written by hand: a folder comparison writes one for every file it meets.
  std::string out;
  out.reserve(128);
  append_number(out, parts.size, 10);
  out += ":SystemTime { intervals: ";
  append_number(out, parts.last_write, 10);
  out += " }";
  // A stamp with neither half has no bar, which is how stamp_identity knows that it names no file.
  if (!parts.basic && !parts.identity) return out;
  out += '|';
  // An identity without a change time still gets a 0 here, so the colon before the volume stays
  // where stamp_identity looks for it. The cast writes a negative time as its unsigned bit
  // pattern, without a minus sign.
  append_number(out, parts.basic ? static_cast<std::uint64_t>(parts.basic->change_time) : 0, 16);
  if (parts.identity) {
    out += ':';
    append_number(out, parts.identity->volume, 16);
    out += ":[";
    constexpr char hex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
      if (i > 0) out += ", ";
      const unsigned char byte = parts.identity->file_id[i];
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
    out += ']';
  }
  return out;
}

std::optional<std::string_view> stamp_identity(std::string_view stamp) {
  // "...|<change>:<volume>:[...]": the identity follows the first colon after the bar.
  std::size_t bar = stamp.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  // The search starts at the bar because the size is followed by colons of its own.
  std::size_t colon = stamp.find(':', bar);
  if (colon == std::string_view::npos) return std::nullopt;
  return stamp.substr(colon + 1);
}

FileStamp stamp_of(const platform::FileInfo& info) {
  StampParts parts;
  parts.size = info.size;
  parts.last_write = intervals_since_1601(info.modified_seconds, info.modified_nanoseconds);
  parts.basic = StampParts::Basic{intervals_since_1601(info.changed_seconds, info.changed_nanoseconds)};
  // The loop below fills eight of the sixteen identifier bytes and the rest keep their initial
  // zero: inode 0x0102 is stored as 02, 01, 00 and so on.
  StampParts::Identity identity;
  identity.volume = info.device;
  // The inode number in little-endian order, as a 128-bit identifier.
  for (int i = 0; i < 8; ++i) identity.file_id[i] = static_cast<unsigned char>(info.inode >> (8 * i));
  parts.identity = identity;
  return format_stamp(parts);
}

std::expected<FileStamp, std::string> stamp_handle(const platform::File& file) {
  auto info = platform::file_info(file);
  if (!info) return std::unexpected(platform::os_error_text(info.error()));
  return stamp_of(*info);
}

platform::Sys<platform::File> open_shared_read_raw(const std::string& path) {
  return platform::open_for_reading(path, true);
}

std::expected<platform::File, std::string> open_shared_read(const std::string& path) {
  auto file = open_shared_read_raw(path);
  if (!file) return std::unexpected(platform::os_error_text(file.error()));
  return std::move(*file);
}

std::expected<FileStamp, std::string> stamp_path(const std::string& path) {
  auto file = open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  // The stamp comes from the open handle, so it describes the file that was opened even if the
  // path is given to another one meanwhile.
  return stamp_handle(*file);
}

bool is_regular_file(const platform::FileInfo& info) { return info.regular(); }

}  // namespace bq::documents
