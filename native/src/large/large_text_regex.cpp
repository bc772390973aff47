/*
 * Finds the next or previous match of a regular expression in a file too large to hold in memory,
 * and replaces every match, taking the text one line at a time. A search checks the file's stamp,
 * runs from the cursor to one end of the file and then over the other part, and checks the stamp
 * again. Each range becomes one or more windows of match offsets. Their lines come either decoded
 * one by one from a line reader or, for UTF-8, from blocks where a cheap filter picks the lines
 * worth trying. The exact expression alone decides on a match, and the window carries the result
 * back. Replacing uses the same line reader and copies unmatched bytes to the sink as they are.
 */
#include "large/large_text_regex.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>

#include "documents/file_stamp.h"
#include "documents/safe_write.h"
#include "documents/utf8.h"
#include "large/large_text_multiline.h"
#include "large/read_ahead.h"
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

// The callers ask only for ranges inside the size they were given, so a short read means the file
// has shrunk since then and is reported as a conflict.
std::expected<void, std::string> read_exactly(const platform::File& file, std::uint64_t offset,
                                              std::span<std::uint8_t> into) {
  auto got = platform::read_at(file, offset, into);
  if (!got) return fail(os_error_text(got.error()));
  if (*got != into.size()) return fail(documents::conflict_text);
  return {};
}

// The wrapped sum is stored in `total` even on overflow, so a caller must give up on true and not
// use the total again.
bool add_overflows(std::uint64_t& total, std::uint64_t more) { return __builtin_add_overflow(total, more, &total); }

// ---- Lines -------------------------------------------------------------------

struct Line {
  std::uint64_t offset = 0;
  Bytes content;
  Bytes line_break;  // CR, LF, CR LF or nothing for the last line
};

// Cuts the bytes from a line start to the end of the file into lines.
class LineReader {
 public:
  // `start` must be the start of a line on the code unit grid and no greater than `size`. The
  // reader keeps pointers to `file` and `breaks`, so both must outlive it.
  LineReader(const platform::File& file, const EncodedBreaks& breaks, std::uint64_t start, std::uint64_t size,
             std::size_t read_size = line_read_size)
      : file_(&file), breaks_(&breaks), unit_(breaks.unit), read_at_(start), size_(size), line_start_(start) {
    // The buffer holds at least one code unit. An empty one would leave no room to read, which
    // ensure_unit would take for the end of the file.
    buffer_.resize(std::max(read_size, unit_));
  }

  // The next line; false once the last line was read.
  std::expected<bool, std::string> next(Line& line) {
    // The last line is returned with true even when it is empty, and only the call after it gives
    // false. For the bytes "a\r\nb\n" the lines start at 0, 3 and 5, and the one at 5 has neither
    // content nor break.
    if (finished_) return false;
    line.offset = line_start_;
    line.content.clear();
    line.line_break.clear();
    while (true) {
      auto available = ensure_unit();
      if (!available) return std::unexpected(available.error());
      if (!*available) {
        // line_start_ is not moved here, so next_offset() still gives the start of the last line
        // once the reader has finished.
        finished_ = true;
        return true;
      }
      // Only whole code units are scanned: with 7 bytes buffered and a unit of 2, the scan covers
      // 6 and the odd byte waits for the next read.
      const std::size_t limit = pos_ + (length_ - pos_) / unit_ * unit_;
      std::size_t i = pos_;
      if (unit_ == 1) {
        const std::uint8_t cr = breaks_->cr[0];
        const std::uint8_t lf = breaks_->lf[0];
        while (i < limit && buffer_[i] != lf && buffer_[i] != cr) ++i;
      } else {
        while (i < limit && !unit_is(breaks_->lf, i) && !unit_is(breaks_->cr, i)) i += unit_;
      }
      line.content.insert(line.content.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                          buffer_.begin() + static_cast<std::ptrdiff_t>(i));
      // Content gathers over several buffers, so the check runs after each piece. A line can pass
      // the limit by no more than one buffer before it fails.
      if (line.content.size() > max_line_bytes) return fail(line_too_long_text);
      pos_ = i;
      // The buffer ran out before a break was found. The next turn reads more and appends to the
      // same line.
      if (i == limit) continue;
      const bool cr = unit_is(breaks_->cr, i);
      pos_ += unit_;
      line.line_break = cr ? breaks_->cr : breaks_->lf;
      if (cr) {
        // The CR may be the last unit in the buffer with its LF still in the file, so more is read
        // before deciding. This call can move the buffer's bytes and reset pos_, after which `i`
        // no longer points at the CR.
        auto more = ensure_unit();
        if (!more) return std::unexpected(more.error());
        if (*more && unit_is(breaks_->lf, pos_)) {
          line.line_break.insert(line.line_break.end(), breaks_->lf.begin(), breaks_->lf.end());
          pos_ += unit_;
        }
      }
      // The next start follows from the bytes taken: a line at 10 with 3 bytes of content and CR
      // LF ends at 15.
      line_start_ = line.offset + line.content.size() + line.line_break.size();
      return true;
    }
  }

  // Where the line after the last one read starts.
  std::uint64_t next_offset() const { return line_start_; }
  bool finished() const { return finished_; }

