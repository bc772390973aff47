#include "search/search_read.h"

#include <algorithm>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "documents/detection.h"
#include "documents/paths.h"
#include "documents/utf8.h"
#include "platform/file_reads.h"
#include "platform/file_system.h"
#include "search/line_count.h"

namespace bq::workspace {
namespace {

// Files are read in blocks of this size; a smaller file takes one read. The
// first block is small: a binary file mostly shows a NUL byte at its start.
constexpr std::size_t first_block_size = 16 * 1024;
constexpr std::size_t block_size = 256 * 1024;
static_assert(block_size <= ReadBuffer::kept_size, "a block is read into the kept buffer and scratch");

constexpr std::string_view binary_reason = "binary or unknown encoding";

std::string too_large_reason(std::uint64_t size) {
  return fmt::format("too large: {} MB, the limit is {} MB", size / (1024 * 1024),
                     max_search_file_size / (1024 * 1024));
}

bool has_nul(const unsigned char* bytes, std::size_t size) { return std::memchr(bytes, 0, size) != nullptr; }

enum class ByLines { Done, Whole, Binary, Unreadable, Interrupted };

// What the lines of a file's first `end` bytes hold, read again: whether they
// are UTF-8, and how many line breaks they hold. `end` lies after an LF.
struct Prefix {
  bool utf8 = true;
  std::uint64_t breaks = 0;
};

std::optional<Prefix> read_prefix_again(const platform::File& file, std::uint64_t end,
                                        const std::function<bool()>& interrupted, ReadBuffer& buffer) {
  // Needed only for a file whose first candidate comes late: its pages go
  // back once the count is made.
  unsigned char* const scratch = buffer.scratch();
  struct Release {
    ReadBuffer& buffer;
    ~Release() { buffer.release_scratch(); }
  } release{buffer};
  Prefix out;
  std::uint64_t at = 0;
  std::size_t carried = 0;  // a line begun in the last chunk
  while (at + carried < end) {
    if (interrupted()) return std::nullopt;
    if (carried == block_size) return std::nullopt;  // a line longer than a block: read whole instead
    const std::size_t asked =
        static_cast<std::size_t>(std::min<std::uint64_t>(block_size - carried, end - at - carried));
    auto got = platform::read_at(file, at + carried, std::span<unsigned char>(scratch + carried, asked));
    if (!got || *got == 0) return std::nullopt;
    const std::size_t held = carried + *got;
    const char* chars = reinterpret_cast<const char*>(scratch);
    const bool last = at + held >= end;
    const void* lf = last ? chars + held - 1 : memrchr(chars, '\n', held);
    if (lf == nullptr) {
      carried = held;
      continue;
    }
    const std::size_t cut = static_cast<std::size_t>(static_cast<const char*>(lf) - chars) + 1;
    const std::string_view lines(chars, cut);
    if (!documents::is_utf8(lines)) {
      out.utf8 = false;
      return out;
    }
    out.breaks += count_line_breaks(lines);
    std::memmove(scratch, scratch + cut, held - cut);
    at += cut;
    carried = held - cut;
  }
  return out;
}

// Reads a UTF-8 file block by block, handing `lines` each run of whole lines
// with the number of lines before it, as soon as it is read; only the
// unfinished last line is carried over. `Whole` when the bytes are no plain
// UTF-8 text after all (a byte-order mark or an invalid sequence): the caller
// reads the file whole then.
//
// With `may_match`, runs before the first that may hold a match are neither
// checked nor counted nor handed on; the first run that may match has them
// read again for that. A file that never may match is done without that,
// when its last byte is ASCII: whatever its encoding turns out to be, it then
// decodes, and holds no match.
ByLines read_by_lines(const platform::OpenedRegular& opened, ReadBuffer& buffer,
                      const std::function<bool()>& interrupted, const LinesSink& lines,
                      const std::function<bool(std::string_view)>* may_match) {
  buffer.reserve(ReadBuffer::kept_size, 0);
  std::uint64_t offset = 0;          // the file offset of the buffer's first byte
  std::size_t done = 0;              // bytes in the buffer
  bool wanted = true;                // whether `lines` asks for more
  bool screened = false;             // the opening bytes are tested
  std::uint64_t skipped = 0;         // file bytes passed over before the first run that may match
  std::uint64_t lines_before = 0;    // line breaks before `offset`, once nothing is passed over
  bool seen = may_match == nullptr;  // a run that may match was met
  const auto chars = [&] { return reinterpret_cast<const char*>(buffer.data()); };
  for (;;) {
    if (interrupted()) return ByLines::Interrupted;
    if (done == buffer.capacity()) {
      // A line longer than the buffer.
      if (offset + done > max_search_file_size) return ByLines::Unreadable;
      buffer.reserve(buffer.capacity() * 2, done);
    }
    const std::size_t asked =
        std::min<std::size_t>({offset + done == 0 ? first_block_size : block_size, buffer.capacity() - done});
    auto got = platform::read_at(opened.file, offset + done, std::span<unsigned char>(buffer.data() + done, asked));
    if (!got) return ByLines::Unreadable;
    // A byte-order mark decides the encoding before any NUL byte of UTF-16.
    if (offset + done == 0 && documents::sniff_bom(documents::ByteView(buffer.data(), *got))) return ByLines::Whole;
    if (has_nul(buffer.data() + done, *got)) return ByLines::Binary;
    done += *got;
    const bool end = *got == 0 || offset + done >= opened.size;
    if (!screened && (offset + done >= documents::binary_sample || end)) {
      screened = true;
      if (documents::looks_binary(documents::ByteView(buffer.data(), std::min(done, documents::binary_sample)))) {
        return ByLines::Binary;
      }
    }
    if (end && offset + done > max_search_file_size) return ByLines::Unreadable;
    if (!screened) continue;
    std::size_t cut = done;
    if (!end) {
      const void* last = memrchr(chars(), '\n', done);
      if (last == nullptr) continue;
      cut = static_cast<std::size_t>(static_cast<const char*>(last) - chars()) + 1;
    }
    const std::string_view run(chars(), cut);
    if (!seen && !(*may_match)(run)) {
      skipped = offset + cut;
      if (end) {
        if (done == 0 || static_cast<unsigned char>(run.back()) < 0x80) return ByLines::Done;
        // The last byte could end a character cut in two: look at it all.
        auto prefix = read_prefix_again(opened.file, offset, interrupted, buffer);
        if (!prefix) return interrupted() ? ByLines::Interrupted : ByLines::Whole;
        return prefix->utf8 && documents::is_utf8(run) ? ByLines::Done : ByLines::Whole;
      }
    } else {
      if (!seen) {
        seen = true;
        if (skipped > 0) {
          auto prefix = read_prefix_again(opened.file, skipped, interrupted, buffer);
          if (!prefix) return interrupted() ? ByLines::Interrupted : ByLines::Whole;
          if (!prefix->utf8) return ByLines::Whole;
          lines_before = prefix->breaks;
        }
      }
      // A run cut after an LF ends no character; the last one may.
      if (!documents::is_utf8(run)) return ByLines::Whole;
      if (wanted) wanted = lines(run, lines_before);
      if (wanted && !end) lines_before += count_line_breaks(run);
    }
    if (end) return ByLines::Done;
    std::memmove(buffer.data(), buffer.data() + cut, done - cut);
    offset += cut;
    done -= cut;
  }
}

// Whether the 16 bytes at `p` hold a byte that makes a unit a surrogate
// (D8 to DF) at the places of the units' high bytes.
bool surrogate_in_16(const unsigned char* p, bool little) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hit =
      _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xF8))), _mm_set1_epi8(static_cast<char>(0xD8)));
  return (static_cast<unsigned>(_mm_movemask_epi8(hit)) & (little ? 0xAAAAu : 0x5555u)) != 0;
