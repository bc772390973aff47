/*
 * Tells whether a byte position in a file of a multi-byte encoding is the start of a character,
 * which the byte alone cannot show because trail bytes overlap with lead bytes and ASCII.
 * starts_at goes back to a position that is surely a start, then steps forward with
 * sequence_length until it reaches or passes the position asked for. Bytes come through a
 * one-chunk cache, and what a walk learns is kept in checkpoints_, last_start_ and marks_, so
 * nearby queries need little or no new walking.
 */
#include "large/character_starts.h"

#include <algorithm>
#include <span>

#include "documents/codecs.h"
#include "platform/errors.h"
#include "platform/file_reads.h"

namespace bq::large {
namespace {

using documents::Encoding;
using documents::codecs::PackedIndex;

constexpr std::uint64_t chunk_size = 65'536;
constexpr std::uint64_t checkpoint_spacing = 65'536;
constexpr std::uint64_t marks_span = 2 * 65'536;   // starts remembered before each query
constexpr std::uint64_t near_enough = 2 * 65'536;  // a known start this close beats a new resynchronisation

// A pointer past the table and a zero entry both count as unmapped.
bool mapped(const PackedIndex& index, unsigned pointer) { return pointer < index.size && index.values[pointer] != 0; }

}  // namespace

bool CharacterStarts::applies(Encoding encoding) {
  return encoding == Encoding::ShiftJis || encoding == Encoding::Gbk || encoding == Encoding::Big5 ||
         encoding == Encoding::EucKr;
}

// Keeps the address of `file`, which must outlive this object. sync_below_ is the lowest value a
// trail byte can have: 0x30 for Gbk, whose four-byte sequences contain the digits 0x30 to 0x39,
// and 0x40 as a bound for the others.
CharacterStarts::CharacterStarts(const platform::File& file, std::uint64_t size, Encoding encoding)
    : file_(&file), size_(size), encoding_(encoding), sync_below_(encoding == Encoding::Gbk ? 0x30 : 0x40) {}

// Answers -1 past the end and after a failed read; callers tell the two apart by error_. Once
// error_ is set, no further read is tried.
int CharacterStarts::byte(std::uint64_t position) {
  if (position >= size_ || error_) return -1;
  if (position < chunk_start_ || position >= chunk_start_ + chunk_length_) {
    chunk_.resize(chunk_size);
    // Chunks are aligned, so stepping backward over a chunk's bytes does not reload it each time:
    // position 70,000 loads the chunk at 65,536.
    chunk_start_ = position - position % chunk_size;
    const std::uint64_t length = std::min(chunk_size, size_ - chunk_start_);
    auto read = platform::read_at(*file_, chunk_start_, std::span(chunk_).first(static_cast<std::size_t>(length)));
    if (!read) {
      error_ = platform::os_error_text(read.error());
      return -1;
    }
    chunk_length_ = *read;
    if (*read != length) {
      error_ = "failed to fill whole buffer";
      return -1;
    }
  }
  return chunk_[static_cast<std::size_t>(position - chunk_start_)];
}

// The bytes the decoder takes for the character at `position`: a bad
// sequence ends before a trail byte below 0x80 (which is read again), and
// at the end of the file it takes what is left.
std::uint64_t CharacterStarts::sequence_length(std::uint64_t position) {
  const int b = byte(position);
  auto at = [&](std::uint64_t k) { return byte(position + k); };
  switch (encoding_) {
    case Encoding::ShiftJis: {
      if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) return 1;
      const int t = at(1);
      if (t < 0) return 1;
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
        // Each lead byte has 188 trail values, with 0x7F left out. Bytes 82 A0 give 1 * 188 + 0xA0
        // - 0x41 = 283.
        const unsigned pointer = (b - (b < 0xA0 ? 0x81 : 0xC1)) * 188 + t - (t < 0x7F ? 0x40 : 0x41);
        if (mapped(documents::codecs::packed_jis0208(), pointer)) return 2;
      }
      return t < 0x80 ? 1 : 2;
    }
    case Encoding::EucKr: {
      if (b < 0x81 || b == 0xFF) return 1;
      const int t = at(1);
      if (t < 0) return 1;
      if (t >= 0x41 && t <= 0xFE && mapped(documents::codecs::packed_euc_kr(), (b - 0x81) * 190 + (t - 0x41))) {
        return 2;
      }
      return t < 0x80 ? 1 : 2;
    }
    case Encoding::Big5: {
      if (b < 0x81 || b == 0xFF) return 1;
      const int t = at(1);
      if (t < 0) return 1;
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE)) {
        const unsigned pointer = (b - 0x81) * 157 + t - (t < 0x7F ? 0x40 : 0x62);
        // In Big5 these four pointers decode to two code points, a letter and a combining mark,
        // and are accepted without asking the table. Bytes 88 62 give 7 * 157 + 34 = 1133.
        const bool pair = pointer == 1133 || pointer == 1135 || pointer == 1164 || pointer == 1166;
        if (pair || mapped(documents::codecs::packed_big5(), pointer)) return 2;
      }
      return t < 0x80 ? 1 : 2;
    }
    case Encoding::Gbk: {
      if (b < 0x81 || b == 0xFF) return 1;
      const int b2 = at(1);
      if (b2 < 0) return 1;
      // A digit in second place can only belong to a four-byte sequence: lead, digit, 0x81 to
      // 0xFE, digit. If the shape breaks, just the lead is taken and the digit is read again as
      // itself.
      if (b2 >= 0x30 && b2 <= 0x39) {
        const int b3 = at(2);
        if (b3 < 0) return 2;
        if (b3 < 0x81 || b3 == 0xFF) return 1;
        const int b4 = at(3);
        if (b4 < 0) return 3;
        return b4 >= 0x30 && b4 <= 0x39 ? 4 : 1;
      }
      if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFE)) {
        const unsigned pointer = (b - 0x81) * 190 + b2 - (b2 < 0x7F ? 0x40 : 0x41);
        if (mapped(documents::codecs::packed_gb18030(), pointer)) return 2;
      }
      return b2 < 0x80 ? 1 : 2;
    }
    default: return 1;
  }
}