 private:
  bool unit_is(const Bytes& code, std::size_t at) const {
    return std::memcmp(buffer_.data() + at, code.data(), unit_) == 0;
  }

  // Whether a whole code unit is buffered at pos_, reading more when not.
  std::expected<bool, std::string> ensure_unit() {
    // A read may return fewer bytes than asked for, so this repeats until a whole unit is there.
    // The unread tail, shorter than one unit, moves to the front first so that a unit split
    // between two reads comes together.
    while (length_ - pos_ < unit_) {
      const std::size_t keep = length_ - pos_;
      std::memmove(buffer_.data(), buffer_.data() + pos_, keep);
      pos_ = 0;
      length_ = keep;
      // The size given at the start bounds the reads, so bytes appended to the file later are not
      // seen.
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - keep, size_ - read_at_));
      if (want == 0) {
        // Bytes left over at the end of the file are fewer than one unit, as with a UTF-16 text of
        // odd length.
        if (keep != 0) return fail(ends_inside_character_text);
        return false;
      }
      auto got = platform::read_at(*file_, read_at_, {buffer_.data() + keep, want});
      if (!got) return fail(os_error_text(got.error()));
      // Nothing could be read although the expected size was not reached, so the file is shorter
      // than it was.
      if (*got == 0) return fail(documents::conflict_text);
      read_at_ += *got;
      length_ += *got;
    }
    return true;
  }

  const platform::File* file_;
  const EncodedBreaks* breaks_;
  std::size_t unit_;
  Bytes buffer_;
  std::size_t pos_ = 0;
  std::size_t length_ = 0;
  std::uint64_t read_at_;
  std::uint64_t size_;
  std::uint64_t line_start_;
  bool finished_ = false;
};

// The start of the line that holds `window_start`.
std::expected<std::uint64_t, std::string> line_start_of(const platform::File& file, const EncodedBreaks& breaks,
                                                        std::uint64_t size, std::uint64_t bom,
                                                        std::uint64_t window_start, std::size_t read_limit) {
  const std::size_t unit = breaks.unit;
  // Whole code units, so every read ends on the grid.
  read_limit = std::max(read_limit / unit * unit, unit);
  std::uint64_t p = std::max(std::min(window_start, size), bom);
  // Moves back onto the code unit grid, which starts after the byte order mark: with a mark of 2,
  // a unit of 2 and a window start of 7, p becomes 6.
  p -= (p - bom) % unit;
  // Notes whether p lies on an LF, since a CR just before it then belongs to the same break and
  // ends no line at p.
  bool lf_at_p = false;
  if (p + unit <= size) {
    std::uint8_t code[4];
    if (auto read = read_exactly(file, p, {code, unit}); !read) return std::unexpected(read.error());
    lf_at_p = std::memcmp(code, breaks.lf.data(), unit) == 0;
  }
  // Reads grow from 4 KiB: most lines are short.
  std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[read_limit]);
  std::size_t read_size = std::min<std::size_t>(4096, read_limit);
  std::uint64_t back_from = p;
  while (back_from > bom) {
    // With more than max_line_bytes read back from the window start and no break found, the line
    // is too long for the reader as well, so the search fails here before reading on.
    if (window_start > back_from && window_start - back_from > max_line_bytes) return fail(line_too_long_text);
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(read_size, back_from - bom));
    read_size = std::min(read_size * 4, read_limit);
    const std::uint64_t at = back_from - n;
    if (auto read = read_exactly(file, at, {chunk.get(), n}); !read) return std::unexpected(read.error());
    // Goes backwards from the end of the chunk, so the first break met is the nearest one and the
    // line starts right after it.
    for (std::size_t j = n; j >= unit; j -= unit) {
      const std::uint8_t* code = chunk.get() + j - unit;
      const std::uint64_t where = at + j - unit;
      if (std::memcmp(code, breaks.lf.data(), unit) == 0) return where + unit;
      if (std::memcmp(code, breaks.cr.data(), unit) == 0) {
        // In "a\r\nb" with a window start of 2, p is on the LF. The CR at 1 is passed over and the
        // search goes on to 0, the start of the line that this CR LF ends.
        if (where + unit == p && lf_at_p) continue;
        return where + unit;
      }
    }
    back_from = at;
  }
  // No break lies before the window, so it is in the first line, which starts after the byte order
  // mark.
  return bom;
}

// ---- Matching one line ---------------------------------------------------------

struct Window {
  // The window is half-open and holds file offsets of match starts: a match belongs to it when
  // from <= start < to, even if its text runs past `to`.
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool backwards = false;
  // A forward window keeps its first match. A backward one is overwritten by each later match, so
  // lines must be offered in file order for the last match to remain.
  std::optional<LargeRegexMatch> result;
};