#else
  for (int i = little ? 1 : 0; i < 16; i += 2) {
    if ((p[i] & 0xF8) == 0xD8) return true;
  }
  return false;
#endif
}

// A UTF-16 file with its byte-order mark, of which the buffer holds the first
// `have` bytes, read on block by block: Done when it is valid UTF-16 and no
// block may hold a match, so that it need not be decoded; Whole when it
// must be read and decoded whole (a block may match, or it is no valid
// UTF-16, which the decode then reports). The last `overlap` bytes of each
// block are kept for the next, so no text is missed across blocks.
ByLines scan_utf16(const platform::OpenedRegular& opened, ReadBuffer& buffer, std::size_t have,
                   const std::function<bool()>& interrupted, bool little,
                   const std::function<bool(std::string_view, bool)>& may_match, std::size_t overlap) {
  buffer.reserve(ReadBuffer::kept_size, have);
  overlap += overlap % 2;
  std::uint64_t offset = 0;  // the file offset of the buffer's first byte, always even
  std::size_t done = have;
  std::size_t checked = 2;  // buffer bytes whose units are checked; the mark is none
  bool high = false;        // the last unit checked is a high surrogate
  for (;;) {
    // Every whole unit read so far must pair its surrogates.
    const std::size_t limit = done - done % 2;
    const unsigned char* p = buffer.data();
    std::size_t i = checked;
    while (i + 2 <= limit) {
      if (!high) {
        while (i + 16 <= limit && !surrogate_in_16(p + i, little)) i += 16;
        if (i + 2 > limit) break;
      }
      const unsigned unit = little ? p[i] | (p[i + 1] << 8) : (p[i] << 8) | p[i + 1];
      i += 2;
      const bool is_high = unit >= 0xD800 && unit <= 0xDBFF;
      const bool is_low = unit >= 0xDC00 && unit <= 0xDFFF;
      if (high != is_low) return ByLines::Whole;
      high = is_high;
    }
    checked = i;
    if (may_match(std::string_view(reinterpret_cast<const char*>(p), limit), little)) return ByLines::Whole;
    if (interrupted()) return ByLines::Interrupted;
    // Keep the last bytes (and an odd one) for the next block.
    const std::size_t keep = std::min(limit, overlap) + done % 2;
    std::memmove(buffer.data(), buffer.data() + done - keep, keep);
    offset += done - keep;
    checked -= done - keep;
    done = keep;
    auto got = platform::read_at(opened.file, offset + done,
                                 std::span<unsigned char>(buffer.data() + done, buffer.capacity() - done));
    if (!got) return ByLines::Unreadable;
    if (*got == 0) return (offset + done) % 2 != 0 || high ? ByLines::Whole : ByLines::Done;
    done += *got;
    if (offset + done > max_search_file_size) return ByLines::Unreadable;
  }
}

