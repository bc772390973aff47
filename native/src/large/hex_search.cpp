#include "large/hex_search.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "documents/safe_write.h"
#include "large/character_starts.h"
#include "large/encoded_text.h"
#include "platform/errors.h"
#include "platform/file_reads.h"
#include "platform/scratch_memory.h"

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
      auto mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, heads), _mm_cmpeq_epi8(b, tails))));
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
      auto mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, heads), _mm_cmpeq_epi8(b, tails))));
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
      : file_(file),
        pattern_(pattern),
        searcher_(pattern),
        bom_(bom),
        unit_(unit),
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

// ---- Stretches of bytes below 0x80 --------------------------------------------------

constexpr std::uint64_t high_bits = 0x8080808080808080ull;

// The first byte of 0x80 or more at or after `from`, or the size.
std::size_t next_high_byte(Span bytes, std::size_t from) {
  std::size_t i = from;
  const std::uint8_t* h = bytes.data();
#if defined(__SSE2__)
  // The sign bits of sixteen bytes at a time; four such groups are looked at
  // together while none holds a high byte.
  const auto load = [h](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at)); };
  for (; i + 64 <= bytes.size(); i += 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(load(i), load(i + 16)), _mm_or_si128(load(i + 32), load(i + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; i + 16 <= bytes.size(); i += 16) {
    if (const int mask = _mm_movemask_epi8(load(i)); mask != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, h + i, 8);
    if (word & high_bits) return i + static_cast<std::size_t>(__builtin_ctzll(word & high_bits) / 8);
  }
  for (; i < bytes.size(); ++i) {
    if (h[i] >= 0x80) return i;
  }
  return bytes.size();
}

// One past the last byte of 0x80 or more before `before`, or 0.
std::size_t previous_high_end(Span bytes, std::size_t before) {
  std::size_t i = before;
  const std::uint8_t* h = bytes.data();
#if defined(__SSE2__)
  const auto load = [h](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at)); };
  for (; i >= 64; i -= 64) {
    const __m128i any =
        _mm_or_si128(_mm_or_si128(load(i - 64), load(i - 48)), _mm_or_si128(load(i - 32), load(i - 16)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; i >= 16; i -= 16) {
    if (const int mask = _mm_movemask_epi8(load(i - 16)); mask != 0)
      return i - 16 + static_cast<std::size_t>(31 - __builtin_clz(static_cast<unsigned>(mask))) + 1;
  }
#endif
  for (; i >= 8; i -= 8) {
    std::uint64_t word;
    std::memcpy(&word, h + i - 8, 8);
    if (word & high_bits) return i - 8 + static_cast<std::size_t>((63 - __builtin_clzll(word & high_bits)) / 8) + 1;
  }
  for (; i > 0; --i) {
    if (h[i - 1] >= 0x80) return i;
  }
  return 0;
}

struct Run {
  std::size_t start = 0;
  std::size_t end = 0;  // the byte of 0x80 or more that ends it, or the size
  std::size_t length() const { return end - start; }
};

// True when the pattern holds ^, $, \A or \z outside a character class.
// Unsure readings (a class that closes in an unusual place) count as anchored,
// which only costs speed.
bool has_anchor(std::string_view pattern) {
  bool in_class = false;
  std::size_t class_start = 0;  // the first position where ] closes the class
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 >= pattern.size()) break;
      const char d = pattern[i + 1];
      if (!in_class && (d == 'A' || d == 'z')) return true;
      if (d == 'Q') {
        const std::size_t close = pattern.find("\\E", i + 2);
        if (close == std::string_view::npos) break;
        i = close + 1;
        continue;
      }
      ++i;
      continue;
    }
    if (in_class) {
      if (c == ']' && i > class_start) in_class = false;
      continue;
    }
    if (c == '^' || c == '$') return true;
    if (c == '[') {
      in_class = true;
      class_start = i + 1;
      if (class_start < pattern.size() && pattern[class_start] == '^') ++class_start;
    }
  }
  return false;
}

// Finds matches of an ASCII expression inside the stretches of a buffer, as
// if each stretch were a text of its own.
class RunScanner {
 public:
  RunScanner(Span bytes, const AsciiRegex& regex, RunSearch how)
      : bytes_(bytes),
        regex_(regex.pattern()),
        literals_(how == RunSearch::Candidates && !regex.literals().empty() ? &regex.literals() : nullptr),
        candidates_(how == RunSearch::Candidates && !regex.anchored()) {}