// Offers the matches of one line to the window; true when the search stops.
std::expected<bool, std::string> offer_line(const workspace::SearchPattern& pattern, Encoding encoding, Window& window,
                                            std::uint64_t offset, ByteView content) {
  // The line is matched from its start even when the window begins in its middle, so ^ and the
  // choice of matches do not depend on where the window was cut.
  auto text = decode_line(encoding, content);
  if (!text) return std::unexpected(text.error());
  LineWidths widths(encoding, content, *text);
  workspace::MatchIterator matches(pattern, *text);
  while (auto match = matches.next()) {
    const std::uint64_t at = offset + widths.bytes_before(match->start);
    // Matches come in rising order, so no later one in this line can fall inside the window.
    if (at >= window.to) break;
    if (at >= window.from) {
      window.result =
          LargeRegexMatch{at, cut_match_text(std::string_view(*text).substr(match->start, match->size())), false};
      if (!window.backwards) return true;
    }
  }
  return false;
}

// ---- UTF-8 blocks ----------------------------------------------------------------

struct LineBounds {
  std::size_t start = 0;
  std::size_t content_end = 0;
  std::size_t break_end = 0;
};

// The line of `block` that holds index `at`, its break counted in (LF, CR LF
// and a lone CR end lines). A CR is looked for only within the stretch that
// LFs bound, so the work stays with the line's length.
LineBounds line_around(std::string_view block, std::size_t at) {
  // In "ab\r\ncd", index 3 is the LF and gives start 0, content end 2 and break end 4, while index
  // 5 gives start 4 and both ends 6. An index on a break belongs to the line that the break ends.
  const std::size_t n = block.size();
  const char* bytes = block.data();
  auto index = [bytes](const void* found) { return static_cast<std::size_t>(static_cast<const char*>(found) - bytes); };
  LineBounds line;
  if (at < n && (bytes[at] == '\n' || bytes[at] == '\r')) {
    line.content_end = (bytes[at] == '\n' && at > 0 && bytes[at - 1] == '\r') ? at - 1 : at;
  } else if (at < n) {
    const void* lf = std::memchr(bytes + at, '\n', n - at);
    const std::size_t end = lf ? index(lf) : n;
    const void* cr = std::memchr(bytes + at, '\r', end - at);
    line.content_end = cr ? index(cr) : end;
  } else {
    // An index at the block's end means the text after the last break, which may be an empty line.
    line.content_end = n;
  }
  const std::size_t end = line.content_end;
  const void* lf = end > 0 ? memrchr(bytes, '\n', end) : nullptr;
  const std::size_t after_lf = lf ? index(lf) + 1 : 0;
  const void* cr = end > after_lf ? memrchr(bytes + after_lf, '\r', end - after_lf) : nullptr;
  line.start = cr ? index(cr) + 1 : after_lf;
  line.break_end = line.content_end;
  if (line.content_end < n) {
    line.break_end +=
        (block[line.content_end] == '\r' && line.content_end + 1 < n && block[line.content_end + 1] == '\n') ? 2 : 1;
  }
  return line;
}

// Fails with the text of the first invalid line in block[from, to), which
// ends at a line break or at the block's end. block[valid_from, size) is
// known to be valid UTF-8 already, so no sequence crosses valid_from.
std::expected<void, std::string> validate_lines(std::string_view block, std::size_t from, std::size_t to,
                                                std::size_t valid_from) {
  // Bytes from valid_from on were checked before, so only the part ahead of them is validated
  // here.
  to = std::min(to, valid_from);
  if (from >= to) return {};
  auto error = documents::validate_utf8(block.substr(from, to - from));
  if (!error) return {};
  // The faulty line is decoded only for its error text, which makes the message the same one that
  // offer_line gives for such a line.
  LineBounds line = line_around(block, from + error->valid_up_to);
  auto decoded =
      decode_line(Encoding::Utf8, documents::byte_view(block.substr(line.start, line.content_end - line.start)));
  if (!decoded) return std::unexpected(decoded.error());
  return {};
}

// Holds borrowed pointers for the length of one search_window call. Nothing in it is owned.
struct BlockScan {
  const platform::File* file;
  const EncodedBreaks* breaks;
  const LineExpression* expression;
  std::uint64_t size;
  const LineBlocks* blocks;
  const platform::Helpers* helpers;
};

