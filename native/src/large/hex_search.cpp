#include "large/hex_search.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "documents/safe_write.h"
#include "large/character_starts.h"
#include "large/large_text.h"
#include "platform/errors.h"
#include "platform/file_reads.h"

namespace bq::large {
namespace {

using documents::Encoding;
using documents::FileStamp;
using Span = std::span<const std::uint8_t>;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

std::uint64_t saturating_next(std::uint64_t value) {
  return value == std::numeric_limits<std::uint64_t>::max() ? value : value + 1;
}

// ---- Exact substring search ----------------------------------------------------

// Finds a fixed pattern in buffers, built once per search. Candidates are the
// positions whose first and last bytes agree with the pattern's, sixteen at a
// time; when too many of them fail the full comparison (a pattern full of one
// byte over data full of it), the search goes on with Boyer-Moore, whose work
// stays linear.
class PatternSearcher {
 public:
  explicit PatternSearcher(Span pattern) : pattern_(pattern) {}

  // The first occurrence starting at or after `from` that lies wholly inside `bytes`.
  std::optional<std::size_t> first(Span bytes, std::size_t from) {
    const std::size_t n = pattern_.size();
    if (bytes.size() < n || from > bytes.size() - n) return std::nullopt;
    const std::uint8_t* h = bytes.data();
    if (n == 1) {
      const void* found = std::memchr(h + from, pattern_[0], bytes.size() - from);
      if (found == nullptr) return std::nullopt;
      return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - h);
    }
    if (linear_) return first_linear(bytes, from);
    const std::size_t last = bytes.size() - n;  // the last start
    const std::uint8_t head = pattern_[0];
    const std::uint8_t tail = pattern_[n - 1];
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i heads = _mm_set1_epi8(static_cast<char>(head));
    const __m128i tails = _mm_set1_epi8(static_cast<char>(tail));
    for (; i <= last && last - i >= 15; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + n - 1));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, heads), _mm_cmpeq_epi8(b, tails))));
      scanned_ += 16;
      while (mask != 0) {
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
        if (std::memcmp(h + at + 1, pattern_.data() + 1, n - 2) == 0) return at;
        if (missed()) return first_linear(bytes, at + 1);
        mask &= mask - 1;
      }
    }
#endif
    for (; i <= last; ++i) {
      if (h[i] != head || h[i + n - 1] != tail) continue;
      if (std::memcmp(h + i + 1, pattern_.data() + 1, n - 2) == 0) return i;
      if (missed()) return first_linear(bytes, i + 1);
    }
    return std::nullopt;
  }

  // The last occurrence that lies wholly inside the first `limit` bytes.
  std::optional<std::size_t> last(Span bytes, std::size_t limit) {
    const std::size_t n = pattern_.size();
    limit = std::min(limit, bytes.size());
    if (limit < n) return std::nullopt;
    const std::uint8_t* h = bytes.data();
    if (n == 1) {
      const void* found = memrchr(h, pattern_[0], limit);
      if (found == nullptr) return std::nullopt;
      return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - h);
    }
    if (linear_) return last_linear(bytes, limit);
    const std::uint8_t head = pattern_[0];
    const std::uint8_t tail = pattern_[n - 1];
    std::size_t end = limit - n + 1;  // one past the highest start still to look at
#if defined(__SSE2__)
    const __m128i heads = _mm_set1_epi8(static_cast<char>(head));
    const __m128i tails = _mm_set1_epi8(static_cast<char>(tail));
    for (; end >= 16; end -= 16) {
      const std::size_t base = end - 16;
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + base));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + base + n - 1));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, heads), _mm_cmpeq_epi8(b, tails))));
      scanned_ += 16;
      while (mask != 0) {
        const int bit = 31 - __builtin_clz(mask);
        const std::size_t at = base + static_cast<std::size_t>(bit);
        if (std::memcmp(h + at + 1, pattern_.data() + 1, n - 2) == 0) return at;
        if (missed()) return last_linear(bytes, at + n - 1);
        mask &= ~(1u << bit);
      }
    }