  // The run around `position` (at most the size): from one past the byte of
  // 0x80 or more before it to the next one at or after it.
  Run around(std::size_t position) {
    if (position >= run_.start && position <= run_.end && cached_) return run_;
    run_ = Run{previous_high_end(bytes_, position), next_high_byte(bytes_, position)};
    cached_ = true;
    return run_;
  }

  std::string_view text(const Run& run) const {
    return {reinterpret_cast<const char*>(bytes_.data()) + run.start, run.length()};
  }

  // The first non-empty match within one run that starts at or after `from`
  // (a file offset); the bytes before it in its run are context.
  std::optional<workspace::MatchSpan> next(std::uint64_t from) {
    if (from >= bytes_.size()) return std::nullopt;
    if (literals_ != nullptr) return next_by_literals(static_cast<std::size_t>(from));
    return candidates_ ? next_by_candidates(static_cast<std::size_t>(from))
                       : next_by_runs(static_cast<std::size_t>(from));
  }

  // The match of the last run starting before `bound` that has one starting
  // before the bound (every run and all of it when `bound` is none).
  std::optional<workspace::MatchSpan> previous(std::optional<std::uint64_t> bound) {
    const std::uint64_t k = bound.value_or(std::numeric_limits<std::uint64_t>::max());
    Run run = around(static_cast<std::size_t>(std::min<std::uint64_t>(k, bytes_.size())));
    while (true) {
      if (run.start < k && run.length() > 0) {
        const std::uint64_t limit = std::min<std::uint64_t>(k - run.start, run.length() + 1);
        if (auto found = last_match_before(regex_, text(run), static_cast<std::size_t>(limit))) {
          return workspace::MatchSpan{run.start + found->start, run.start + found->end};
        }
      }
      if (run.start == 0) return std::nullopt;
      run = around(run.start - 1);
    }
  }

  static std::optional<workspace::MatchSpan> last_match_before(const workspace::SearchPattern& regex,
                                                               std::string_view run, std::size_t limit) {
    std::optional<workspace::MatchSpan> candidate;
    std::size_t position = 0;
    while (position <= run.size()) {
      auto found = regex.find_at(run, position);
      if (!found || found->start >= limit) break;
      if (found->empty()) {
        position = found->start + 1;
        continue;
      }
      candidate = found;
      position = found->end;
    }
    if (!candidate) return std::nullopt;
    std::size_t last_start = candidate->start;
    for (std::size_t i = 0; i < max_backward_refinements; ++i) {
      auto found = regex.find_at(run, last_start + 1);
      if (!found || found->start >= limit) break;
      if (!found->empty()) candidate = found;
      last_start = found->start;
    }
    return candidate;
  }

 private:
  // The first non-empty match of one run from index j of the run.
  std::optional<workspace::MatchSpan> first_in_run(const Run& run, std::size_t j) const {
    const std::string_view view = text(run);
    while (j < view.size()) {
      auto found = regex_.find_at(view, j);
      if (!found) break;
      if (!found->empty()) return workspace::MatchSpan{run.start + found->start, run.start + found->end};
      j = found->start + 1;
    }
    return std::nullopt;
  }

  std::optional<workspace::MatchSpan> next_by_runs(std::size_t from) {
    Run run = around(from);
    std::size_t j = from - run.start;
    while (true) {
      if (auto found = first_in_run(run, j)) return found;
      if (run.end >= bytes_.size()) return std::nullopt;
      run = around(run.end + 1);
      j = 0;
    }
  }

