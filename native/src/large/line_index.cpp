/*
 * Counts the line breaks of a large file, taking CR, LF and CR LF each as one break, and answers
 * which line holds an offset and where a line starts. open_line_index checks the file's stamp,
 * then takes the cached index or builds one in a single pass that stores a LineScanState per span.
 * Both questions copy a nearby stored state and scan on from it with a LineScanner. A CR at the
 * end of a read stays waiting in that state until the next unit is seen, so stretches must be
 * scanned in ascending order, each starting where the state was left.
 */
#include "large/line_index.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/errors.h"
#include "platform/file_reads.h"

namespace bq::large {
namespace {

using documents::Encoding;
using documents::FileStamp;

constexpr const char* reload_text = "File changed on disk. Reload before reading another page.";
constexpr const char* no_such_line_text = "Couldn't find that line.";

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Bit k of `first` (`second`) is set when byte k of the 64 at `p` equals `a` (`b`).
struct ByteMasks {
  std::uint64_t first;
  std::uint64_t second;
};

// Reads all 64 bytes at `p`, so the caller must have that many left; no alignment is needed. In
// the vector branch each 16-byte compare gives 16 bits, shifted to their place: a match in byte 37
// is bit 5 of round 2 and lands on bit 2 * 16 + 5 = 37.
inline ByteMasks match_64(const unsigned char* p, unsigned char a, unsigned char b) {
#if defined(__SSE2__)
  const __m128i wanted_a = _mm_set1_epi8(static_cast<char>(a));
  const __m128i wanted_b = _mm_set1_epi8(static_cast<char>(b));
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    auto ma = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted_a)));
    auto mb = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted_b)));
    first |= static_cast<std::uint64_t>(ma) << (16 * k);
    second |= static_cast<std::uint64_t>(mb) << (16 * k);
  }
  return {first, second};
#else
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  for (int k = 0; k < 64; ++k) {
    first |= static_cast<std::uint64_t>(p[k] == a) << k;
    second |= static_cast<std::uint64_t>(p[k] == b) << k;
  }
  return {first, second};
#endif
}

// Applies found CR and LF units to the state, telling the callback of each break.
class BreakCounter {
 public:
  // Keeps references to the state and the callback, so neither may go away before the counter
  // does.
  BreakCounter(LineScanState& state, const LineBreakCallback& callback, std::uint64_t unit)
      : state_(state), callback_(callback), unit_(unit) {}

  // A waiting CR directly before this LF makes one break with it, so only the LF is counted. With
  // one-byte units, a CR at 9 and an LF at 10 give one break and a next line at 11; a CR at 7 and
  // an LF at 10 give two, with lines at 8 and 11. The flag is cleared before counting, so a
  // callback that stops the scan can't leave a counted CR still waiting.
  bool lf(std::uint64_t offset) {
    if (state_.pending_cr) {
      state_.pending_cr = false;
      if (state_.pending_cr_offset + unit_ != offset && !count(state_.pending_cr_offset + unit_)) return false;
    }
    return count(offset + unit_);
  }

  // A CR isn't counted when it is found, because an LF may follow. It only shows that a CR waiting
  // before it was alone, so CR CR gives one break here and leaves the second CR waiting.
  bool cr(std::uint64_t offset) {
    if (state_.pending_cr) {
      state_.pending_cr = false;
      if (!count(state_.pending_cr_offset + unit_)) return false;
    }
    state_.pending_cr = true;
    state_.pending_cr_offset = offset;
    return true;
  }

  // The unit after a waiting CR is known and is no LF: the CR was alone.
  bool settle() {
    if (!state_.pending_cr) return true;
    state_.pending_cr = false;
    return count(state_.pending_cr_offset + unit_);
  }

 private:
  // The break is added before the callback is asked, so the state of a stopped scan includes the
  // break that stopped it.
  bool count(std::uint64_t line_start) {
    ++state_.breaks;
    return !callback_ || callback_(state_.breaks, line_start);
  }

  LineScanState& state_;
  const LineBreakCallback& callback_;
  std::uint64_t unit_;
};