#endif
    while (end > 0) {
      const std::size_t at = --end;
      if (h[at] != head || h[at + n - 1] != tail) continue;
      if (std::memcmp(h + at + 1, pattern_.data() + 1, n - 2) == 0) return at;
      if (missed()) return last_linear(bytes, at + n - 1);
    }
    return std::nullopt;
  }

 private:
  using Reverse = std::reverse_iterator<const std::uint8_t*>;

  // Counts a failed candidate; true once the search should turn linear.
  bool missed() {
    ++misses_;
    if (misses_ <= 4096 + scanned_ / 8) return false;
    linear_ = true;
    return true;
  }

  std::optional<std::size_t> first_linear(Span bytes, std::size_t from) {
    if (!forward_) forward_.emplace(pattern_.data(), pattern_.data() + pattern_.size());
    const std::uint8_t* end = bytes.data() + bytes.size();
    const std::uint8_t* found = std::search(bytes.data() + from, end, *forward_);
    if (found == end) return std::nullopt;
    return static_cast<std::size_t>(found - bytes.data());
  }

  std::optional<std::size_t> last_linear(Span bytes, std::size_t limit) {
    const std::size_t n = pattern_.size();
    if (limit < n) return std::nullopt;
    if (!backward_) backward_.emplace(Reverse(pattern_.data() + n), Reverse(pattern_.data()));
    const Reverse begin(bytes.data() + limit);
    const Reverse end(bytes.data());
    const Reverse found = std::search(begin, end, *backward_);
    if (found == end) return std::nullopt;
    return limit - n - static_cast<std::size_t>(found - begin);
  }

  Span pattern_;
  std::uint64_t scanned_ = 0;
  std::uint64_t misses_ = 0;
  bool linear_ = false;
  std::optional<std::boyer_moore_searcher<const std::uint8_t*>> forward_;
  std::optional<std::boyer_moore_searcher<Reverse>> backward_;
};

// ---- Windows of a file -----------------------------------------------------------

// One search of a file: the buffer, the searcher and the acceptance rule.
class FileScan {
 public:
  FileScan(const platform::File& file, std::uint64_t size, Span pattern, std::uint64_t bom, std::uint64_t unit,
           std::optional<Encoding> encoding)
      : file_(file), pattern_(pattern), searcher_(pattern), bom_(bom), unit_(unit),
        buffer_(pattern.size() + byte_search_window - 1) {
    if (encoding && CharacterStarts::applies(*encoding)) starts_.emplace(file, size, *encoding);
  }

  using Found = std::expected<std::optional<std::uint64_t>, std::string>;

  // The first accepted occurrence starting in [x, y), in ascending order.
  Found forward(std::uint64_t x, std::uint64_t y) {
    const std::size_t n = pattern_.size();
    while (x < y) {
      const std::uint64_t w = std::min(byte_search_window, y - x);
      auto bytes = read(x, static_cast<std::size_t>(w) + n - 1);
      if (!bytes) return std::unexpected(bytes.error());
      std::size_t q = 0;
      while (auto at = searcher_.first(*bytes, q)) {
        auto accepted = accept(x + *at);
        if (!accepted) return std::unexpected(accepted.error());
        if (*accepted) return x + *at;
        q = *at + 1;
      }
      x += w;
    }
    return std::nullopt;
  }

  // The last accepted occurrence starting in [x, y), in descending order.
  Found backward(std::uint64_t x, std::uint64_t y) {
    const std::size_t n = pattern_.size();
    while (x < y) {
      const std::uint64_t w = std::min(byte_search_window, y - x);
      y -= w;
      auto bytes = read(y, static_cast<std::size_t>(w) + n - 1);
      if (!bytes) return std::unexpected(bytes.error());
      std::size_t limit = bytes->size();
      while (auto at = searcher_.last(*bytes, limit)) {
        auto accepted = accept(y + *at);
        if (!accepted) return std::unexpected(accepted.error());
        if (*accepted) return y + *at;
        limit = *at + n - 1;  // the next one must start before this one
      }
    }
    return std::nullopt;
  }