  // A match starting at or after `from` holds one of the required texts at
  // or after `from`, and a required text (all below 0x80) never spans two
  // runs; so the runs before the first such text have no match, and the run
  // that holds it is searched as a text of its own.
  std::optional<workspace::MatchSpan> next_by_literals(std::size_t from) {
    const std::string_view whole(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    std::size_t g = from;
    while (g < bytes_.size()) {
      const std::size_t hit = literals_->find(whole, g);
      if (hit == std::string_view::npos) return std::nullopt;
      const Run run = around(hit);
      if (auto found = first_in_run(run, std::max(g, run.start) - run.start)) return found;
      g = run.end + 1;
    }
    return std::nullopt;
  }

  // A match of the whole buffer starts no later than any match of a run (a
  // run's match is a buffer match: the byte before a run and the byte after
  // it are non-word bytes, as a text's ends are). Its start tells where to
  // look; one search of that run confirms it.
  std::optional<workspace::MatchSpan> next_by_candidates(std::size_t from) {
    const std::string_view whole(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    std::size_t g = from;
    while (g < bytes_.size()) {
      auto found = regex_.find_at(whole, g);
      if (!found) return std::nullopt;
      if (found->empty()) {  // the run's own match there is empty too
        g = found->start + 1;
        continue;
      }
      const Run run = around(found->start);
      if (found->end <= run.end) return found;  // inside the run: the run's match as well
      auto confirmed = regex_.find_at(text(run), found->start - run.start);
      if (!confirmed) {
        g = run.end + 1;
      } else if (confirmed->empty()) {
        g = run.start + confirmed->start + 1;
      } else {
        return workspace::MatchSpan{run.start + confirmed->start, run.start + confirmed->end};
      }
    }
    return std::nullopt;
  }

  Span bytes_;
  const workspace::SearchPattern& regex_;
  const workspace::LiteralScan* literals_;
  bool candidates_;
  Run run_;
  bool cached_ = false;
};

// ---- Whole files of up to 16 MiB ---------------------------------------------------

struct SmallFileTexts {
  const char* changed;    // not a regular file, or another stamp
  const char* too_large;  // over 16 MiB (or `start` past the end)
  const char* mismatch;   // fewer or more bytes than the size
};

// The memory that whole files of up to 16 MiB (and one byte more) are read
// into. One such buffer is kept between searches, so that a search after the
// first finds its pages already mapped instead of faulting in 16 MiB anew;
// searches that run at once take buffers of their own.
class KeptBuffer {
 public:
  static constexpr std::size_t capacity = max_hex_file_size + 1;

  std::expected<platform::ScratchMemory, std::string> take() {
    {
      std::lock_guard lock(mutex_);
      if (kept_.size() >= capacity) return std::move(kept_);
    }
    auto made = platform::ScratchMemory::allocate(capacity);
    if (!made) return fail(made.error().text());
    return std::move(*made);
  }

  void give_back(platform::ScratchMemory memory) {
    std::lock_guard lock(mutex_);
    if (kept_.size() < capacity) kept_ = std::move(memory);
  }

 private:
  std::mutex mutex_;
  platform::ScratchMemory kept_;
};

KeptBuffer& kept_buffer() {
  static KeptBuffer buffer;
  return buffer;
}

// The kept memory while one search holds it (not cleared first); it is kept
// again when the holder goes.
class KeptMemory {
 public:
  static std::expected<KeptMemory, std::string> take() {
    auto memory = kept_buffer().take();
    if (!memory) return std::unexpected(memory.error());
    return KeptMemory(std::move(*memory));
  }
  KeptMemory(KeptMemory&&) noexcept = default;
  KeptMemory& operator=(KeptMemory&&) = delete;
  ~KeptMemory() {
    if (memory_.data() != nullptr) kept_buffer().give_back(std::move(memory_));
  }
  std::uint8_t* data() const { return memory_.data(); }

 private:
  explicit KeptMemory(platform::ScratchMemory memory) : memory_(std::move(memory)) {}
  platform::ScratchMemory memory_;
};

// A file's bytes in the kept memory.
class FileBytes {
 public:
  FileBytes(KeptMemory memory, std::size_t size) : memory_(std::move(memory)), size_(size) {}
  Span span() const { return {memory_.data(), size_}; }

 private:
  KeptMemory memory_;
  std::size_t size_ = 0;
};

struct OpenSmallFile {
  platform::File file;
  std::uint64_t size = 0;
};

// Opens the file and checks its stamp and its size (at most 16 MiB, and at
// least `start` when given).
std::expected<OpenSmallFile, std::string> open_small_file(const std::string& path, const FileStamp& expected,
                                                          const SmallFileTexts& texts,
                                                          std::optional<std::uint64_t> start) {
  auto file = documents::open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  auto info = platform::file_info(*file);
  if (!info) return fail(platform::os_error_text(info.error()));
  if (!documents::is_regular_file(*info) || documents::stamp_of(*info) != expected) return fail(texts.changed);
  if (info->size > max_hex_file_size || (start && *start > info->size)) return fail(texts.too_large);
  return OpenSmallFile{std::move(*file), info->size};
}

// Reads an open file of `size` bytes (at most 16 MiB) whole, reading one byte
// more to notice a file that grew.
std::expected<FileBytes, std::string> read_whole(const platform::File& file, std::uint64_t size,
                                                 const char* mismatch_text) {
  const auto length = static_cast<std::size_t>(size);
  auto memory = KeptMemory::take();
  if (!memory) return std::unexpected(memory.error());
  auto got = platform::read_at(file, 0, std::span(memory->data(), length + 1));
  if (!got) return fail(platform::os_error_text(got.error()));
  if (*got != length) return fail(mismatch_text);
  return FileBytes(std::move(*memory), length);
}

// Reads the file whole after the stamp check, never more than 16 MiB + 1 bytes.
std::expected<FileBytes, std::string> read_small_file(const std::string& path, const FileStamp& expected,
                                                      const SmallFileTexts& texts, std::optional<std::uint64_t> start) {
  auto opened = open_small_file(path, expected, texts, start);
  if (!opened) return std::unexpected(opened.error());
  return read_whole(opened->file, opened->size, texts.mismatch);
}

AsciiRegexMatch make_match(Span region, std::uint64_t region_start, workspace::MatchSpan found, bool wrapped) {
  AsciiRegexMatch match;
  match.offset = region_start + found.start;
  match.length = found.size();
  if (found.size() <= max_match_bytes) {
    match.bytes.emplace(region.begin() + static_cast<std::ptrdiff_t>(found.start),
                        region.begin() + static_cast<std::ptrdiff_t>(found.end));
  }
  match.wrapped = wrapped;
  return match;
}

// A search of a file read in blocks into one small buffer that stays in the
// processor's cache. Each block is cut at its last byte of 0x80 or more
// (forward) or its first (backward), so the matcher sees a stretch of whole
// runs, exactly as it would see them in the whole file; the cut run is read
// again with the next block. A block without such a byte holds part of a run
// longer than the block: the reads then go on into the kept memory, each four
// times longer, until the run ends.
class RunBlocks {
 public:
  RunBlocks(const platform::File& file, std::uint64_t size, const AsciiRegex& regex, RunSearch how, std::size_t block)
      : file_(file),
        size_(size),
        regex_(regex),
        how_(how),
        read_(std::max<std::size_t>(block, 1)),
        block_(std::make_unique_for_overwrite<std::uint8_t[]>(read_)),
        buffer_(block_.get()) {}

  using Found = std::expected<std::optional<AsciiRegexMatch>, std::string>;

  // The first match starting at or after `from`, in the runs that start
  // before `until`.
  Found next(std::uint64_t from, bool wrapped, std::uint64_t until = std::numeric_limits<std::uint64_t>::max()) {
    if (from >= size_) return std::nullopt;
    auto first = run_start(from);
    if (!first) return std::unexpected(first.error());
    std::uint64_t start = *first;
    while (start < size_ && start < until) {
      auto stretch = runs_from(start);
      if (!stretch) return std::unexpected(stretch.error());
      const std::uint64_t j = from > start ? from - start : 0;
      if (auto found = RunScanner(*stretch, regex_, how_).next(j)) return make_match(*stretch, start, *found, wrapped);
      start += stretch->size() + 1;
    }
    return std::nullopt;
  }

  // The match of the last run starting before `bound` that has one starting
  // before it (any run and all of it without a bound), in the runs that end
  // at or after `until`.
  Found previous(std::optional<std::uint64_t> bound, bool wrapped, std::uint64_t until = 0) {
    const std::uint64_t k = bound.value_or(std::numeric_limits<std::uint64_t>::max());
    auto last = run_end(std::min(k, size_));
    if (!last) return std::unexpected(last.error());
    std::uint64_t end = *last;
    while (end >= until) {
      auto stretch = runs_to(end);
      if (!stretch) return std::unexpected(stretch.error());
      const std::uint64_t start = end - stretch->size();
      std::optional<std::uint64_t> within;
      if (bound) within = k > start ? k - start : 0;
      if (auto found = RunScanner(*stretch, regex_, how_).previous(within))
        return make_match(*stretch, start, *found, wrapped);
      if (start == 0) break;
      end = start - 1;  // the byte before the stretch ends the run before it
    }
    return std::nullopt;
  }

 private:
  std::expected<void, std::string> read_into(std::uint8_t* into, std::uint64_t offset, std::size_t length) {
    auto got = platform::read_at(file_, offset, std::span(into, length));
    if (!got) return fail(platform::os_error_text(got.error()));
    if (*got != length) return fail(search_changed_during_text);
    return {};
  }

  // The bytes from the run start `start` up to the end of the last run that
  // ends within one read (at least one run, or the rest of the file).
  std::expected<Span, std::string> runs_from(std::uint64_t start) {
    std::size_t have = 0;
    while (true) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(read_, size_ - start));
      auto read = read_into(buffer_ + have, start + have, want - have);
      if (!read) return std::unexpected(read.error());
      const Span bytes(buffer_, want);
      if (start + want == size_) return bytes;
      if (const std::size_t cut = previous_high_end(bytes.subspan(have), want - have); cut > 0)
        return bytes.first(have + cut - 1);  // up to the byte that ends the last run
      have = want;
      if (auto grown = grow(have); !grown) return std::unexpected(grown.error());
    }
  }