void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A UTF-16 file with its byte-order mark, decoded block by block, its whole
// lines handed to `lines` as read_by_lines does; Whole when it is no valid
// UTF-16, which the whole decode then reports.
ByLines decode_utf16_by_lines(const platform::OpenedRegular& opened, ReadBuffer& buffer,
                              const std::function<bool()>& interrupted, bool little, const LinesSink& lines) {
  static thread_local std::string text;  // decoded, not handed on yet
  text.clear();
  buffer.reserve(ReadBuffer::kept_size, 0);
  std::uint64_t offset = 2;  // the file offset of the buffer's first byte: after the mark
  std::size_t carried = 0;   // an odd byte left from the last block
  char32_t high = 0;         // a high surrogate waiting for its low one
  bool wanted = true;
  std::uint64_t lines_before = 0;
  for (;;) {
    if (interrupted()) return ByLines::Interrupted;
    auto got = platform::read_at(opened.file, offset + carried,
                                 std::span<unsigned char>(buffer.data() + carried, buffer.capacity() - carried));
    if (!got) return ByLines::Unreadable;
    const std::size_t held = carried + *got;
    const bool end = *got == 0;
    if (offset + held > max_search_file_size) return ByLines::Unreadable;
    if (end && (held != 0 || high != 0)) return ByLines::Whole;  // an odd length, or a lone high surrogate
    const unsigned char* p = buffer.data();
    const std::size_t units = held - held % 2;
    for (std::size_t i = 0; i < units; i += 2) {
      const char32_t unit = little ? p[i] | (p[i + 1] << 8) : (p[i] << 8) | p[i + 1];
      if (high != 0) {
        if (unit < 0xDC00 || unit > 0xDFFF) return ByLines::Whole;
        put_utf8(text, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        high = 0;
      } else if (unit >= 0xD800 && unit <= 0xDBFF) {
        high = unit;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return ByLines::Whole;
      } else {
        put_utf8(text, unit);
      }
    }
    carried = held - units;
    if (carried != 0) buffer.data()[0] = buffer.data()[units];
    offset += units;
    if (!wanted) {
      text.clear();  // read on to the end, which may show the file is no UTF-16
    } else {
      std::size_t cut = text.size();
      if (!end) {
        const std::size_t lf = text.rfind('\n');
        cut = lf == std::string::npos ? 0 : lf + 1;
      }
      if (cut > 0) {
        const std::string_view run(text.data(), cut);
        wanted = lines(run, lines_before);
        if (wanted && !end) lines_before += count_line_breaks(run);
        text.erase(0, cut);
      }
    }
    if (end) {
      if (text.capacity() > 64 * 1024) std::string().swap(text);
      return ByLines::Done;
    }
  }
}

// A UTF-16 file looked at on its bytes, or decoded a block at a time, of
// which the buffer holds the first `have` bytes: what the search gets, or
// nothing when the file must be read and decoded whole.
std::optional<std::expected<SearchText, Unread>> read_utf16(const std::string& path,
                                                            const platform::OpenedRegular& opened, ReadBuffer& buffer,
                                                            std::size_t have, documents::Encoding encoding,
                                                            const std::function<bool()>& interrupted,
                                                            const ReadHints& hints) {
  const bool little = encoding == documents::Encoding::Utf16Le;
  auto outcome = [&](ByLines result, bool streamed) -> std::optional<std::expected<SearchText, Unread>> {
    switch (result) {
      case ByLines::Done: {
        SearchText out;
        (streamed ? out.streamed : out.undecoded) = true;
        out.encoding = encoding;
        return out;
      }
      case ByLines::Interrupted: return std::unexpected(Unread{});
      case ByLines::Unreadable: return std::unexpected(Unread{skipped_file_reason(path)});
      case ByLines::Binary:
      case ByLines::Whole: break;
    }
    return std::nullopt;
  };
  if (hints.may_match_utf16 != nullptr && !hints.encoding_needed) {
    if (auto out =
            outcome(scan_utf16(opened, buffer, have, interrupted, little, *hints.may_match_utf16, hints.utf16_overlap),
                    false)) {
      return out;
    }
  }
  if (hints.lines != nullptr) {
    if (auto out = outcome(decode_utf16_by_lines(opened, buffer, interrupted, little, *hints.lines), true)) return out;
  }
  return std::nullopt;
}

}  // namespace

