/*
 * Searches and replaces with patterns that may span lines in files too large to load whole. The
 * file is first copied, page by page, into a temporary UTF-8 snapshot in which CR, LF and CR LF
 * are all \n, and a regex runs over the mapped copy. Each page records where it starts in the copy
 * and in the file, and SnapshotPositions uses that to turn a position in one into a position in
 * the other. One snapshot is cached behind a lock and reused while path, stamp, encoding and block
 * sizes agree. Replacing copies unmatched bytes from the file itself, not from the snapshot.
 */
#include "large/large_text_multiline.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "documents/line_breaks.h"
#include "documents/paths.h"
#include "documents/safe_write.h"
#include "documents/utf8.h"
#include "platform/errors.h"
#include "platform/file_reads.h"
#include "search/replace_template.h"

namespace bq::large {
namespace {

using documents::Bytes;
using documents::ByteView;
using documents::Encoding;
using platform::os_error_text;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

constexpr std::size_t write_block = 1024 * 1024;

bool is_utf16(Encoding e) {
  return e == Encoding::Utf16Le || e == Encoding::Utf16Be || e == Encoding::Utf16LeNoBom || e == Encoding::Utf16BeNoBom;
}
bool is_utf32(Encoding e) { return e == Encoding::Utf32Le || e == Encoding::Utf32Be; }
bool big_endian(Encoding e) { return e == Encoding::Utf16Be || e == Encoding::Utf16BeNoBom || e == Encoding::Utf32Be; }

std::uint32_t unit_at(const std::uint8_t* p, std::size_t unit, bool big) {
  if (unit == 2) return big ? (std::uint32_t(p[0]) << 8) | p[1] : (std::uint32_t(p[1]) << 8) | p[0];
  if (big) return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
  return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// ---- Writing the copy ------------------------------------------------------------

class CopyWriter {
 public:
  CopyWriter(const platform::File& file, std::uint64_t page) : file_(&file) {
    buffer_.reserve(static_cast<std::size_t>(write_block + 2 * page * 2));
  }
  std::expected<void, std::string> append(const char* data, std::size_t n) {
    buffer_.append(data, n);
    return buffer_.size() >= write_block ? flush() : std::expected<void, std::string>();
  }
  std::string& buffer() { return buffer_; }
  std::expected<void, std::string> flush() {
    // The total grows before the write and the buffer empties after it, so length() reads the same
    // before and after a flush. Page offsets taken from it depend on that.
    if (__builtin_add_overflow(total_, buffer_.size(), &total_)) return fail(snapshot_too_large_text);
    auto written =
        platform::write_all(*file_, {reinterpret_cast<const unsigned char*>(buffer_.data()), buffer_.size()});
    buffer_.clear();
    if (!written) return fail(os_error_text(written.error()));
    return {};
  }
  // Text bytes so far, buffered ones included.
  std::uint64_t length() const { return total_ + buffer_.size(); }

 private:
  const platform::File* file_;
  std::string buffer_;
  std::uint64_t total_ = 0;
};

// Reads the file from `from` in blocks, keeping what a step did not take.
class BlockReader {
 public:
  BlockReader(const platform::File& file, std::uint64_t from, std::uint64_t size, std::size_t read_size)
      : file_(&file), next_(from), size_(size), offset_(from) {
    // The extra 16 bytes guarantee room for reading. Callers can leave up to one page plus 7 bytes
    // unconsumed, and the read size may equal the page; without the margin a fill could ask for 0
    // bytes and the loop would never advance.
    buffer_.resize(read_size + 16);
  }
  // Reads more after the kept bytes; false when nothing is left.
  std::expected<bool, std::string> fill() {
    if (next_ >= size_) return false;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - have_, size_ - next_));
    auto got = platform::read_at(*file_, next_, {buffer_.data() + have_, want});
    if (!got) return fail(os_error_text(got.error()));
    if (*got != want) return fail(documents::conflict_text);
    have_ += want;
    next_ += want;
    return true;
  }
  void consume(std::size_t n) {
    std::memmove(buffer_.data(), buffer_.data() + n, have_ - n);
    have_ -= n;
    offset_ += n;
  }
  const std::uint8_t* data() const { return buffer_.data(); }
  std::size_t have() const { return have_; }
  bool at_end() const { return next_ >= size_; }
  std::uint64_t offset() const { return offset_; }  // file offset of data()[0]