// The first `byte` at or after `from`, an ASCII letter in either case.
std::optional<std::size_t> find_byte(std::string_view block, std::size_t from, char byte) {
  // A letter must come in lower case to be found in both cases. Any other byte equals its upper
  // form and needs one search. When only one case is found, std::min picks it, because npos is the
  // largest value.
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
  const std::size_t lower_at = block.find(byte, from);
  const std::size_t at = upper == byte ? lower_at : std::min(lower_at, block.find(upper, from));
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// Where the next line that can match is, at or after `from`: a required text
// or byte (which holds no line break, so it lies inside one line), else a
// match of the relaxed filter; none when no line of the block can match.
std::optional<std::size_t> next_candidate(const LineExpression& expression, std::string_view block,
                                          std::string_view view, std::size_t from, bool by_byte) {
  // A literal holds no line break, so it is looked for in the block itself and needs no copy with
  // changed breaks.
  if (const workspace::LiteralScan* literals = expression.literals()) {
    const std::size_t at = literals->find(block, from);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
  }
  if (by_byte) return find_byte(block, from, *expression.required_byte());
  // The filter exists at this point: the block path is entered only with literals or a filter, and
  // the byte search is used only when there is a filter to fall back on.
  auto hit = expression.filter()->find_at(view, from);
  if (!hit) return std::nullopt;
  return hit->start;
}

// The lines of one block through the filter; true when the search stops.
std::expected<bool, std::string> scan_block(const BlockScan& scan, Window& window, std::string_view block,
                                            std::string_view view, std::uint64_t base, bool at_end,
                                            std::size_t valid_from) {
  const std::size_t n = block.size();
  std::size_t from = 0;
  std::size_t validated = 0;
  bool last_line_done = false;
  // A common required byte gives way to the filter: past 32 candidate lines,
  // more than one in 2 KiB.
  bool by_byte = scan.expression->required_byte().has_value() && scan.expression->filter() != nullptr;
  std::size_t offered = 0;
  // `from` may equal n, because an empty last line can still match an expression such as ^$.
  while (from <= n && !last_line_done) {
    auto hit = next_candidate(*scan.expression, block, view, from, by_byte);
    if (!hit) break;
    if (*hit == n && !at_end) break;  // the next block's first line
    LineBounds line = line_around(block, *hit);
    // Lines come in file order, so once one starts at or past the window's end the whole search is
    // over.
    if (base + line.start >= window.to) return true;
    // The lines skipped by the filter are validated before the candidate is offered. Otherwise a
    // match could be reported although an earlier line is invalid, which the line reader would
    // have refused.
    if (auto valid = validate_lines(block, validated, line.start, valid_from); !valid)
      return std::unexpected(valid.error());
    auto stop = offer_line(scan.expression->exact(), Encoding::Utf8, window, base + line.start,
                           documents::byte_view(block.substr(line.start, line.content_end - line.start)));
    if (!stop) return std::unexpected(stop.error());
    if (*stop) return true;
    validated = line.break_end;
    from = line.break_end;
    // A line without a break leaves `from` at n, where the same line would be found again without
    // end. The flag ends the loop after it.
    last_line_done = line.break_end == n && line.content_end == n;
    // At the 33rd candidate the limit is 33 * 2048 = 67,584: if `from` has not got that far, the
    // filter takes over for the rest of this block. The next block starts with the byte again.
    if (by_byte && ++offered > 32 && offered * 2048 > from) by_byte = false;
  }
  // Every other line that starts in the window is checked all the same.
  std::size_t validate_end = n;
  // The byte before window.to lies in the last line that starts inside the window, so validation
  // ends with that line. The caller's loop keeps base below window.to, so the subtraction cannot
  // wrap.
  if (window.to - base < n) validate_end = line_around(block, static_cast<std::size_t>(window.to - base - 1)).break_end;
  if (auto valid = validate_lines(block, validated, std::max(validated, validate_end), valid_from); !valid) {
    return std::unexpected(valid.error());
  }
  return false;
}

// The lines from `line_start` on, in blocks that end at a line break. Each
// block is the rest of the block before, after its last break, followed by
// the next piece the read-ahead gives; a line longer than the largest block
// goes through the line reader alone.
std::expected<void, std::string> search_window_filtered(const BlockScan& scan, Window& window,
                                                        std::uint64_t line_start) {
  // Pieces grow from 64 KiB, so a match close to the cursor costs little.
  const std::size_t largest = std::max<std::size_t>(scan.blocks->filter, 1);
  std::optional<ReadAhead> feed;
  auto start_feed = [&](std::uint64_t from) {
    ReadAheadPlan plan{from, scan.size, scan.blocks->read, largest, largest, window.to, 0};
    // Helpers only where there are many blocks to read: not for a backward window.
    if (window.to > from && window.to - from > 4 * static_cast<std::uint64_t>(largest)) {
      plan.readers = scan.blocks->readers;
    }
    feed.emplace(*scan.file, plan, *scan.helpers);
  };
  start_feed(line_start);
  std::string mapped;
  std::uint64_t pos = line_start;
  // This points into the piece taken before, which must stay readable until its bytes are copied
  // in front of the next one.
  const std::uint8_t* rest = nullptr;  // the bytes from pos that no block took yet
  std::size_t rest_size = 0;
  bool rest_utf8 = true;  // the rest is known to be valid UTF-8
  // A position equal to the file size is still visited, since an empty last line starts there and
  // the window may reach one past the size.
  while (pos < window.to && pos <= scan.size) {
    std::uint8_t none = 0;  // the empty block at the end of the file
    std::uint8_t* data = &none;
    std::size_t want = rest_size;
    // Where the bytes known to be valid UTF-8 begin; a piece valid alone
    // starts at a character, so no sequence of the rest crosses into it.
    std::size_t valid_from = rest_utf8 ? 0 : rest_size;
    // When this is false the rest is empty and pos is the file size, because a pass that reaches
    // the end of the file returns below. The empty block then stands for the last line.
    if (pos + rest_size < scan.size) {
      auto piece = feed->next();
      if (!piece) return std::unexpected(piece.error());
      // The rest goes directly in front of the piece, so every piece needs room for up to
      // `largest` bytes before its data. That makes one unbroken block without copying the piece.
      data = (*piece)->data - rest_size;
      if (rest_size != 0) std::memcpy(data, rest, rest_size);
      want += (*piece)->size;
      // A piece that is not valid by itself may start or end inside a character, so nothing in the
      // block counts as checked.
      if (!(*piece)->utf8) valid_from = want;
    }
    const bool at_end = pos + want == scan.size;
    std::size_t cut = want;
    if (!at_end) {
      cut = 0;
      for (std::size_t j = want; j > 0; --j) {
        const std::uint8_t b = data[j - 1];
        // A CR as the very last byte is no place to cut, because its LF may open the next piece.
        // "a\nb\r" is cut after the LF, and "b\r" is carried on.
        if (b == '\n' || (b == '\r' && j < want)) {
          cut = j;
          break;
        }
      }
      // No line ends in these bytes, but they still fit in front of the next piece, so they are
      // all carried over.
      if (cut == 0 && want <= largest) {
        rest = data;
        rest_size = want;
        rest_utf8 = valid_from == 0;
        continue;
      }
      if (cut == 0) {
        // Drops the read-ahead before the line reader takes the same stretch. The rest points into
        // its pieces, so rest_size is set to 0 before the loop goes on.
        feed.reset();
        LineReader reader(*scan.file, *scan.breaks, pos, scan.size, scan.blocks->read);
        Line line;
        auto got = reader.next(line);
        if (!got) return std::unexpected(got.error());
        auto stop = offer_line(scan.expression->exact(), Encoding::Utf8, window, line.offset, line.content);
        if (!stop) return std::unexpected(stop.error());
        if (*stop || reader.finished()) return {};
        // The long line is done, so block reading starts again at the line after it.
        pos = reader.next_offset();
        rest_size = 0;
        rest_utf8 = true;
        start_feed(pos);
        continue;
      }
    }
    std::string_view block(reinterpret_cast<const char*>(data), cut);
    std::string_view view = block;
    // The relaxed filter's anchors see only LF, so it reads a copy with every CR made LF.
    if (scan.expression->literals() == nullptr && std::memchr(block.data(), '\r', block.size()) != nullptr) {
      // One byte replaces one byte, so an index found in the copy is the same index in the block.
      mapped.assign(block);
      std::replace(mapped.begin(), mapped.end(), '\r', '\n');
      view = mapped;
    }
    auto stop = scan_block(scan, window, block, view, pos, at_end, std::min(valid_from, cut));
    if (!stop) return std::unexpected(stop.error());
    if (*stop || at_end) return {};
    pos += cut;
    rest = data + cut;
    rest_size = want - cut;
    // The rest is known to be valid only if the checked stretch begins at or before the cut.
    rest_utf8 = valid_from <= cut;
    // Only `largest` bytes fit in front of a piece, so a longer rest is dropped and the read-ahead
    // restarts at pos.
    if (rest_size > largest) {
      // Too long to carry in front of the next piece: read it again from its start.
      rest_size = 0;
      start_feed(pos);
    }
  }
  return {};
}

std::expected<void, std::string> search_window(const platform::File& file, const EncodedBreaks& breaks,
                                               const LineExpression& expression, std::uint64_t size, Window& window,
                                               const LineBlocks& blocks, const platform::Helpers& helpers) {
  const std::uint64_t bom = effective_bom_length(breaks.encoding, size);
  auto start = line_start_of(file, breaks, size, bom, window.from, blocks.read);
  if (!start) return std::unexpected(start.error());
  // Literals and filter work on UTF-8 bytes, so they can scan the raw file only in that encoding.
  // Everything else is decoded line by line.
  if (is_utf8_encoding(breaks.encoding) && (expression.filter() != nullptr || expression.literals() != nullptr)) {
    return search_window_filtered(BlockScan{&file, &breaks, &expression, size, &blocks, &helpers}, window, *start);
  }
  LineReader reader(file, breaks, *start, size, blocks.read);
  Line line;
  // Runs while a line starts before the window's end. The first line may start before window.from,
  // and offer_line leaves out its early matches.
  while (reader.next_offset() < window.to) {
    auto got = reader.next(line);
    if (!got) return std::unexpected(got.error());
    if (!*got) break;
    auto stop = offer_line(expression.exact(), breaks.encoding, window, line.offset, line.content);
    if (!stop) return std::unexpected(stop.error());
    if (*stop || reader.finished()) break;
  }
  return {};
}

// ---- Literal queries ---------------------------------------------------------------

// The text of an expression that is a plain case-sensitive literal, found
// with memmem. A "(?i)" literal goes to the engine, whose folded prefix
// search measured faster than the folding byte scan on mixed-case text.
std::optional<std::string> plain_literal(std::string_view query, bool case_sensitive) {
  if (!case_sensitive || query.empty()) return std::nullopt;
  static constexpr std::string_view special = "\\.+*?()|[]{}^$";
  for (char c : query) {
    const auto byte = static_cast<unsigned char>(c);
    // Control characters, bytes outside ASCII and all characters with a meaning in an expression
    // rule out the literal path: "a-b" is a literal, "a.b" is not.
    if (byte < 0x20 || byte >= 0x7F || special.find(c) != std::string_view::npos) return std::nullopt;
  }
  return std::string(query);
}

}  // namespace