// One-byte units and codes: a vector search for either byte, each break told.
// A lone CR is told as soon as the byte after it is seen.
bool scan_bytes(const unsigned char* bytes, std::size_t n, std::uint64_t base, unsigned char cr, unsigned char lf,
                LineScanState& state, const LineBreakCallback& callback) {
  BreakCounter counter(state, callback, 1);
  // The first byte here decides about a CR left from the read before. If it is the adjoining LF,
  // the CR is left for lf() to merge; otherwise it is settled now. With no bytes nothing is known
  // yet, and the CR goes on waiting.
  if (n > 0 && state.pending_cr && !(state.pending_cr_offset + 1 == base && bytes[0] == lf) && !counter.settle())
    return false;
  // A CR in the last byte waits for the next read, and one before an LF waits for lf(). Any other
  // is settled at once, without waiting for the next match.
  auto on_cr = [&](std::size_t j) {
    if (!counter.cr(base + j)) return false;
    return j + 1 >= n || bytes[j + 1] == lf || counter.settle();
  };
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    auto [crs, lfs] = match_64(bytes + i, cr, lf);
    std::uint64_t found = crs | lfs;
    if (found == 0) continue;
    while (found != 0) {
      int bit = std::countr_zero(found);
      // Clears the lowest set bit, so matches come in ascending order. The pairing in lf() and
      // cr() depends on that.
      found &= found - 1;
      std::uint64_t offset = base + i + static_cast<std::uint64_t>(bit);
      bool go = (lfs >> bit) & 1 ? counter.lf(offset) : on_cr(i + static_cast<std::size_t>(bit));
      if (!go) return false;
    }
  }
  for (; i < n; ++i) {
    if (bytes[i] == lf) {
      if (!counter.lf(base + i)) return false;
    } else if (bytes[i] == cr) {
      if (!on_cr(i)) return false;
    }
  }
  return true;
}

// Counting without a listener, one-byte units: every LF is a break, and so is
// every CR but one directly before an LF. A CR in the last byte waits for
// what follows; the count leaves it out.
struct BlockCount {
  std::uint64_t breaks = 0;
  bool ends_with_cr = false;
};

// `carry` is 1 when the block before ended in a CR. Shifting the CRs up by one puts each on the
// byte after it, so the AND with the LFs finds the pairs, which were counted twice. For CR LF CR
// x, crs is 101 and lfs 010 in binary: 1 + 2 - 1 = 2 breaks. An LF in byte 0 after a carried CR
// adds 1 - 1 = 0, because the block before already counted that CR.
inline std::uint64_t pair_count(std::uint64_t crs, std::uint64_t lfs, std::uint64_t& carry) {
  std::uint64_t count = static_cast<std::uint64_t>(std::popcount(lfs)) +
                        static_cast<std::uint64_t>(std::popcount(crs)) -
                        static_cast<std::uint64_t>(std::popcount(lfs & ((crs << 1) | carry)));
  carry = crs >> 63;
  return count;
}

// The bytes after the last whole block, one by one: here a CR is counted
// when the byte after it shows it was alone. `after_cr` tells that the byte
// before `i` is an uncounted CR.
BlockCount count_rest(const unsigned char* bytes, std::size_t i, std::size_t n, unsigned char cr, unsigned char lf,
                      bool after_cr, std::uint64_t breaks) {
  for (; i < n; ++i) {
    if (bytes[i] == lf) {
      ++breaks;  // alone or closing a CR LF pair
      after_cr = false;
    } else {
      if (after_cr) ++breaks;
      after_cr = bytes[i] == cr;
    }
  }
  // A CR with nothing after it is reported, not counted; count_into makes it the waiting CR of the
  // state.
  return {breaks, after_cr};
}

// The blocks counted every CR at once; a CR in their last byte is handed to
// the byte-by-byte rest uncounted.
BlockCount finish_count(const unsigned char* bytes, std::size_t i, std::size_t n, unsigned char cr, unsigned char lf,
                        std::uint64_t carry, std::uint64_t breaks) {
  // A carry means that the last block counted a CR in its byte 63, so there is at least one break
  // to take back. Without this, count_rest would count that CR again, or count it besides the LF
  // of its pair.
  if (carry != 0) --breaks;
  return count_rest(bytes, i, n, cr, lf, carry != 0, breaks);
}

// Also serves builds without SSE2, where match_64 compares byte by byte.
BlockCount count_bytes_sse2(const unsigned char* bytes, std::size_t n, unsigned char cr, unsigned char lf) {
  std::uint64_t breaks = 0;
  std::uint64_t carry = 0;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    auto [crs, lfs] = match_64(bytes + i, cr, lf);
    // With no CR here and none carried in, every LF is a break of its own and pairing can be
    // skipped. The carry belongs in the test: an LF in byte 0 may close a pair that the block
    // before has counted. On this path the carry stays 0.
    if ((crs | carry) == 0) {
      breaks += static_cast<std::uint64_t>(std::popcount(lfs));
      continue;
    }
    breaks += pair_count(crs, lfs, carry);
  }
  return finish_count(bytes, i, n, cr, lf, carry, breaks);
}