 private:
  const platform::File* file_;
  Bytes buffer_;
  std::size_t have_ = 0;
  std::uint64_t next_;
  std::uint64_t size_;
  std::uint64_t offset_;
};

// Appends the UTF-8 text of a page whose line breaks are CR, LF or CR LF.
void append_normalized(std::string& out, const char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const void* cr = std::memchr(p + i, '\r', n - i);
    const std::size_t stop = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : n;
    out.append(p + i, stop - i);
    if (stop == n) break;
    out += '\n';
    i = stop + 1;
    // A CR LF pair gives one \n, so "a\r\nb\rc" becomes "a\nb\nc". This relies on the page not
    // ending between the two, or the LF would open the next page as a second break.
    if (i < n && p[i] == '\n') ++i;
  }
}

std::expected<void, std::string> fill_utf8(const platform::File& file, std::uint64_t bom, std::uint64_t size,
                                           const SnapshotBlocks& blocks, Utf8Snapshot& snapshot, CopyWriter& out) {
  BlockReader reader(file, bom, size, blocks.read);
  while (true) {
    auto more = reader.fill();
    if (!more) return std::unexpected(more.error());
    const std::uint8_t* in = reader.data();
    const std::size_t have = reader.have();
    const bool end = reader.at_end();
    std::size_t p = 0;
    // Unless the rest of the file is in the buffer, a page is cut only with at least 4 bytes
    // beyond it, so the tests on in[stop] and the validation window have real bytes to look at.
    // What is left over stays for the next fill.
    while (p < have && (end || have - p >= blocks.page + 4)) {
      std::size_t stop = p + static_cast<std::size_t>(std::min<std::uint64_t>(have - p, blocks.page));
      if (stop < have) {
        // Backs off from continuation bytes so that the next page starts with a lead byte. If stop
        // lands on the AC of E2 82 AC, two steps bring it to E2. Three steps are enough for a
        // valid sequence; invalid bytes are caught below.
        for (int steps = 0; steps < 3 && stop > p + 1 && (in[stop] & 0xC0) == 0x80; ++steps) --stop;
        if (in[stop - 1] == '\r' && in[stop] == '\n') --stop;
      }
      // Looks 3 bytes past the page so a sequence near its end is judged in full. An error that
      // begins at or after stop is ignored here: it may only come from the window's edge, and the
      // next page checks the same bytes again.
      const std::size_t checked = std::min(stop + 3, have);
      if (auto error = documents::validate_utf8(ByteView(in + p, checked - p));
          error && error->valid_up_to < stop - p) {
        // The reported position counts from the end of the mark across the whole file. With a
        // 3-byte mark, a buffer offset of 1,003, p = 200 and 5 valid bytes it is 1,205.
        documents::Utf8Error at{static_cast<std::size_t>(reader.offset() + p - bom) + error->valid_up_to,
                                error->error_length};
        return fail(documents::utf8_error_text(at));
      }
      const char* page = reinterpret_cast<const char*>(in + p);
      const bool plain = std::memchr(page, '\r', stop - p) == nullptr;
      // Recorded before the text is added, so out.length() is still where this page begins. A page
      // without CR is copied byte for byte, and `plain` lets file_offset answer by subtraction
      // without reading it.
      snapshot.pages.push_back({out.length(), reader.offset() + p, plain});
      if (plain) {
        out.buffer().append(page, stop - p);
      } else {
        append_normalized(out.buffer(), page, stop - p);
      }
      if (out.buffer().size() >= write_block) {
        if (auto flushed = out.flush(); !flushed) return flushed;
      }
      p = stop;
    }
    reader.consume(p);
    if (end && reader.have() == 0) return {};
  }
}