ReadBuffer& ReadBuffer::of_this_thread() {
  static thread_local ReadBuffer buffer;
  return buffer;
}

void ReadBuffer::reserve(std::size_t size, std::size_t keep) {
  if (size <= capacity_) return;
  if (size <= kept_size) {
    // Taken whole at once: its pages count only once touched, while growing
    // it file by file left each smaller block touched in the allocator.
    size = kept_size;
    auto larger = std::make_unique_for_overwrite<unsigned char[]>(size);
    if (keep > 0) std::memcpy(larger.get(), data(), keep);
    bytes_ = std::move(larger);
    capacity_ = size;
    return;
  }
  if (size > large_.size()) {
    auto larger = platform::PrivateMemory::allocate(size);
    if (!larger) throw std::bad_alloc();
    if (keep > 0) std::memcpy(larger->data(), data(), keep);
    large_ = std::move(*larger);
  } else if (keep > 0) {
    std::memcpy(large_.data(), data(), keep);
  }
  in_large_ = true;
  capacity_ = large_.size();
}

void ReadBuffer::shrink() {
  if (!in_large_) return;
  large_.release_pages();
  in_large_ = false;
  capacity_ = bytes_ != nullptr ? kept_size : 0;
}

unsigned char* ReadBuffer::scratch() {
  if (scratch_.data() == nullptr) {
    auto block = platform::PrivateMemory::allocate(kept_size);
    if (!block) throw std::bad_alloc();
    scratch_ = std::move(*block);
  }
  return scratch_.data();
}