 private:
  std::expected<Span, std::string> read(std::uint64_t offset, std::size_t length) {
    auto got = platform::read_at(file_, offset, std::span(buffer_).first(length));
    if (!got) return fail(platform::os_error_text(got.error()));
    if (*got != length) return fail("failed to fill whole buffer");
    return Span(buffer_).first(length);
  }

  std::expected<bool, std::string> accept(std::uint64_t offset) {
    if (offset < bom_ || (offset - bom_) % unit_ != 0) return false;
    if (starts_) return starts_->starts_at(offset);
    return true;
  }

  const platform::File& file_;
  Span pattern_;
  PatternSearcher searcher_;
  std::uint64_t bom_;
  std::uint64_t unit_;
  std::vector<std::uint8_t> buffer_;
  std::optional<CharacterStarts> starts_;
};

}  // namespace

// ---- Byte patterns -------------------------------------------------------------

std::expected<std::optional<ByteMatch>, std::string> find_byte_pattern(
    const platform::File& file, std::uint64_t size, std::span<const std::uint8_t> pattern, std::uint64_t cursor,
    bool backwards, bool inclusive, std::optional<Encoding> text_encoding) {
  const std::uint64_t n = pattern.size();
  if (n == 0 || size < n) return std::nullopt;
  const std::uint64_t m = size - n + 1;  // one past the last candidate start
  std::uint64_t bom = 0;
  std::uint64_t unit = 1;
  if (text_encoding) {
    const EncodingGeometry shape = geometry(*text_encoding);
    bom = shape.bom_length;
    unit = shape.code_unit;
  }
  bom = std::min(bom, m);
  const std::uint64_t bound = inclusive == backwards ? saturating_next(cursor) : cursor;
  const std::uint64_t l = std::clamp(bound, bom, m);

  if (!backwards) platform::advise_sequential(file);
  FileScan scan(file, size, pattern, bom, unit, text_encoding);
  struct Segment {
    std::uint64_t from, to;
    bool wrapped;
  };
  const Segment segments[2] = {backwards ? Segment{bom, l, false} : Segment{l, m, false},
                               backwards ? Segment{l, m, true} : Segment{bom, l, true}};
  for (const Segment& segment : segments) {
    if (segment.from >= segment.to) continue;
    auto found = backwards ? scan.backward(segment.from, segment.to) : scan.forward(segment.from, segment.to);
    if (!found) return std::unexpected(found.error());
    if (*found) return ByteMatch{**found, segment.wrapped};
  }
  return std::nullopt;
}

std::expected<std::optional<ByteMatch>, std::string> find_bytes(const std::string& path, const FileStamp& expected,
                                                                std::span<const std::uint8_t> pattern,
                                                                std::uint64_t cursor, bool backwards, bool inclusive,
                                                                std::optional<Encoding> text_encoding) {
  if (pattern.empty() || pattern.size() > max_byte_pattern) return fail(pattern_length_text);
  auto file = documents::open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  auto info = platform::file_info(*file);
  if (!info) return fail(platform::os_error_text(info.error()));
  if (!documents::is_regular_file(*info) || documents::stamp_of(*info) != expected) return fail(search_changed_text);
  auto found = find_byte_pattern(*file, info->size, pattern, cursor, backwards, inclusive, text_encoding);
  if (!found) return std::unexpected(found.error());
  auto after = documents::stamp_path(path);
  if (!after) return std::unexpected(after.error());
  if (*after != expected) return fail(search_changed_during_text);
  return *found;
}

}  // namespace bq::large