std::expected<void, std::string> fill_wide(const platform::File& file, std::uint64_t bom, std::uint64_t size,
                                           Encoding encoding, const SnapshotBlocks& blocks, Utf8Snapshot& snapshot,
                                           CopyWriter& out) {
  const std::size_t unit = is_utf16(encoding) ? 2 : 4;
  const bool big = big_endian(encoding);
  BlockReader reader(file, bom, size, blocks.read);
  while (true) {
    auto more = reader.fill();
    if (!more) return std::unexpected(more.error());
    const std::uint8_t* in = reader.data();
    const std::size_t have = reader.have();
    const bool end = reader.at_end();
    std::size_t p = 0;
    while (p < have && (end || have - p >= blocks.page + 2 * unit)) {
      std::size_t stop = p + static_cast<std::size_t>(std::min<std::uint64_t>(have - p, blocks.page));
      if (stop == have && (stop - p) % unit != 0) return fail(snapshot_invalid_text);
      if (stop < have) {
        // `last` is the unit before the cut. A high surrogate there is pushed to the next page to
        // join its low half, and a CR followed by LF likewise, so each page can be converted on
        // its own.
        const std::uint32_t last = unit_at(in + stop - unit, unit, big);
        if (unit == 2 && last >= 0xD800 && last <= 0xDBFF) stop -= unit;
        if (last == '\r' && unit_at(in + stop, unit, big) == '\n') stop -= unit;
      }
      snapshot.pages.push_back({out.length(), reader.offset() + p, false});
      std::string& text = out.buffer();
      const std::size_t before = text.size();
      // Sized for the worst case so the loop can store through `o` without bounds tests, then
      // trimmed to what was written. For 8 bytes of UTF-16 that is 4 units times 3, plus 8 spare:
      // 20 bytes.
      text.resize(before + (stop - p) / unit * (unit == 2 ? 3 : 4) + 8);  // the most a unit can take
      char* o = text.data() + before;
      std::size_t i = p;
      while (i < stop) {
        // Four ASCII units other than CR at a time.
        if (unit == 2 && i + 8 <= stop) {
          std::uint64_t w;
          std::memcpy(&w, in + i, 8);
          if (big) w = ((w & 0x00FF00FF00FF00FFull) << 8) | ((w >> 8) & 0x00FF00FF00FF00FFull);
          // XOR turns a CR lane into 0, and subtracting 1 from a zero lane sets its top bit, which
          // ~cr and the mask keep. For the units 61 62 0D 63 the third lane gives FFFF, so any_cr
          // is true and the next unit is taken singly instead.
          const std::uint64_t cr = w ^ 0x000D000D000D000Dull;
          const bool any_cr = ((cr - 0x0001000100010001ull) & ~cr & 0x8000800080008000ull) != 0;
          if ((w & 0xFF80FF80FF80FF80ull) == 0 && !any_cr) {
            o[0] = static_cast<char>(w);
            o[1] = static_cast<char>(w >> 16);
            o[2] = static_cast<char>(w >> 32);
            o[3] = static_cast<char>(w >> 48);
            o += 4;
            i += 8;
            continue;
          }
        }
        std::uint32_t c = unit_at(in + i, unit, big);
        i += unit;
        if (c < 0x80) {
          if (c == '\r') {
            *o++ = '\n';
            if (i < stop && unit_at(in + i, unit, big) == '\n') i += unit;
          } else {
            *o++ = static_cast<char>(c);
          }
          continue;
        }
        if (unit == 2 && c >= 0xD800 && c <= 0xDFFF) {
          // A low surrogate with no high one before it, or a high one at the very end of the page,
          // cannot be paired. The cut moves a single trailing high surrogate on, so one found here
          // is truly alone.
          if (c >= 0xDC00 || i >= stop) return fail(snapshot_invalid_text);
          const std::uint32_t low = unit_at(in + i, unit, big);
          if (low < 0xDC00 || low > 0xDFFF) return fail(snapshot_invalid_text);
          // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          i += unit;
        } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
          return fail(snapshot_invalid_text);
        }
        o += documents::put_utf8(o, static_cast<char32_t>(c));
      }
      text.resize(static_cast<std::size_t>(o - text.data()));
      if (text.size() >= write_block) {
        if (auto flushed = out.flush(); !flushed) return flushed;
      }
      p = stop;
    }
    reader.consume(p);
    if (end && reader.have() == 0) return {};
  }
}

// Handles the encodings other than UTF-8, UTF-16 and UTF-32, starting at offset 0. Pages are
// decoded and normalized one at a time, which works because snap_page_boundary does not cut a
// character or a CR LF pair.
std::expected<void, std::string> fill_legacy(const platform::File& file, std::uint64_t size, Encoding encoding,
                                             const SnapshotBlocks& blocks, Utf8Snapshot& snapshot, CopyWriter& out) {
  std::uint64_t o = 0;
  Bytes page;
  while (o < size) {
    auto e = snap_page_boundary(file, std::min(o + blocks.page, size), size, encoding);
    if (!e) return std::unexpected(e.error());
    if (*e <= o) e = std::min(o + blocks.page, size);
    page.resize(static_cast<std::size_t>(*e - o));
    auto got = platform::read_at(file, o, page);
    if (!got) return fail(os_error_text(got.error()));
    if (*got != page.size()) return fail(documents::conflict_text);
    auto decoded = documents::decode_with_encoding(page, encoding, false);
    if (!decoded) return fail(snapshot_invalid_text);
    snapshot.pages.push_back({out.length(), o, false});
    std::string text = documents::normalize_line_breaks(std::move(decoded->text));
    if (auto added = out.append(text.data(), text.size()); !added) return added;
    o = *e;
  }
  return {};
}

// ---- The cache ------------------------------------------------------------------------

struct CacheSlot {
  std::string path;
  documents::FileStamp stamp;
  Encoding encoding;
  SnapshotBlocks blocks;
  SharedSnapshot snapshot;
};