void ReadBuffer::release_scratch() { scratch_.release_pages(); }

std::expected<SearchText, Unread> read_search_text(const std::string& path, platform::EntryKind kind,
                                                   const SearchScope& scope, const LegacyPaths& legacy,
                                                   const std::function<bool()>& interrupted, ReadBuffer& buffer,
                                                   const ReadHints& hints) {
  // Only regular files are read; FIFOs, sockets and devices are never opened.
  if (kind == platform::EntryKind::Special) return std::unexpected(Unread{"no access"});
  auto opened = hints.folder != nullptr ? platform::open_regular_in(*hints.folder, *hints.name)
                                        : platform::open_regular_for_reading(path);
  if (!opened) return std::unexpected(Unread{skipped_file_reason(path)});
  if (interrupted()) return std::unexpected(Unread{});
  if (opened->size > max_search_file_size) return std::unexpected(Unread{too_large_reason(opened->size)});

  std::optional<std::string> key;
  if (!scope.fallback_encoding && (!scope.encodings.empty() || !legacy.empty())) {
    if (auto canonical = platform::canonical_path(path)) key = into_display_path(std::move(*canonical));
  }
  // Without an encoding asked for (and without a byte-order mark), a file is
  // binary as soon as a block shows a NUL byte, or its first 8 KiB too many
  // control bytes: reading stops there.
  bool screened = !scope.fallback_encoding && !(key && (scope.encodings.contains(*key) || legacy.contains(*key)));
  bool bom_known = !screened;
  bool controls_known = !screened;
  std::size_t nul_free = 0;  // the bytes known to hold no NUL
  const auto view = [&](std::size_t size) { return documents::ByteView(buffer.data(), size); };
  const auto binary = [] { return std::unexpected(Unread{std::string(binary_reason)}); };

  if (screened && hints.lines != nullptr && opened->size > ReadBuffer::kept_size) {
    switch (
        read_by_lines(*opened, buffer, interrupted, *hints.lines, hints.encoding_needed ? nullptr : hints.may_match)) {
      case ByLines::Done: {
        SearchText out;
        out.streamed = true;
        return out;
      }
      case ByLines::Binary: return binary();
      case ByLines::Unreadable: return std::unexpected(Unread{skipped_file_reason(path)});
      case ByLines::Interrupted: return std::unexpected(Unread{});
      case ByLines::Whole: break;
    }
  }

  // One buffer sized from the file, filled in blocks.
  std::size_t wanted = static_cast<std::size_t>(opened->size) + 1;
  buffer.reserve(wanted, 0);
  std::size_t done = 0;
  const auto unreadable = [&] { return std::unexpected(Unread{skipped_file_reason(path)}); };
  for (;;) {
    if (interrupted()) return std::unexpected(Unread{});
    if (done == wanted) {  // the file grew while read
      if (wanted > max_search_file_size) break;
      wanted = std::min<std::size_t>(max_search_file_size + 1, wanted * 2);
      buffer.reserve(wanted, done);
    }
    const std::size_t asked = std::min({done == 0 && screened ? first_block_size : block_size, wanted - done});
    auto got = platform::read_at(opened->file, done, std::span<unsigned char>(buffer.data() + done, asked));
    if (!got) return unreadable();
    if (*got == 0) break;
    done += *got;
    if (screened && !bom_known && done >= 4) {
      bom_known = true;
      // A byte-order mark decides the encoding; the whole file is decoded then,
      // unless its UTF-16 bytes cannot hold a match.
      if (auto bom = documents::sniff_bom(view(done))) {
        screened = false;
        const bool utf16 =
            bom->encoding == documents::Encoding::Utf16Le || bom->encoding == documents::Encoding::Utf16Be;
        if (utf16) {
          if (auto out = read_utf16(path, *opened, buffer, done, bom->encoding, interrupted, hints))
            return std::move(*out);
        }
        if (utf16) {
          done = 0;  // read again from the start, and whole
          buffer.reserve(wanted, 0);
          continue;
        }
      }
    }
    if (screened && bom_known) {
      if (has_nul(buffer.data() + nul_free, done - nul_free)) return binary();
      nul_free = done;
      if (!controls_known && done >= documents::binary_sample) {
        controls_known = true;
        if (documents::looks_binary(view(documents::binary_sample))) return binary();
      }
    }
    if (done == opened->size) break;  // all the bytes the file held when opened
  }
  if (done > max_search_file_size) return unreadable();
  opened->file.close();

  if (screened && !bom_known && documents::sniff_bom(view(done))) screened = false;
  if (screened) {
    if (has_nul(buffer.data() + nul_free, done - nul_free)) return binary();
    if (!controls_known && documents::looks_binary(view(std::min(done, documents::binary_sample)))) return binary();
    const std::string_view text(reinterpret_cast<const char*>(buffer.data()), done);
    // Bytes that cannot hold a match need no decoding when the encoding does
    // not matter: ending in ASCII, they decode in whatever encoding they are.
    if (hints.may_match != nullptr && !hints.encoding_needed && !(*hints.may_match)(text) &&
        (done == 0 || buffer.data()[done - 1] < 0x80)) {
      SearchText out;
      out.undecoded = true;
      return out;
    }
    if (documents::is_utf8(text)) {
      SearchText out;
      out.borrowed = text;
      out.in_buffer = true;
      return out;
    }
    // Read as Windows-1252 (which never fails), a text without a candidate
    // is not decoded at all.
    if (hints.may_match != nullptr && !(*hints.may_match)(text) &&
        documents::detect_cjk_encoding(view(done)) == documents::Encoding::Windows1252) {
      SearchText out;
      out.undecoded = true;
      out.encoding = documents::Encoding::Windows1252;
      return out;
    }
  }
  auto decoded = screened ? documents::decode_text(view(done), std::nullopt, true, true)
                          : decode_search_text(view(done), scope, key, legacy);
  // Bytes that are no text in any encoding the scope allows: the reason is
  // known without looking at the file again.
  if (!decoded) return std::unexpected(Unread{done > 0 ? std::string(binary_reason) : skipped_file_reason(path)});
  SearchText out;
  out.owned = std::move(decoded->text);
  out.encoding = decoded->encoding;
  return out;
}

std::optional<documents::DecodedText> decode_search_text(documents::ByteView bytes, const SearchScope& scope,
                                                         const std::optional<std::string>& key,
                                                         const LegacyPaths& legacy) {
  if (scope.fallback_encoding) return documents::decode_text_or_fallback(bytes, *scope.fallback_encoding);
  std::optional<documents::Encoding> requested;
  if (key) {
    if (auto it = scope.encodings.find(*key); it != scope.encodings.end()) {
      requested = it->second;
    } else if (legacy.contains(*key)) {
      requested = documents::Encoding::Windows1252;
    }
  }
  return documents::decode_text(bytes, requested, true);
}

std::optional<std::string> into_display_path(std::string path) {
  auto shown = documents::display_path(path);
  if (!shown) return std::nullopt;
  return std::move(*shown);
}

std::string skipped_file_reason(const std::string& path) {
  auto info = platform::path_info(path);
  // Only regular files are read; FIFOs, sockets and devices are never opened.
  if (!info || !info->regular()) return "no access";
  if (info->size > max_search_file_size) return too_large_reason(info->size);
  if (info->size == 0) return "empty";
  if (!platform::open_for_reading(path)) return "no access";
  return std::string(binary_reason);
}

}  // namespace bq::workspace