  // The bytes up to the run end `end` from the start of the first run that
  // starts within one read (at least one run, or the file from its start).
  std::expected<Span, std::string> runs_to(std::uint64_t end) {
    while (true) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(read_, end));
      auto read = read_into(buffer_, end - want, want);
      if (!read) return std::unexpected(read.error());
      const Span bytes(buffer_, want);
      if (want == end) return bytes;
      if (const std::size_t high = next_high_byte(bytes, 0); high < want) return bytes.subspan(high + 1);
      if (auto grown = grow(0); !grown) return std::unexpected(grown.error());
    }
  }

  // Longer reads, into the kept memory once they outgrow the block; the
  // first `have` bytes read are kept.
  std::expected<void, std::string> grow(std::size_t have) {
    if (!memory_) {
      auto memory = KeptMemory::take();
      if (!memory) return std::unexpected(memory.error());
      memory_.emplace(std::move(*memory));
      std::memcpy(memory_->data(), buffer_, have);
      buffer_ = memory_->data();
    }
    read_ = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{read_} * 4, max_hex_file_size));
    return {};
  }

  // The start of the run that holds `position` (below the size).
  std::expected<std::uint64_t, std::string> run_start(std::uint64_t position) {
    while (position > 0) {
      const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(read_, position));
      auto read = read_into(buffer_, position - length, length);
      if (!read) return std::unexpected(read.error());
      if (const std::size_t end = previous_high_end(Span(buffer_, length), length); end > 0)
        return position - length + end;
      position -= length;
    }
    return 0;
  }

  // The end of the run that holds `position` (at most the size): the next
  // byte of 0x80 or more, or the size.
  std::expected<std::uint64_t, std::string> run_end(std::uint64_t position) {
    while (position < size_) {
      const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(read_, size_ - position));
      auto read = read_into(buffer_, position, length);
      if (!read) return std::unexpected(read.error());
      if (const std::size_t high = next_high_byte(Span(buffer_, length), 0); high < length) return position + high;
      position += length;
    }
    return size_;
  }

  const platform::File& file_;
  std::uint64_t size_;
  const AsciiRegex& regex_;
  RunSearch how_;
  std::size_t read_;  // the length of the next read
  std::unique_ptr<std::uint8_t[]> block_;
  std::optional<KeptMemory> memory_;
  std::uint8_t* buffer_;  // the block, or the kept memory once reads outgrow it
};