// ---- Public helpers ---------------------------------------------------------------

std::uint64_t LineWidths::bytes_before(std::size_t position) {
  if (is_utf8_encoding(encoding_)) return position;
  // The cursor only moves forward, so rising positions cost one pass over the line together. An
  // earlier position starts again from 0.
  if (position < text_at_) text_at_ = byte_at_ = 0;
  while (text_at_ < position && text_at_ < text_.size()) {
    const std::size_t length = documents::utf8_sequence_length(static_cast<unsigned char>(text_[text_at_]));
    switch (encoding_) {
      case Encoding::Utf16Le:
      case Encoding::Utf16Be:
      case Encoding::Utf16LeNoBom:
      case Encoding::Utf16BeNoBom:
        // A character of four UTF-8 bytes lies beyond the basic plane and takes a surrogate pair.
        // For "a", such a character and "b", text position 5 gives 2 + 4 = 6 bytes.
        byte_at_ += length == 4 ? 4 : 2;
        text_at_ += length;
        break;
      case Encoding::Utf32Le:
      case Encoding::Utf32Be:
        byte_at_ += 4;
        text_at_ += length;
        break;
      case Encoding::ShiftJis:
      case Encoding::Gbk:
      case Encoding::Big5:
      case Encoding::EucKr: {
        // The length comes from the file's own bytes, because the decoded text does not show
        // whether a character was stored in one byte or two.
        const std::size_t sequence =
            double_byte_sequence_length(encoding_, bytes_.subspan(std::min(byte_at_, bytes_.size())));
        std::size_t taken = length;
        // Four Big5 pairs decode to a letter and a combining mark.
        if (encoding_ == Encoding::Big5 && sequence == 2 && bytes_[byte_at_] == 0x88) {
          const std::uint8_t trail = bytes_[byte_at_ + 1];
          if ((trail == 0x62 || trail == 0x64 || trail == 0xA3 || trail == 0xA5) && text_at_ + length < text_.size()) {
            taken += documents::utf8_sequence_length(static_cast<unsigned char>(text_[text_at_ + length]));
          }
        }
        // A position between the letter and its mark has no byte offset of its own, so it gives
        // the start of the pair.
        if (text_at_ + taken > position) return byte_at_;
        text_at_ += taken;
        byte_at_ += std::max<std::size_t>(sequence, 1);
        break;
      }
      default:
        byte_at_ += 1;
        text_at_ += length;
        break;
    }
  }
  return byte_at_;
}