#if defined(__x86_64__)
#define BQ_HAVE_AVX2_COUNT 1
// Bit k is set when byte k of the 64 in `low` and `high` equals the wanted byte.
__attribute__((target("avx2"))) inline std::uint64_t mask_64(__m256i low, __m256i high, __m256i wanted) {
  // The mask comes back as a signed int with byte 31 in its sign bit. The unsigned cast keeps the
  // widening to 64 bits from filling the upper half with ones.
  auto low_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
  auto high_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
  return low_bits | static_cast<std::uint64_t>(high_bits) << 32;
}

// Follows the same counting rules as count_bytes_sse2 and may run only on a processor with AVX2,
// so calls go through count_bytes. The target attribute allows these instructions in this function
// alone.
__attribute__((target("avx2,popcnt"))) BlockCount count_bytes_avx2(const unsigned char* bytes, std::size_t n,
                                                                   unsigned char cr, unsigned char lf) {
  const __m256i wanted_cr = _mm256_set1_epi8(static_cast<char>(cr));
  const __m256i wanted_lf = _mm256_set1_epi8(static_cast<char>(lf));
  std::uint64_t breaks = 0;
  std::uint64_t carry = 0;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 32));
    std::uint64_t lfs = mask_64(low, high, wanted_lf);
    // Both halves are merged so that one test tells whether the block has a CR. The bit mask of
    // the CRs is built only when pairing needs it.
    __m256i any_cr = _mm256_or_si256(_mm256_cmpeq_epi8(low, wanted_cr), _mm256_cmpeq_epi8(high, wanted_cr));
    if (carry == 0 && _mm256_testz_si256(any_cr, any_cr)) {
      breaks += static_cast<std::uint64_t>(std::popcount(lfs));
      continue;
    }
    breaks += pair_count(mask_64(low, high, wanted_cr), lfs, carry);
  }
  return finish_count(bytes, i, n, cr, lf, carry, breaks);
}
#endif

#ifdef BQ_TEST_SEAMS
std::atomic<bool> narrow_count_only{false};
#endif

bool wide_count_available() {
#if defined(BQ_HAVE_AVX2_COUNT)
  // The processor is asked once, on the first call; a local static is initialized by one thread
  // only.
  static const bool avx2 = __builtin_cpu_supports("avx2");
#ifdef BQ_TEST_SEAMS
  // Read on every call, outside the static, so the switch also works after the first count.
  return avx2 && !narrow_count_only.load();
#else
  return avx2;
#endif
#else
  return false;
#endif
}

BlockCount count_bytes(const unsigned char* bytes, std::size_t n, unsigned char cr, unsigned char lf) {
#if defined(BQ_HAVE_AVX2_COUNT)
  if (wide_count_available()) return count_bytes_avx2(bytes, n, cr, lf);
#endif
  return count_bytes_sse2(bytes, n, cr, lf);
}

// Applies a counted block to the state: a CR left waiting by the block before
// is settled by this block's first byte.
void count_into(const unsigned char* bytes, std::size_t n, std::uint64_t base, unsigned char cr, unsigned char lf,
                LineScanState& state) {
  // An empty block says nothing about what follows a waiting CR, and bytes[0] is read below.
  if (n == 0) return;
  if (state.pending_cr) {
    // With a CR waiting at 99 and a block from 100 that starts with LF, nothing is added here and
    // count_bytes counts the LF: one break in all. If the block starts with another byte or
    // doesn't adjoin, the CR is a break of its own.
    bool pair = bytes[0] == lf && state.pending_cr_offset + 1 == base;
    if (!pair) ++state.breaks;  // the LF of a pair counts for both
    state.pending_cr = false;
  }
  BlockCount counted = count_bytes(bytes, n, cr, lf);
  state.breaks += counted.breaks;
  if (counted.ends_with_cr) {
    state.pending_cr = true;
    state.pending_cr_offset = base + n - 1;
  }
}