std::expected<void, std::string> stamp_unchanged(const std::string& path, const FileStamp& expected,
                                                 const char* changed_text) {
  auto after = documents::stamp_path(path);
  if (!after) return std::unexpected(after.error());
  if (*after != expected) return fail(changed_text);
  return {};
}

// Appends [from, to) of `file` and then `insert` unless the output would pass 16 MiB.
std::expected<void, std::string> append_checked(std::vector<std::uint8_t>& out, Span file, std::size_t from,
                                                std::size_t to, Span insert) {
  if (out.size() + (to - from) + insert.size() > max_hex_file_size)
    return fail("The replacements would exceed 16 MiB.");
  const std::size_t at = out.size();
  out.resize(at + (to - from) + insert.size());
  if (to > from) std::memcpy(out.data() + at, file.data() + from, to - from);
  if (!insert.empty()) std::memcpy(out.data() + at + (to - from), insert.data(), insert.size());
  return {};
}

}  // namespace

// ---- Byte patterns -------------------------------------------------------------

std::expected<std::optional<ByteMatch>, std::string> find_byte_pattern(const platform::File& file, std::uint64_t size,
                                                                       std::span<const std::uint8_t> pattern,
                                                                       std::uint64_t cursor, bool backwards,
                                                                       bool inclusive,
                                                                       std::optional<Encoding> text_encoding) {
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

// ---- ASCII regular expressions ---------------------------------------------------

std::expected<AsciiRegex, std::string> build_ascii_regex(std::string_view pattern) {
  const bool ascii =
      std::all_of(pattern.begin(), pattern.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (pattern.empty() || pattern.size() > max_ascii_regex || !ascii) return fail(ascii_regex_text);
  workspace::PatternOptions options;
  options.mode = workspace::TextMode::Bytes;
  options.size_limit = ascii_regex_size_limit;
  auto compiled = workspace::SearchPattern::compile(pattern, options);
  if (!compiled) return std::unexpected(compiled.error());
  workspace::LiteralScan literals(workspace::required_literals(pattern, true, true, workspace::TextMode::Bytes));
  return AsciiRegex(std::move(*compiled), has_anchor(pattern), std::move(literals));
}

std::optional<workspace::MatchSpan> last_regex_match_before(const AsciiRegex& regex, std::string_view run,
                                                            std::size_t limit) {
  return RunScanner::last_match_before(regex.pattern(), run, limit);
}

std::optional<AsciiRegexMatch> find_ascii_regex_match(std::span<const std::uint8_t> bytes, const AsciiRegex& regex,
                                                      std::uint64_t cursor, bool backwards, bool inclusive,
                                                      RunSearch how) {
  RunScanner scanner(bytes, regex, how);
  const std::uint64_t bound = backwards == inclusive ? saturating_next(cursor) : cursor;
  std::optional<workspace::MatchSpan> found;
  bool wrapped = false;
  if (!backwards) {
    found = scanner.next(bound);
    if (!found) {
      found = scanner.next(0);
      wrapped = true;
    }
  } else {
    found = scanner.previous(bound);
    if (!found) {
      found = scanner.previous(std::nullopt);
      wrapped = true;
    }
  }
  if (!found) return std::nullopt;
  return make_match(bytes, 0, *found, wrapped);
}

std::expected<std::optional<AsciiRegexMatch>, std::string> find_ascii_regex_in_file(
    const platform::File& file, std::uint64_t size, const AsciiRegex& regex, std::uint64_t cursor, bool backwards,
    bool inclusive, RunSearch how, const HexBlocks& blocks) {
  if (size > max_hex_file_size) return fail(ascii_regex_file_text);
  if (!backwards) platform::advise_sequential(file);
  RunBlocks scan(file, size, regex, how, blocks.read);
  const std::uint64_t bound = backwards == inclusive ? saturating_next(cursor) : cursor;
  // A match at a place is the same whichever earlier place the search of its
  // run began at, and a run that ends before the bound is searched whole by
  // the first backward pass; so the wrapped pass looks only where the first
  // one did not.
  RunBlocks::Found found;
  if (!backwards) {
    found = scan.next(bound, false);
    if (found && !*found) found = scan.next(0, true, bound);
  } else {
    found = scan.previous(bound, false);
    if (found && !*found) found = scan.previous(std::nullopt, true, bound);
  }
  if (!found) return std::unexpected(found.error());
  // The search stops at its match, so it may not have read up to the end:
  // the file must still end where it did.
  std::uint8_t last[2];
  const std::uint64_t at = size == 0 ? 0 : size - 1;
  auto got = platform::read_at(file, at, std::span(last));
  if (!got) return fail(platform::os_error_text(got.error()));
  if (*got != size - at) return fail(search_changed_during_text);
  return found;
}

std::expected<std::optional<AsciiRegexMatch>, std::string> find_ascii_regex(const std::string& path,
                                                                            const FileStamp& expected,
                                                                            std::string_view query,
                                                                            std::uint64_t cursor, bool backwards,
                                                                            bool inclusive) {
  auto regex = build_ascii_regex(query);
  if (!regex) return std::unexpected(regex.error());
  auto opened = open_small_file(path, expected,
                                {search_changed_text, ascii_regex_file_text, search_changed_during_text}, std::nullopt);
  if (!opened) return std::unexpected(opened.error());
  auto match = find_ascii_regex_in_file(opened->file, opened->size, *regex, cursor, backwards, inclusive);
  if (!match) return std::unexpected(match.error());
  opened->file = platform::File();
  if (auto same = stamp_unchanged(path, expected, search_changed_during_text); !same) {
    return std::unexpected(same.error());
  }
  return match;
}

// ---- Replace All -----------------------------------------------------------------

std::expected<ReplacementPlan, std::string> plan_byte_replacements(std::span<const std::uint8_t> file,
                                                                   std::uint64_t start,
                                                                   std::span<const std::uint8_t> pattern,
                                                                   std::span<const std::uint8_t> replacement) {
  ReplacementPlan plan;
  plan.content.reserve(file.size());
  std::size_t copied = 0;
  if (!pattern.empty() && start <= file.size()) {
    PatternSearcher searcher(pattern);
    std::size_t from = static_cast<std::size_t>(start);
    while (auto at = searcher.first(file, from)) {
      if (auto appended = append_checked(plan.content, file, copied, *at, replacement); !appended) {
        return std::unexpected(appended.error());
      }
      ++plan.count;
      copied = *at + pattern.size();
      from = copied;
    }
  }
  if (auto rest = append_checked(plan.content, file, copied, file.size(), {}); !rest)
    return std::unexpected(rest.error());
  return plan;
}

std::expected<ReplacementPlan, std::string> plan_regex_replacements(std::span<const std::uint8_t> file,
                                                                    std::uint64_t start, const AsciiRegex& regex,
                                                                    std::span<const std::uint8_t> replacement,
                                                                    RunSearch how) {
  ReplacementPlan plan;
  plan.content.reserve(file.size());
  RunScanner scanner(file, regex, how);
  std::size_t copied = 0;
  std::uint64_t from = start;
  while (auto found = scanner.next(from)) {
    if (auto appended = append_checked(plan.content, file, copied, found->start, replacement); !appended) {
      return std::unexpected(appended.error());
    }
    ++plan.count;
    copied = found->end;
    from = found->end;
  }
  if (auto rest = append_checked(plan.content, file, copied, file.size(), {}); !rest)
    return std::unexpected(rest.error());
  return plan;
}

std::expected<HexReplaceResult, std::string> replace_hex_matches(const std::string& path, const FileStamp& expected,
                                                                 const HexReplaceQuery& query, std::uint64_t start,
                                                                 std::span<const std::uint8_t> replacement,
                                                                 std::optional<std::uint64_t> confirmed_count,
                                                                 std::optional<documents::SaveBackup> backup) {
  if (replacement.size() > max_hex_replacement) return fail("Enter a replacement of up to 256 bytes.");
  auto content = read_small_file(path, expected,
                                 {"File changed on disk. Reopen it before replacing bytes.",
                                  "Hex Replace All supports valid offsets in files up to 16 MiB.",
                                  "File changed during the preview. Reopen it before replacing bytes."},
                                 start);
  if (!content) return std::unexpected(content.error());

  std::expected<ReplacementPlan, std::string> plan;
  if (const auto* bytes = std::get_if<HexReplaceQuery::Bytes>(&query.kind)) {
    if (bytes->pattern.empty() || bytes->pattern.size() > max_byte_pattern) return fail(pattern_length_text);
    plan = plan_byte_replacements(content->span(), start, bytes->pattern, replacement);
  } else {
    const auto& text = std::get<HexReplaceQuery::AsciiRegex>(query.kind);
    if (std::any_of(replacement.begin(), replacement.end(), [](std::uint8_t b) { return b >= 0x80; })) {
      return fail("Enter ASCII replacement text.");
    }
    auto regex = build_ascii_regex(text.query);
    if (!regex) return std::unexpected(regex.error());
    plan = plan_regex_replacements(content->span(), start, *regex, replacement);
  }
  if (!plan) return std::unexpected(plan.error());

  if (auto same = stamp_unchanged(path, expected, "File changed during Replace All. Reopen it before editing.");
      !same) {
    return std::unexpected(same.error());
  }
  if (confirmed_count && *confirmed_count != plan->count) {
    return fail("The replacement count changed. Run Replace All again.");
  }
  const std::uint64_t size = plan->content.size();
  const Span old = content->span();
  if (std::equal(plan->content.begin(), plan->content.end(), old.begin(), old.end()))
    return HexReplaceResult{expected, size, plan->count, false};
  if (!confirmed_count) return HexReplaceResult{expected, size, plan->count, true};
  auto stamp = documents::write_file_guarded(path, std::span<const unsigned char>(plan->content), expected, backup);
  if (!stamp) return std::unexpected(stamp.error());
  return HexReplaceResult{std::move(*stamp), size, plan->count, true};
}

}  // namespace bq::large