std::optional<std::uint64_t> CharacterStarts::known_start_before(std::uint64_t position) const {
  std::optional<std::uint64_t> best;
  if (last_start_ && *last_start_ <= position) best = last_start_;
  // The entry before upper_bound is the greatest checkpoint not above `position`.
  auto it = checkpoints_.upper_bound(position);
  if (it != checkpoints_.begin() && (!best || *std::prev(it) > *best)) best = *std::prev(it);
  return best;
}

std::expected<bool, std::string> CharacterStarts::starts_at(std::uint64_t position) {
  // marks_ answers repeated and backward queries without a walk.
  if (position >= marks_start_ && position - marks_start_ < marks_.size()) {
    return marks_[static_cast<std::size_t>(position - marks_start_)];
  }
  std::optional<std::uint64_t> from = known_start_before(position);
  const bool far = !from || position - *from > near_enough;
  if (far) {
    // Back to the byte after the nearest one that never continues a
    // character (or to a known start, or the file's start).
    const std::uint64_t floor = from.value_or(0);
    std::uint64_t q = position;
    while (q > floor) {
      const int previous = byte(q - 1);
      if (previous < 0) break;
      // Such a byte is always a character of its own, even after a stray lead byte, so the byte
      // behind it is a start.
      if (previous < sync_below_) break;
      --q;
    }
    if (error_) return std::unexpected(*error_);
    from = q;
    checkpoints_.insert(q);
  }

  // The marks end at `position` and reach back at most marks_span bytes, never before the walk's
  // start. A walk from 0 to 200,000 marks from 68,928 on.
  marks_start_ = position - std::min(position - *from, marks_span);
  marks_.assign(static_cast<std::size_t>(position - marks_start_ + 1), false);
  std::uint64_t at = *from;
  auto below = checkpoints_.upper_bound(at);
  std::uint64_t last_checkpoint = below == checkpoints_.begin() ? at : *std::prev(below);
  while (at < position) {
    if (at >= marks_start_) marks_[static_cast<std::size_t>(at - marks_start_)] = true;
    if (at >= last_checkpoint + checkpoint_spacing) {
      checkpoints_.insert(at);
      last_checkpoint = at;
    }
    last_start_ = at;
    at += sequence_length(at);
    if (error_) return std::unexpected(*error_);
  }
  // Passing the position means it lies inside a character: a two-byte character at 10 takes the
  // walk to 12, so 11 is no start.
  if (at == position) {
    marks_.back() = true;
    last_start_ = at;
  }
  return at == position;
}

}  // namespace bq::large