// Wider units: the byte that tells CR from LF is searched for, and only
// where it sits at its place in a unit is the whole unit compared.
bool scan_units(const unsigned char* bytes, std::size_t n, std::uint64_t base, const LineBreakCodes& codes,
                LineScanState& state, const LineBreakCallback& callback) {
  const std::size_t unit = codes.unit;
  // The first byte in which the two codes differ. With CR as 0D 00 and LF as 0A 00 it is byte 0;
  // with the bytes the other way round it is byte 1, as byte 0 is the same in both.
  std::size_t tell = 0;
  while (tell + 1 < unit && codes.cr[tell] == codes.lf[tell]) ++tell;
  // Marks the places where the telling byte can stand: bits 1, 3, 5 and so on for unit 2 and tell
  // 1. One mask fits all blocks only because the unit divides 64 and the buffer starts on a unit
  // boundary.
  std::uint64_t in_place = 0;
  for (std::size_t bit = tell; bit < 64; bit += unit) in_place |= std::uint64_t(1) << bit;

  BreakCounter counter(state, callback, unit);
  auto is_lf = [&](std::size_t p) { return std::memcmp(bytes + p, codes.lf.data(), unit) == 0; };
  // is_lf compares a whole unit, so a waiting CR is decided only when at least one unit was read.
  if (n >= unit && state.pending_cr && !(state.pending_cr_offset + unit == base && is_lf(0)) && !counter.settle())
    return false;
  // The search matched a single byte, so other characters get here too: 0A 01 shares its first
  // byte with an LF written 0A 00. They are passed over with true, which means go on.
  auto at = [&](std::size_t p) -> bool {
    if (is_lf(p)) return counter.lf(base + p);
    if (std::memcmp(bytes + p, codes.cr.data(), unit) != 0) return true;
    if (!counter.cr(base + p)) return false;
    // The length test comes first to keep is_lf inside the buffer. With n = 64 and unit 2, a CR at
    // 62 gives 66 > 64 and waits for the next read.
    return p + 2 * unit > n || is_lf(p + unit) || counter.settle();
  };
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    auto [crs, lfs] = match_64(bytes + i, codes.cr[tell], codes.lf[tell]);
    std::uint64_t found = (crs | lfs) & in_place;
    while (found != 0) {
      auto bit = static_cast<std::size_t>(std::countr_zero(found));
      found &= found - 1;
      // `bit` is the place of the telling byte; taking `tell` off leads back to the start of its
      // unit.
      if (!at(i + bit - tell)) return false;
    }
  }
  for (; i + unit <= n; i += unit) {
    if (!at(i)) return false;
  }
  return true;
}

// The lock guards the pointer only. The index behind it is const, so its users read it without the
// lock, and a replaced index lives on until the last of them lets go.
struct IndexCache {
  std::mutex lock;
  std::shared_ptr<const LineIndex> slot;
};

IndexCache& index_cache() {
  static IndexCache cache;
  return cache;
}

// The limit covers a file shorter than its mark: with size 1 and a mark of 3 bytes the answer is
// 1, so `size - first` can't wrap.
std::uint64_t first_line_start(const LineIndex& index) {
  return std::min<std::uint64_t>(documents::bom_length(index.encoding), index.size);
}

// Reads after the work compare the path's stamp once more.
std::expected<void, std::string> still_expected(const std::string& path, const FileStamp& expected) {
  // Taken from the path, not from the open handle, so another file put in this place can be
  // noticed as well.
  auto now = documents::stamp_path(path);
  if (!now) return std::unexpected(now.error());
  if (*now != expected) return fail(reload_text);
  return {};
}

}  // namespace

LineBreakCodes line_break_codes(Encoding encoding) {
  // The codes are looked for in the middle of a file, so the leading mark is cut off. value()
  // throws if encoding fails, so each encoding used here must be able to write CR and LF.
  auto without_bom = [&](std::string_view character) {
    documents::Bytes bytes = documents::encode_text(character, encoding).value();
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(documents::bom_length(encoding)));
    return bytes;
  };
  return LineBreakCodes{without_bom("\r"), without_bom("\n"), documents::code_unit_size(encoding)};
}

// Only pointers to the file and the codes are kept, so both must outlive the scanner.
LineScanner::LineScanner(const platform::File& file, const LineBreakCodes& codes)
    : file_(&file), codes_(&codes), buffer_(new unsigned char[line_checkpoint_span]) {}

