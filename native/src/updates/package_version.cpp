/*
 * Finds a version text inside an ELF executable by walking its program headers to the note
 * segments and then through the notes in each. release_version first fills a buffer of at most
 * version_note_window bytes, from the plain file or from one archive entry, and
 * version_in_executable parses that buffer in memory. A read failure comes back as an error text,
 * while a head without the note gives an empty optional. Offsets and sizes come from the file
 * itself, so they are compared with the buffer's length before they are used.
 */
#include "updates/package_version.h"

#include <cstring>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "platform/file_system.h"

namespace bq::updates {
namespace {

constexpr std::uint32_t note_segment = 4;  // PT_NOTE

// Little-endian fields inside `bytes`; false when the field does not fit.
bool read_u16(std::span<const unsigned char> bytes, std::uint64_t at, std::uint16_t& out) {
  // Subtracting after the first test keeps the check exact for huge offsets, where `at + 2` could
  // wrap round to a small number.
  if (at > bytes.size() || bytes.size() - at < 2) return false;
  out = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
  return true;
}

bool read_u32(std::span<const unsigned char> bytes, std::uint64_t at, std::uint32_t& out) {
  if (at > bytes.size() || bytes.size() - at < 4) return false;
  out = 0;
  for (int i = 3; i >= 0; --i) out = out << 8 | bytes[at + static_cast<std::uint64_t>(i)];
  return true;
}

bool read_u64(std::span<const unsigned char> bytes, std::uint64_t at, std::uint64_t& out) {
  if (at > bytes.size() || bytes.size() - at < 8) return false;
  out = 0;
  for (int i = 7; i >= 0; --i) out = out << 8 | bytes[at + static_cast<std::uint64_t>(i)];
  return true;
}

// Rounds up to a multiple of `align`, which must not be zero: padded(13, 4) is 16 and padded(16,
// 4) stays 16.
std::uint64_t padded(std::uint64_t size, std::uint64_t align) { return (size + align - 1) / align * align; }

// The version note among the notes of one segment; each name and description
// starts at the segment's alignment from the segment's start.
std::optional<std::string> version_in_notes(std::span<const unsigned char> notes, std::uint64_t align) {
  std::uint64_t at = 0;
  // `at` never passes notes.size(), so this subtraction cannot wrap; 12 is the three 32-bit fields
  // that open a note.
  while (notes.size() - at >= 12) {
    std::uint32_t name_size = 0, desc_size = 0, type = 0;
    read_u32(notes, at, name_size);
    read_u32(notes, at + 4, desc_size);
    read_u32(notes, at + 8, type);
    std::uint64_t name_at = at + 12;
    // For the version note at offset 0 the name takes 12 bytes with its NUL, so it ends at 24 and
    // the description starts there for either alignment; its 64 bytes put the next note at 88.
    std::uint64_t desc_at = padded(name_at + name_size, align);
    // The name lies before desc_at, so this one check covers the name bytes compared below as
    // well.
    if (desc_at > notes.size() || notes.size() - desc_at < desc_size) return std::nullopt;
    if (name_size == version_note_owner.size() + 1 && type == version_note_type &&
        std::memcmp(notes.data() + name_at, version_note_owner.data(), version_note_owner.size()) == 0 &&
        notes[name_at + version_note_owner.size()] == 0) {
      const char* text = reinterpret_cast<const char*>(notes.data() + desc_at);
      // strnlen stops at desc_size, so a description filled to its end without a NUL is not read
      // past.
      std::string version(text, strnlen(text, desc_size));
      if (version.empty()) return std::nullopt;
      return version;
    }
    std::uint64_t next = desc_at + padded(desc_size, align);
    if (next > notes.size()) return std::nullopt;
    at = next;
  }
  return std::nullopt;
}

// The first bytes of the archive's entry `name` ("name" or "./name").
std::expected<std::vector<unsigned char>, std::string> archive_entry_head(const std::string& path,
                                                                          const std::string& name) {
  struct archive* reader = archive_read_new();
  archive_read_support_filter_gzip(reader);
  archive_read_support_format_tar(reader);
  std::expected<std::vector<unsigned char>, std::string> result = std::vector<unsigned char>{};
  // The error text belongs to the reader, so it is copied into `result` before archive_read_free
  // runs.
  auto fail = [&] {
    const char* text = archive_error_string(reader);
    result = std::unexpected(std::string(text ? text : "the release archive could not be read"));
  };
  if (archive_read_open_filename(reader, path.c_str(), 65536) != ARCHIVE_OK) {
    fail();
  } else {
    struct archive_entry* entry = nullptr;
    while (true) {
      int status = archive_read_next_header(reader, &entry);
      if (status == ARCHIVE_EOF) break;
      // Anything but ARCHIVE_OK ends the search as a failure, libarchive's warnings included.
      if (status != ARCHIVE_OK) {
        fail();
        break;
      }
      std::string_view entry_name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
      if (entry_name.starts_with("./")) entry_name.remove_prefix(2);
      // The first regular file with the name wins. When none matches, `result` stays an empty
      // vector, which the caller reads as a release without a version.
      if (entry_name != name || archive_entry_filetype(entry) != AE_IFREG) continue;
      std::vector<unsigned char> head(version_note_window);
      std::size_t filled = 0;
      // One read may return less than was asked for, so the loop goes on until the window is full
      // or the entry ends.
      while (filled < head.size()) {
        la_ssize_t got = archive_read_data(reader, head.data() + filled, head.size() - filled);
        if (got < 0) {
          fail();
          break;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
      }
      // Still true unless fail() has replaced the empty vector, so a half-read head is not
      // returned.
      if (result) {
        head.resize(filled);
        result = std::move(head);
      }
      break;
    }
  }
  archive_read_free(reader);
  return result;
}

std::expected<std::vector<unsigned char>, std::string> file_head(const std::string& path) {
  auto file = platform::open_for_reading(path);
  if (!file) return std::unexpected(file.error().text());
  std::vector<unsigned char> head(version_note_window);
  std::size_t filled = 0;
  while (filled < head.size()) {
    auto got = platform::read_some(*file, std::span(head).subspan(filled));
    if (!got) return std::unexpected(got.error().text());
    if (*got == 0) break;
    filled += *got;
  }
  head.resize(filled);
  return head;
}

}  // namespace

std::optional<std::string> version_in_executable(std::span<const unsigned char> head) {
  static constexpr unsigned char magic[] = {0x7f, 'E', 'L', 'F', 2 /* 64-bit */, 1 /* little-endian */};
  // 64 bytes is the size of the ELF64 header, so the three header reads below cannot fail and
  // their results need no check.
  if (head.size() < 64 || std::memcmp(head.data(), magic, sizeof magic) != 0) return std::nullopt;
  std::uint64_t table = 0;
  std::uint16_t entry_size = 0, entries = 0;
  read_u64(head, 32, table);
  read_u16(head, 54, entry_size);
  read_u16(head, 56, entries);
  // A 64-bit program header takes 56 bytes; larger entries are stepped over by their declared
  // size.
  if (entry_size < 56) return std::nullopt;
  for (std::uint16_t i = 0; i < entries; ++i) {
    std::uint64_t at = table + static_cast<std::uint64_t>(i) * entry_size;
    // With `table` inside the head and i * entry_size below 2^32, the sum in `at` has not wrapped
    // once both tests pass.
    if (table > head.size() || at > head.size()) return std::nullopt;
    std::uint32_t type = 0;
    std::uint64_t offset = 0, size = 0, align = 0;
    if (!read_u32(head, at, type) || !read_u64(head, at + 8, offset) || !read_u64(head, at + 32, size) ||
        !read_u64(head, at + 48, align)) {
      return std::nullopt;
    }
    // A note segment that is not wholly inside the head is skipped, and a later one may still hold
    // the version.
    if (type != note_segment || offset > head.size() || head.size() - offset < size) continue;
    if (auto version = version_in_notes(head.subspan(offset, size), align == 8 ? 8 : 4)) return version;
  }
  return std::nullopt;
}

std::expected<std::optional<std::string>, std::string> release_version(const std::string& path, bool archive,
                                                                       const std::string& executable_name) {
  auto head = archive ? archive_entry_head(path, executable_name) : file_head(path);
  if (!head) return std::unexpected(head.error());
  return version_in_executable(*head);
}

}  // namespace bq::updates