// `lock` guards the other two fields. Only the latest snapshot is kept, and since callers share
// ownership of it, dropping the slot does not pull the text from under a search still running.
struct Cache {
  std::mutex lock;
  bool poisoned = false;
  std::optional<CacheSlot> slot;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

// UTF-16 and the double-byte encodings can turn 2 bytes into 3, so half as much again is allowed
// for: 200 MB counts as 300. The others are counted at their file size.
std::uint64_t size_estimate(Encoding encoding, std::uint64_t size) {
  const bool grows = is_utf16(encoding) || encoding == Encoding::ShiftJis || encoding == Encoding::Gbk ||
                     encoding == Encoding::Big5 || encoding == Encoding::EucKr;
  if (!grows) return size;
  std::uint64_t total = size;
  if (__builtin_add_overflow(total, size / 2, &total)) return std::numeric_limits<std::uint64_t>::max();
  return total;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// Must be called with the cache's lock held. It answers from the slot or builds a new snapshot,
// and stores that one only after every step has succeeded.
std::expected<SharedSnapshot, std::string> build_locked(const std::string& path, const platform::File& file,
                                                        std::uint64_t size, Encoding encoding,
                                                        const documents::FileStamp& stamp, SnapshotBlocks blocks,
                                                        Cache& shared) {
  // Pages of whole 4-byte steps, at least 8, hold any character and break;
  // a read holds a page.
  blocks.page = std::max<std::uint64_t>(blocks.page / 4 * 4, 8);
  blocks.read = static_cast<std::size_t>(std::max<std::uint64_t>(blocks.read, blocks.page));
  if (shared.slot && documents::paths_equal(shared.slot->path, path) && shared.slot->stamp == stamp &&
      shared.slot->encoding == encoding && shared.slot->blocks == blocks) {
    return shared.slot->snapshot;
  }
  // Dropped before the free-space test, so the room the old copy takes can be given back unless
  // another caller still holds it. A build that fails leaves the cache empty.
  shared.slot.reset();

  const std::string folder = platform::temporary_folder();
  const std::uint64_t needed = saturating_add(size_estimate(encoding, size), free_space_margin);
  if (auto free = platform::free_space(folder); free && *free < needed) {
    return fail(free_space_text(needed, *free, "in the temporary folder's drive"));
  }
  auto temporary = platform::create_unnamed_temporary(folder);
  if (!temporary) return fail(os_error_text(temporary.error()));

  auto snapshot = std::make_shared<Utf8Snapshot>();
  snapshot->file = std::move(*temporary);
  snapshot->encoding = encoding;
  snapshot->file_size = size;
  const std::uint64_t bom = effective_bom_length(encoding, size);
  CopyWriter out(snapshot->file, blocks.page);
  std::expected<void, std::string> filled;
  if (is_utf8_encoding(encoding)) {
    filled = fill_utf8(file, bom, size, blocks, *snapshot, out);
  } else if (is_utf16(encoding) || is_utf32(encoding)) {
    filled = fill_wide(file, bom, size, encoding, blocks, *snapshot, out);
  } else {
    filled = fill_legacy(file, size, encoding, blocks, *snapshot, out);
  }
  if (!filled) return std::unexpected(filled.error());
  if (auto flushed = out.flush(); !flushed) return std::unexpected(flushed.error());
  // A closing entry with the full text length and file size. It gives the last page an end, since
  // load reads up to pages[page + 1], and it answers positions at the very end.
  snapshot->pages.push_back({out.length(), size, false});

  auto mapped = platform::ReadOnlyMapping::map(snapshot->file, out.length());
  if (!mapped) return fail(os_error_text(mapped.error()));
  snapshot->mapping = std::move(*mapped);

  // The copy took time, so the stamp is checked again before caching. Otherwise a mix of old and
  // new content could be stored under the old stamp and served to later searches.
  auto after = documents::stamp_path(path);
  if (!after) return std::unexpected(after.error());
  if (*after != stamp) return fail(documents::conflict_text);
  shared.slot = CacheSlot{path, stamp, encoding, blocks, snapshot};
  return SharedSnapshot(snapshot);
}

}  // namespace

std::string free_space_text(std::uint64_t needed, std::uint64_t free, std::string_view where) {
  auto megabytes = [](std::uint64_t bytes) { return bytes / 1048576 + (bytes % 1048576 != 0); };
  return fmt::format(
      "Not enough free disk space for a multi-line search of this file: it needs about {} MB {}, and {} MB is free. "
      "Free up space, or search one line at a time.",
      megabytes(needed), where, megabytes(free));
}

// The snapshot holds no CR, so a pattern asking for one could never match. A real CR or CR LF and
// the escapes \r, \r\n and \r?\n each become a single \n: a\r?\nb turns into a\nb.
std::string rewrite_line_breaks(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  const std::size_t n = pattern.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < n) {
      const char d = pattern[i + 1];
      if (d == 'Q') {
        // Between \Q and \E a backslash is literal, so only real CR characters are changed there.
        // Without \E the quoted part runs to the end of the pattern.
        const std::size_t close = pattern.find("\\E", i + 2);
        const std::size_t end = close == std::string_view::npos ? n : close + 2;
        for (std::size_t j = i; j < end; ++j) {
          if (pattern[j] == '\r') {
            out += '\n';
            if (j + 1 < end && pattern[j + 1] == '\n') ++j;
          } else {
            out += pattern[j];
          }
        }
        i = end;
        continue;
      }
      if (d == 'r') {
        out += "\\n";
        // The longer spelling is tried first: \r?\n is 5 characters long, \r\n is 4 and \r alone
        // is 2. Taking only \r from \r\n would ask for two breaks in a row.
        if (pattern.substr(i + 2, 3) == "?\\n") i += 5;
        else if (pattern.substr(i + 2, 2) == "\\n") i += 4;
        else i += 2;
        continue;
      }
      // Other escapes are copied as a pair. In an escaped backslash followed by r, the second
      // backslash must not be taken as the start of \r.
      out.append(pattern.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '\r') {
      out += '\n';
      i += (i + 1 < n && pattern[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Checks the length of the pattern as typed and then compiles the rewritten form, which is never
// longer. The result is meant for snapshot text, where every break is \n.
std::expected<workspace::SearchPattern, std::string> check_regex_length(std::string_view pattern, bool case_sensitive) {
  if (pattern.empty() || pattern.size() > max_regex_bytes) return fail(regex_too_long_text);
  workspace::PatternOptions options;
  options.case_insensitive = !case_sensitive;
  options.multi_line = true;
  options.dfa_budget = snapshot_dfa_budget;
  return workspace::SearchPattern::compile(rewrite_line_breaks(pattern), options);
}

std::expected<SharedSnapshot, std::string> build_utf8_snapshot(const std::string& path, const platform::File& file,
                                                               std::uint64_t size, Encoding encoding,
                                                               const documents::FileStamp& stamp,
                                                               const SnapshotBlocks& blocks) {
  Cache& shared = cache();
  std::unique_lock<std::mutex> held(shared.lock);
  if (shared.poisoned) return fail(poisoned_lock_text);
  try {
    return build_locked(path, file, size, encoding, stamp, blocks, shared);
  } catch (...) {
    shared.poisoned = true;
    throw;
  }
}

void discard_multiline_snapshot(const std::vector<std::string>& paths) {
  Cache& shared = cache();
  std::unique_lock<std::mutex> held(shared.lock);
  if (shared.poisoned || !shared.slot) return;
  for (const std::string& path : paths) {
    if (documents::paths_equal(shared.slot->path, path)) {
      shared.slot.reset();
      return;
    }
  }
}

// ---- Positions ------------------------------------------------------------------------------

SnapshotPositions::SnapshotPositions(const Utf8Snapshot& snapshot, const platform::File& file)
    : snapshot_(&snapshot), file_(&file) {
  if (auto breaks = encode_line_breaks(snapshot.encoding)) breaks_ = std::move(*breaks);
  const Encoding e = snapshot.encoding;
  // For single-byte encodings the UTF-8 length of all 256 byte values is worked out once, so step
  // needs no decoding. A byte that decodes to é counts 2 and one that decodes to € counts 3; an
  // undecodable one counts 1.
  if (!is_utf8_encoding(e) && !is_utf16(e) && !is_utf32(e) && !is_double_byte(e)) {
    single_lengths_.resize(256, 1);
    for (int b = 0; b < 256; ++b) {
      const std::uint8_t byte = static_cast<std::uint8_t>(b);
      if (auto decoded = documents::decode_with_encoding(ByteView(&byte, 1), e, false)) {
        single_lengths_[b] = static_cast<std::uint8_t>(std::max<std::size_t>(decoded->text.size(), 1));
      }
    }
  }
}

// Reads page `page` unless it is already in bytes_, and puts the walk back at its start. The
// closing entry is no page: page + 1 has to exist.
std::expected<void, std::string> SnapshotPositions::load(std::size_t page) {
  const auto& pages = snapshot_->pages;
  if (page_ != page) {
    bytes_.resize(static_cast<std::size_t>(pages[page + 1].file_offset - pages[page].file_offset));
    auto got = platform::read_at(*file_, pages[page].file_offset, bytes_);
    if (!got) return fail(os_error_text(got.error()));
    if (*got != bytes_.size()) return fail(documents::conflict_text);
    page_ = page;
  }
  at_ = 0;
  text_ = pages[page].text_offset;
  return {};
}

// Measures the character at at_ without moving: its bytes in the file and its bytes in the
// snapshot. It has to agree with what the fill functions wrote, or every later position in the
// page is off. € in UTF-16 gives 2 and 3, and a CR LF pair in UTF-8 gives 2 and 1.
SnapshotPositions::Step SnapshotPositions::step() const {
  const Encoding e = snapshot_->encoding;
  const std::uint8_t* p = bytes_.data() + at_;
  const std::size_t left = bytes_.size() - at_;
  if (is_utf8_encoding(e)) {
    if (p[0] == '\r') return {left > 1 && p[1] == '\n' ? 2u : 1u, 1};
    const std::size_t n = std::min(documents::utf8_sequence_length(p[0]), left);
    return {n, n};
  }
  if (is_utf16(e) || is_utf32(e)) {
    const std::size_t unit = is_utf16(e) ? 2 : 4;
    if (left < unit) return {left, 0};
    const bool big = big_endian(e);
    const std::uint32_t c = unit_at(p, unit, big);
    if (c == '\r') return {left >= 2 * unit && unit_at(p + unit, unit, big) == '\n' ? 2 * unit : unit, 1};
    if (unit == 2 && c >= 0xD800 && c <= 0xDBFF) return {4, 4};
    const std::size_t text = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    return {unit, text};
  }
  if (!breaks_.cr.empty() && p[0] == breaks_.cr[0]) {
    return {left > 1 && !breaks_.lf.empty() && p[1] == breaks_.lf[0] ? 2u : 1u, 1};
  }
  if (is_double_byte(e)) {
    if (p[0] < 0x80) return {1, 1};
    const std::size_t n = std::min(double_byte_sequence_length(e, ByteView(p, left)), left);
    auto decoded = documents::decode_with_encoding(ByteView(p, n), e, false);
    return {n, decoded ? decoded->text.size() : n};
  }
  return {1, single_lengths_.empty() ? 1u : single_lengths_[p[0]]};
}

std::expected<std::uint64_t, std::string> SnapshotPositions::file_offset(std::uint64_t q) {
  const auto& pages = snapshot_->pages;
  if (q >= pages.back().text_offset) return pages.back().file_offset;
  auto after = std::upper_bound(pages.begin(), pages.end() - 1, q,
                                [](std::uint64_t value, const SnapshotPage& page) { return value < page.text_offset; });
  const auto k = static_cast<std::size_t>(after - pages.begin()) - 1;
  if (pages[k].plain) return pages[k].file_offset + (q - pages[k].text_offset);
  // Going forward within the same page, the walk picks up where it stopped, so a run of rising
  // positions goes through the page once. A position behind it forces a rewind.
  if (page_ != k || text_ > q) {
    if (auto loaded = load(k); !loaded) return std::unexpected(loaded.error());
  }
  while (text_ < q && at_ < bytes_.size()) {
    const Step s = step();
    // A position inside a character maps to that character's start. For a page of "a\r\nb",
    // position 1 gives file offset 1, the CR, and position 2 gives 3, past the LF, so a match on
    // \n covers both bytes.
    if (text_ + s.text_bytes > q) break;
    text_ += s.text_bytes;
    at_ += s.file_bytes;
  }
  return pages[k].file_offset + at_;
}

// Works the other way and rounds up: an offset inside a character or a CR LF pair gives the
// position after it. In "a\r\nb", offset 2 gives text position 2, the b. Each call walks its page
// from the start.
std::expected<std::uint64_t, std::string> SnapshotPositions::text_position(std::uint64_t p) {
  const auto& pages = snapshot_->pages;
  if (p >= pages.back().file_offset) return pages.back().text_offset;
  auto after = std::upper_bound(pages.begin(), pages.end() - 1, p,
                                [](std::uint64_t value, const SnapshotPage& page) { return value < page.file_offset; });
  if (after == pages.begin()) return 0;
  const auto k = static_cast<std::size_t>(after - pages.begin()) - 1;
  if (auto loaded = load(k); !loaded) return std::unexpected(loaded.error());
  while (at_ < bytes_.size() && pages[k].file_offset + at_ < p) {
    const Step s = step();
    text_ += s.text_bytes;
    at_ += std::max<std::size_t>(s.file_bytes, 1);
  }
  return text_;
}

// ---- Searching ------------------------------------------------------------------------------

std::expected<std::optional<LargeRegexMatch>, std::string> find_multiline_regex(const std::string& path,
                                                                                const platform::File& file,
                                                                                std::uint64_t size,
                                                                                const FindRegex& query,
                                                                                const SnapshotBlocks& blocks) {
  auto pattern = check_regex_length(query.query, query.case_sensitive);
  if (!pattern) return std::unexpected(pattern.error());
  auto snapshot = build_utf8_snapshot(path, file, size, query.encoding, query.expected, blocks);
  if (!snapshot) return std::unexpected(snapshot.error());
  const std::string_view text = (*snapshot)->text();
  SnapshotPositions positions(**snapshot, file);

  const std::uint64_t c = std::max<std::uint64_t>(query.cursor, effective_bom_length(query.encoding, size));
  // Turns four cases into one bound: forward takes matches that start at v or later, backward
  // those that start before v. With the cursor at 10, forward inclusive and backward exclusive
  // give 10; forward exclusive and backward inclusive give 11.
  const std::uint64_t v = query.backwards == query.inclusive ? saturating_add(c, 1) : c;
  const bool past = v > size;
  std::uint64_t s = text.size();
  if (!past) {
    auto position = positions.text_position(v);
    if (!position) return std::unexpected(position.error());
    s = *position;
  }

  std::optional<workspace::MatchSpan> found;
  bool wrapped = false;
  if (!query.backwards) {
    if (!past) found = pattern->find_at(text, static_cast<std::size_t>(s));
    if (!found) {
      auto first = pattern->find_at(text, 0);
      if (first && (first->start < s || past)) {
        found = first;
        wrapped = true;
      }
    }
  } else {
    // A backward search runs through the matches from the front and keeps the latest one before s.
    // The one that ends the loop is saved in `last`, since the iterator has already passed it and
    // it may be the only match to wrap to.
    workspace::MatchIterator matches(*pattern, text);
    std::optional<workspace::MatchSpan> last;
    while (auto match = matches.next()) {
      if (!past && match->start >= s) {
        last = match;
        break;
      }
      found = match;
    }
    if (!found) {
      while (auto match = matches.next()) last = match;
      found = last;
      wrapped = found.has_value();
    }
  }
  if (!found) return std::optional<LargeRegexMatch>();
  auto offset = positions.file_offset(found->start);
  if (!offset) return std::unexpected(offset.error());
  return LargeRegexMatch{*offset, cut_match_text(text.substr(found->start, found->size())), wrapped};
}

// ---- Replacing --------------------------------------------------------------------------------

std::expected<ReplaceCount, std::string> replace_multiline(const std::string& path, const platform::File& file,
                                                           OutputSink* sink, std::uint64_t size,
                                                           const documents::FileStamp& stamp, Encoding encoding,
                                                           const workspace::SearchPattern& expression,
                                                           std::string_view replacement) {
  if (sink != nullptr) {
    if (auto folder = documents::folder_of(path)) {
      const std::uint64_t needed = saturating_add(size, free_space_margin);
      if (auto free = platform::free_space(*folder); free && *free < needed) {
        return fail(free_space_text(needed, *free, "on the file's drive"));
      }
    }
  }
  auto snapshot = build_utf8_snapshot(path, file, size, encoding, stamp);
  if (!snapshot) return std::unexpected(snapshot.error());
  const std::string_view text = (*snapshot)->text();
  SnapshotPositions positions(**snapshot, file);
  auto breaks = encode_line_breaks(encoding);
  if (!breaks) return std::unexpected(breaks.error());

  // The first line break of the file decides the template's.
  std::string line_break = "\n";
  if (const void* lf = std::memchr(text.data(), '\n', text.size())) {
    auto at = positions.file_offset(static_cast<std::uint64_t>(static_cast<const char*>(lf) - text.data()));
    if (!at) return std::unexpected(at.error());
    const std::size_t unit = breaks->unit;
    std::uint8_t codes[8] = {};
    // Reads the two units where the first break starts, or fewer at the end of the file. In UTF-16
    // LE, 0D 00 0A 00 gives CR LF, 0D 00 and anything else gives CR, and a first unit other than
    // CR leaves \n.
    auto got = platform::read_at(file, *at, {codes, std::min<std::uint64_t>(2 * unit, size - *at)});
    if (!got) return fail(os_error_text(got.error()));
    if (*got >= unit && std::memcmp(codes, breaks->cr.data(), unit) == 0) {
      line_break = *got >= 2 * unit && std::memcmp(codes + unit, breaks->lf.data(), unit) == 0 ? "\r\n" : "\r";
    }
  }
  const std::string prepared =
      convert_line_breaks(documents::normalize_line_breaks(std::string(replacement)), line_break);
  const std::size_t dollars = workspace::count_dollars(prepared);

  const std::uint64_t bom = effective_bom_length(encoding, size);
  if (sink != nullptr) {
    if (auto copied = sink->copy(file, 0, bom); !copied) return std::unexpected(copied.error());
  }
  std::uint64_t consumed = bom;
  std::uint64_t output = bom;
  std::uint64_t count = 0;
  workspace::MatchIterator matches(expression, text);
  workspace::Captures captures;
  std::string expansion;
  std::vector<std::optional<std::string>> rebuilt;
  while (matches.next(captures)) {
    const workspace::MatchSpan whole = captures.whole();
    auto start = positions.file_offset(whole.start);
    if (!start) return std::unexpected(start.error());
    auto end = positions.file_offset(whole.end);
    if (!end) return std::unexpected(end.error());

    // Groups that hold a line break take their text from the file.
    rebuilt.assign(captures.size(), std::nullopt);
    std::uint64_t longest = 0;
    bool any_break = captures.text().substr(whole.start, whole.size()).find('\n') != std::string_view::npos;
    for (std::size_t g = 0; g < captures.size(); ++g) {
      const auto& span = captures.span(g);
      if (!span) continue;
      std::uint64_t length = span->size();
      if (any_break) {
        std::string_view group = text.substr(span->start, span->size());
        // In the file each \n may be a CR LF pair, so every break counts one more: the group
        // "a\nb" is taken as 4 bytes, not 3.
        length += static_cast<std::uint64_t>(std::count(group.begin(), group.end(), '\n'));
      }
      longest = std::max(longest, length);
    }
    // Worst case before any memory is spent: every dollar inserts the longest group. A 10-byte
    // template with 2 dollars and a longest group of 1 MiB is bounded by 2 MiB + 10 bytes.
    // Dividing first avoids an overflow in the product, and the zero case avoids dividing by zero.
    const std::uint64_t bound =
        saturating_add(prepared.size(), dollars == 0 ? 0
                                                     : (longest > std::numeric_limits<std::uint64_t>::max() / dollars
                                                            ? std::numeric_limits<std::uint64_t>::max()
                                                            : dollars * longest));
    if (bound > max_capture_expansion) {
      return fail("A capture expansion could exceed 32 MiB. Shorten the replacement template.");
    }
    expansion.clear();
    if (!any_break || dollars == 0) {
      workspace::expand_template(prepared, captures, expansion);
    } else {
      // The snapshot has \n where the file may have CR LF, so inserting a group from it would
      // change its breaks. Such groups are read from their range in the file and decoded; the
      // others keep their snapshot text.
      for (std::size_t g = 0; g < captures.size(); ++g) {
        const auto& span = captures.span(g);
        if (!span || text.substr(span->start, span->size()).find('\n') == std::string_view::npos) continue;
        auto from = positions.file_offset(span->start);
        if (!from) return std::unexpected(from.error());
        auto to = positions.file_offset(span->end);
        if (!to) return std::unexpected(to.error());
        Bytes bytes(static_cast<std::size_t>(*to - *from));
        auto got = platform::read_at(file, *from, bytes);
        if (!got) return fail(os_error_text(got.error()));
        if (*got != bytes.size()) return fail(documents::conflict_text);
        auto decoded = decode_line(encoding, bytes);
        if (!decoded) return std::unexpected(decoded.error());
        rebuilt[g] = std::move(*decoded);
      }
      workspace::expand_template(
          prepared, workspace::GroupText([&](std::string_view name) -> std::optional<std::string_view> {
            std::optional<std::size_t> index;
            if (!name.empty() &&
                std::all_of(name.begin(), name.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
              std::size_t value = 0;
              for (char ch : name) {
                value = value * 10 + static_cast<std::size_t>(ch - '0');
                // Stopping once the value exceeds the group count keeps a long run of digits from
                // overflowing; the index is then out of range and refers to nothing.
                if (value > captures.size()) break;
              }
              index = value;
            } else {
              index = expression.group_index(name);
            }
            if (!index || *index >= captures.size()) return std::nullopt;
            if (rebuilt[*index]) return std::string_view(*rebuilt[*index]);
            return captures.group(*index);
          }),
          expansion);
    }
    auto encoded = encode_without_mark(expansion, encoding);
    if (!encoded) return std::unexpected(encoded.error());
    const ByteView bytes = *encoded;
    // The bytes between matches are copied straight from the file and keep their breaks and
    // encoding. With consumed = 100, a match from 130 to 134 and 6 new bytes, 30 are copied, 6
    // written, output grows by 36 and consumed becomes 134.
    const std::uint64_t gap = *start - consumed;
    if (sink != nullptr) {
      if (auto copied = sink->copy(file, consumed, gap); !copied) return std::unexpected(copied.error());
      if (auto written = sink->write(bytes); !written) return std::unexpected(written.error());
    }
    consumed = *end;
    if (__builtin_add_overflow(output, gap, &output) || __builtin_add_overflow(output, bytes.size(), &output)) {
      return fail(size_overflow_text);
    }
    ++count;
  }
  const std::uint64_t rest = size - consumed;
  if (sink != nullptr) {
    if (auto copied = sink->copy(file, consumed, rest); !copied) return std::unexpected(copied.error());
  }
  if (__builtin_add_overflow(output, rest, &output)) return fail(size_overflow_text);
  return ReplaceCount{count, output};
}

}  // namespace bq::large