std::expected<bool, std::string> LineScanner::scan(std::uint64_t from, std::uint64_t to, LineScanState& state,
                                                   const LineBreakCallback& callback) {
  const LineBreakCodes& codes = *codes_;
  const bool single_bytes = codes.unit == 1 && codes.cr.size() == 1 && codes.lf.size() == 1;
  while (from < to) {
    std::uint64_t n = std::min(to - from, line_checkpoint_span);
    // Keeps a unit from being split between two reads. With unit 2 and 5 bytes left, 4 are read;
    // the next round has 1, cut to 0, and the break below ends the loop.
    n -= n % codes.unit;
    if (n == 0) break;
    auto read = platform::read_at(*file_, from, {buffer_.get(), static_cast<std::size_t>(n)});
    if (!read) return fail(platform::os_error_text(read.error()));
    if (*read != n) return fail(reload_text);  // the file got shorter
    bool go = true;
    if (single_bytes && !callback) count_into(buffer_.get(), *read, from, codes.cr[0], codes.lf[0], state);
    else if (single_bytes) go = scan_bytes(buffer_.get(), *read, from, codes.cr[0], codes.lf[0], state, callback);
    else go = scan_units(buffer_.get(), *read, from, codes, state, callback);
    // The state now stands at the break that stopped the scan, not at `to`, so it can't be used to
    // go on from there.
    if (!go) return false;
    from += n;
  }
  return true;
}

// Allocates a whole buffer on each call; for many stretches of one file, keep a LineScanner
// instead.
std::expected<bool, std::string> scan_line_breaks(const platform::File& file, const LineBreakCodes& codes,
                                                  std::uint64_t from, std::uint64_t to, LineScanState& state,
                                                  const LineBreakCallback& callback) {
  LineScanner scanner(file, codes);
  return scanner.scan(from, to, state, callback);
}

std::expected<OpenedLineIndex, std::string> open_line_index(const std::string& path, const FileStamp& expected,
                                                            Encoding encoding) {
  auto file = documents::open_shared_read(path);
  if (!file) return std::unexpected(file.error());
  // The stamp is taken from the open handle, so it describes the very file that is scanned, even
  // if the path comes to name another.
  auto info = platform::file_info(*file);
  if (!info) return fail(platform::os_error_text(info.error()));
  if (documents::stamp_of(*info) != expected) return fail(reload_text);
  LineBreakCodes codes = line_break_codes(encoding);

  {
    // The lock isn't held during the pass below. Two threads that both miss each build an index,
    // and the later one fills the slot.
    IndexCache& cache = index_cache();
    std::lock_guard held(cache.lock);
    if (cache.slot && cache.slot->path == path && cache.slot->stamp == expected && cache.slot->encoding == encoding)
      return OpenedLineIndex{cache.slot, std::move(*file), std::move(codes)};
  }

  auto index = std::make_shared<LineIndex>();
  index->path = path;
  index->stamp = expected;
  index->encoding = encoding;
  index->size = info->size;
  const std::uint64_t size = info->size;
  const std::uint64_t first = first_line_start(*index);
  LineScanner scanner(*file, codes);
  LineScanState state;
  // A text of 2.5 spans has entries at 0, 1 and 2 spans, and the division gives 2 + 1 = 3. A text
  // of exactly 2 spans has only two, so this may be one too many.
  index->checkpoints.reserve(static_cast<std::size_t>((size - first) / line_checkpoint_span + 1));
  // Stored before any scan, so even an empty file has one entry; the lookups below rely on that.
  index->checkpoints.push_back(state);
  for (std::uint64_t at = first; at < size;) {
    // Compared by subtraction, so that `at + line_checkpoint_span` is computed only when it stays
    // below the size.
    std::uint64_t end = size - at > line_checkpoint_span ? at + line_checkpoint_span : size;
    auto scanned = scanner.scan(at, end, state, {});
    if (!scanned) return std::unexpected(scanned.error());
    // The stored state may hold a waiting CR, so a later scan must start at exactly this offset to
    // pair it rightly.
    if (end < size) index->checkpoints.push_back(state);
    at = end;
  }

  // If the file was written to during the pass, the counts may mix two versions. A changed stamp
  // drops the index before it reaches the cache.
  auto after = platform::file_info(*file);
  if (!after) return fail(platform::os_error_text(after.error()));
  if (documents::stamp_of(*after) != expected) return fail(reload_text);
  // A CR at the very end has no next unit to settle it, so it is added here. An empty file has 0 +
  // 0 + 1 = 1 line, and x CR has 0 + 1 + 1 = 2.
  index->lines = state.breaks + (state.pending_cr ? 1 : 0) + 1;

  std::shared_ptr<const LineIndex> built = std::move(index);
  {
    IndexCache& cache = index_cache();
    std::lock_guard held(cache.lock);
    cache.slot = built;
  }
  return OpenedLineIndex{std::move(built), std::move(*file), std::move(codes)};
}