// The filter runs over a block of many lines, so \A and \z, which mean the ends of one line to the
// exact expression, become ^ and $: "\Afoo\z" turns into "^foo$". The filter may match too much
// but must not miss a line the exact expression matches.
std::optional<std::string> relaxed_filter_pattern(std::string_view query) {
  std::string out;
  out.reserve(query.size() + 8);
  bool in_class = false;
  std::size_t i = 0;
  const std::size_t n = query.size();
  while (i < n) {
    const char c = query[i];
    if (c == '\\' && i + 1 < n) {
      const char d = query[i + 1];
      // Quoted text is copied whole, so brackets and backslashes in it are not read as syntax.
      // Without a closing \E it runs to the end of the pattern.
      if (d == 'Q') {
        const std::size_t close = query.find("\\E", i + 2);
        const std::size_t end = close == std::string_view::npos ? n : close + 2;
        out.append(query.substr(i, end - i));
        i = end;
        continue;
      }
      if (!in_class && d == 'A') {
        out += '^';
      } else if (!in_class && d == 'z') {
        out += '$';
      } else {
        out.append(query.substr(i, 2));
      }
      i += 2;
      continue;
    }
    if (!in_class && c == '[') {
      in_class = true;
      out += c;
      ++i;
      if (i < n && query[i] == '^') out += query[i++];
      // A ] directly after [ or [^ is a member of the class and does not close it, as in "[^]a]".
      if (i < n && query[i] == ']') out += query[i++];
      continue;
    }
    // The ] that ends a name such as [:alpha:] would otherwise be taken for the end of the class.
    if (in_class && c == '[' && i + 1 < n && query[i + 1] == ':') {
      const std::size_t close = query.find(":]", i + 2);
      if (close != std::string_view::npos) {
        out.append(query.substr(i, close + 2 - i));
        i = close + 2;
        continue;
      }
    }
    if (in_class && c == ']') in_class = false;
    if (!in_class && c == '(' && i + 1 < n && query[i + 1] == '?') {
      bool negated = false;
      for (std::size_t j = i + 2; j < n && std::string_view("imsU-").find(query[j]) != std::string_view::npos; ++j) {
        if (query[j] == '-') negated = true;
        // With m switched off, as in "(?i-m)", ^ and $ would mean the ends of the whole block and
        // the filter would miss lines, so there is no filter at all.
        if (query[j] == 'm' && negated) return std::nullopt;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

std::expected<LineExpression, std::string> LineExpression::compile(std::string_view query, bool case_sensitive,
                                                                   LineSearch how) {
  LineExpression expression;
  const std::optional<std::string> literal = plain_literal(query, case_sensitive);
  // Required literals are preferred. A single required byte is looked up only when there are none
  // and the query is no plain literal.
  if (how == LineSearch::Filtered) {
    auto required = workspace::required_literals(query, true, case_sensitive);
    if (!required.empty()) {
      expression.literals_.emplace(required);
    } else if (!literal) {
      expression.byte_ = workspace::required_byte(query, case_sensitive);
    }
  }
  // A plain literal has no anchors to relax, so the same text serves as expression and filter. If
  // either fails to build, the general path below is tried.
  if (literal) {
    auto exact = workspace::build_search_regex(*literal, false, true, false, false, true);
    auto filter = workspace::build_search_regex(*literal, false, true, false, false, true);
    if (exact && filter) {
      expression.exact_ = std::move(*exact);
      if (how == LineSearch::Filtered) expression.filter_ = std::move(*filter);
      return expression;
    }
  }
  // Only this build can fail the call. A filter that cannot be built is left out, and the search
  // then relies on the literals or reads line by line.
  auto exact = workspace::build_search_regex(query, true, case_sensitive, false, false, true);
  if (!exact) return std::unexpected(exact.error());
  expression.exact_ = std::move(*exact);
  if (how == LineSearch::EachLine) return expression;
  if (auto relaxed = relaxed_filter_pattern(query)) {
    if (auto filter = workspace::build_search_regex(*relaxed, true, case_sensitive, false, true, true)) {
      expression.filter_ = std::move(*filter);
    }
  }
  return expression;
}

std::expected<std::optional<LargeRegexMatch>, std::string> search_lines(
    const platform::File& file, const EncodedBreaks& breaks, const LineExpression& expression, std::uint64_t size,
    std::uint64_t from, std::uint64_t to, bool backwards, const LineBlocks& blocks, const platform::Helpers& helpers) {
  if (from >= to) return std::optional<LargeRegexMatch>();
  if (!backwards) {
    Window window{from, to, false, std::nullopt};
    if (auto searched = search_window(file, breaks, expression, size, window, blocks, helpers); !searched) {
      return std::unexpected(searched.error());
    }
    return window.result;
  }
  // Goes back in windows of blocks.backward bytes and stops at the first one with a match, which
  // holds the last match of the range. From 0 to 250 with steps of 100, the windows are [150,
  // 250), [50, 150) and [0, 50).
  std::uint64_t end = to;
  while (true) {
    // The inner minimum keeps the subtraction from wrapping below 0, and a step of at least 1
    // makes sure the loop moves on.
    const std::uint64_t start = std::max(from, end - std::min(end, std::max<std::uint64_t>(blocks.backward, 1)));
    Window window{start, end, true, std::nullopt};
    if (auto searched = search_window(file, breaks, expression, size, window, blocks, helpers); !searched) {
      return std::unexpected(searched.error());
    }
    if (window.result || start == from) return window.result;
    end = start;
  }
}

std::expected<std::optional<LargeRegexMatch>, std::string> find_regex_in_large_text(
    const platform::File& file, std::uint64_t size, std::uint64_t bom, const FindRegex& query, LineSearch how,
    const LineBlocks& blocks, const platform::Helpers& helpers) {
  if (query.query.size() > max_regex_bytes) return fail(regex_too_long_text);
  auto expression = LineExpression::compile(query.query, query.case_sensitive, how);
  if (!expression) return std::unexpected(expression.error());
  auto breaks = encode_line_breaks(query.encoding);
  if (!breaks) return std::unexpected(breaks.error());

  const std::uint64_t cursor = std::clamp(query.cursor, bom, size);
  std::uint64_t start = cursor;
  // The two ranges meet at `start`. It is one past the cursor when a forward search must skip a
  // match at the cursor or a backward one must include it. With the cursor at 40, an exclusive
  // forward search begins at 41 and an exclusive backward one ends before 40.
  if (query.backwards == query.inclusive)
    start = cursor == std::numeric_limits<std::uint64_t>::max() ? cursor : cursor + 1;
  // One past the size, so that an empty match at the very end of the file lies inside the
  // half-open range.
  const std::uint64_t end = size + 1;

  auto first = query.backwards ? search_lines(file, *breaks, *expression, size, bom, start, true, blocks, helpers)
                               : search_lines(file, *breaks, *expression, size, start, end, false, blocks, helpers);
  if (!first) return first;
  if (*first) return first;
  // Covers the part on the other side of `start`, so a match at the cursor that the first range
  // left out can still be found here, marked as wrapped.
  auto second = query.backwards ? search_lines(file, *breaks, *expression, size, start, end, true, blocks, helpers)
                                : search_lines(file, *breaks, *expression, size, bom, start, false, blocks, helpers);
  if (!second) return second;
  if (*second) (*second)->wrapped = true;
  return second;
}

std::expected<std::optional<LargeRegexMatch>, std::string> find_large_text_regex(const std::string& path,
                                                                                 const FindRegex& query,
                                                                                 const platform::Helpers& helpers) {
  const std::uint64_t bom = geometry(query.encoding).bom_length;
  auto opened = open_unchanged(path, query.expected, bom);
  if (!opened) return std::unexpected(opened.error());
  const auto& [file, size] = *opened;

  auto found = query.across_lines ? find_multiline_regex(path, file, size, query)
                                  : find_regex_in_large_text(file, size, bom, query, LineSearch::Filtered, {}, helpers);
  if (!found) return found;
  // The file may have changed while it was being read, and offsets found in a mix of old and new
  // bytes would mislead the caller, so the result counts only if the stamp is still the expected
  // one.
  auto after = documents::stamp_path(path);
  if (!after) return std::unexpected(after.error());
  if (*after != query.expected) return fail(documents::conflict_text);
  return found;
}

// ---- Replace All line by line ---------------------------------------------------------

namespace {

struct LineReplace {
  OutputSink* sink;
  Encoding encoding;
  const workspace::SearchPattern* expression;
  std::string_view replacement;
  // Counted once for the whole run and passed to every expansion, since the replacement does not
  // change.
  std::size_t dollars;
  std::string_view file_break;
  std::size_t bom;
  ReplaceCount total;
  // Passed to every expansion as its output buffer and overwritten for each match.
  std::string expansion;
};

std::expected<void, std::string> emit(LineReplace& job, ByteView bytes) {
  if (bytes.empty()) return {};
  if (add_overflows(job.total.size, bytes.size())) return fail(size_overflow_text);
  return job.sink->write(bytes);
}

// A line's own break decides which break its replacement gets, and the last line, which has none,
// takes the file's. Twice the unit size can only be CR LF: 4 bytes in UTF-16.
std::string_view break_text(const Line& line, const EncodedBreaks& breaks, std::string_view file_break) {
  if (line.line_break.empty()) return file_break;
  if (line.line_break.size() == 2 * breaks.unit) return "\r\n";
  return line.line_break == breaks.cr ? std::string_view("\r") : std::string_view("\n");
}

std::expected<void, std::string> replace_regex_in_line(LineReplace& job, const Line& line,
                                                       const EncodedBreaks& breaks) {
  auto text = decode_line(job.encoding, line.content);
  if (!text) return std::unexpected(text.error());
  LineWidths widths(job.encoding, line.content, *text);
  workspace::MatchIterator matches(*job.expression, *text);
  workspace::Captures captures;
  std::size_t written_to = 0;
  while (matches.next(captures)) {
    const workspace::MatchSpan whole = captures.whole();
    const auto start = static_cast<std::size_t>(widths.bytes_before(whole.start));
    const auto end = static_cast<std::size_t>(widths.bytes_before(whole.end));
    // Text between matches is written from the raw bytes and not encoded again, so it stays
    // exactly as it was. For "a1b2" with each digit replaced by "#", the writes are "a", "#", "b",
    // "#" and then the break.
    if (auto out = emit(job, ByteView(line.content).subspan(written_to, start - written_to)); !out) return out;
    if (auto expanded = check_capture_expansion(captures, job.replacement, job.dollars, job.expansion); !expanded) {
      return expanded;
    }
    // Breaks typed in the replacement take the form of the line they land in, so a file with mixed
    // breaks keeps its pattern.
    job.expansion = convert_line_breaks(std::move(job.expansion), break_text(line, breaks, job.file_break));
    auto encoded = encode_without_mark(job.expansion, job.encoding);
    if (!encoded) return std::unexpected(encoded.error());
    if (auto out = job.sink->write(*encoded); !out) return out;
    if (add_overflows(job.total.size, encoded->size())) return fail(size_overflow_text);
    ++job.total.count;
    // An empty match has end equal to start, so no byte of the line is dropped and the replacement
    // is simply inserted.
    written_to = std::max(end, start);
  }
  if (auto out = emit(job, ByteView(line.content).subspan(written_to)); !out) return out;
  return emit(job, line.line_break);
}

}  // namespace

// A failure part of the way through leaves the sink with the output written so far, so the caller
// must not use it unless a count is returned.
std::expected<ReplaceCount, std::string> replace_regex_by_line(const platform::File& file, OutputSink& sink,
                                                               std::uint64_t size, Encoding encoding,
                                                               const workspace::SearchPattern& expression,
                                                               std::string_view replacement,
                                                               std::string_view line_break) {
  auto breaks = encode_line_breaks(encoding);
  if (!breaks) return std::unexpected(breaks.error());
  const std::uint64_t bom = effective_bom_length(encoding, size);
  // The byte order mark is copied first and the reader starts after it, so it is never matched.
  // The total size therefore starts at `bom` and not at 0.
  if (auto copied = sink.copy(file, 0, bom); !copied) return std::unexpected(copied.error());
  LineReplace job{&sink,
                  encoding,
                  &expression,
                  replacement,
                  workspace::count_dollars(replacement),
                  line_break,
                  static_cast<std::size_t>(bom),
                  ReplaceCount{0, bom},
                  {}};
  LineReader reader(file, *breaks, bom, size);
  Line line;
  while (true) {
    auto got = reader.next(line);
    if (!got) return std::unexpected(got.error());
    // The empty line after a final break also comes through here, so an expression that matches
    // empty text is replaced there too.
    if (!*got) break;
    if (auto replaced = replace_regex_in_line(job, line, *breaks); !replaced) return std::unexpected(replaced.error());
  }
  return job.total;
}

}  // namespace bq::large