std::expected<LinePosition, std::string> large_text_line_at(const std::string& path, const FileStamp& expected,
                                                            Encoding encoding, std::uint64_t offset) {
  auto opened = open_line_index(path, expected, encoding);
  if (!opened) return std::unexpected(opened.error());
  const LineIndex& index = *opened->index;
  const std::uint64_t unit = opened->codes.unit;
  const std::uint64_t first = first_line_start(index);

  // An offset within the byte-order mark counts as the first line's start, one past the end as the
  // end. So z is at least `first`, and the subtraction below can't wrap; with first 2 and unit 2,
  // offset 7 becomes 7 - 5 % 2 = 6.
  std::uint64_t z = offset < first ? first : std::min(offset, index.size);
  z -= (z - first) % unit;  // a unit is one place: its middle counts as its start
  // The end of a text of exactly 2 spans gives 2, but the last entry is 1, hence the limit.
  std::uint64_t k = std::min<std::uint64_t>((z - first) / line_checkpoint_span, index.checkpoints.size() - 1);
  LineScanState state = index.checkpoints[static_cast<std::size_t>(k)];
  LineScanner scanner(opened->file, opened->codes);
  auto scanned = scanner.scan(first + k * line_checkpoint_span, z, state, {});
  if (!scanned) return std::unexpected(scanned.error());

  if (state.pending_cr) {
    bool lf_of_pair = false;
    if (z + unit <= index.size && state.pending_cr_offset + unit == z) {
      // Room for one code unit, so units may have at most 4 bytes.
      unsigned char next[4] = {};
      auto read = platform::read_at(opened->file, z, {next, static_cast<std::size_t>(unit)});
      if (!read) return fail(platform::os_error_text(read.error()));
      lf_of_pair = *read == unit && std::memcmp(next, opened->codes.lf.data(), unit) == 0;
    }
    if (!lf_of_pair) ++state.breaks;
  }
  if (auto same = still_expected(path, expected); !same) return std::unexpected(same.error());
  return LinePosition{state.breaks + 1, index.lines};
}

std::expected<std::uint64_t, std::string> large_text_line_start(const std::string& path, const FileStamp& expected,
                                                                Encoding encoding, std::uint64_t line) {
  auto opened = open_line_index(path, expected, encoding);
  if (!opened) return std::unexpected(opened.error());
  const LineIndex& index = *opened->index;
  const std::uint64_t first = first_line_start(index);
  const std::uint64_t target = line == 0 ? 0 : std::min(line, index.lines) - 1;
  if (target == 0) {
    if (auto same = still_expected(path, expected); !same) return std::unexpected(same.error());
    return first;
  }

  const auto& checkpoints = index.checkpoints;
  // Breaks don't decrease from entry to entry, so a binary search works. The scan must start from
  // an entry with fewer than `target` breaks, or the callback would miss the wanted one. With
  // breaks 0, 40, 90 and target 90, `past` is entry 2 and the scan starts from entry 1.
  auto past = std::partition_point(checkpoints.begin(), checkpoints.end(),
                                   [&](const LineScanState& s) { return s.breaks < target; });
  auto k = static_cast<std::uint64_t>(std::max<std::ptrdiff_t>(past - checkpoints.begin() - 1, 0));
  LineScanState state = checkpoints[static_cast<std::size_t>(k)];
  std::optional<std::uint64_t> found;
  LineScanner scanner(opened->file, opened->codes);
  // The scan answers false when the line is found, so success is read from `found` and not from
  // the result. The count grows by one per call and can't jump over `target`.
  auto scanned = scanner.scan(first + k * line_checkpoint_span, index.size, state,
                              [&](std::uint64_t breaks, std::uint64_t line_start) {
                                if (breaks != target) return true;
                                found = line_start;
                                return false;
                              });
  if (!scanned) return std::unexpected(scanned.error());
  if (!found && state.pending_cr && state.breaks + 1 == target) found = state.pending_cr_offset + opened->codes.unit;
  if (!found) return fail(no_such_line_text);
  if (auto same = still_expected(path, expected); !same) return std::unexpected(same.error());
  return *found;
}

#ifdef BQ_TEST_SEAMS
void seams::use_narrow_count(bool narrow) { narrow_count_only = narrow; }
#endif

}  // namespace bq::large
