/*
 * The constructor turns each text into a needle with one chosen byte pair, and the needles are
 * only read after that. A search runs through ever narrower stages, 64 or 32 starts at a time,
 * then 16, then one, as far as the processor and the remaining text allow. The stages hand on one
 * offset, `at`, before which no needle starts, so the first match found is also the earliest.
 * Vector stages test only the pairs, and equal_at settles each candidate.
 */
#include "search/literal_scan.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bq::workspace {
namespace {

bool is_ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c | 0x20) : c; }

// Rough rarity of a byte in source code and prose; higher is rarer.
int rarity(unsigned char c) {
  static constexpr std::string_view by_frequency = " etaoinsrlcdhupmfgy_b.,;()w=v\n\tk*x\"-/:jq{}z<>";
  // Bytes outside the table, such as digits and NUL, get 60, above the highest rank in it, so
  // pairs holding them are preferred.
  const std::size_t rank = by_frequency.find(static_cast<char>(lower(c)));
  return rank == std::string_view::npos ? 60 : static_cast<int>(rank);
}

}  // namespace

LiteralScan::LiteralScan(const RequiredLiterals& literals) : fold_(literals.fold) {
  for (const std::string& text : literals.alternatives) {
    if (text.size() < 2) {
      // A single short text drops all needles, since a search for the others alone could miss a
      // place where the short one starts. find then returns npos for every input, so callers must
      // ask empty() before taking npos as absence.
      needles_.clear();  // too short to filter
      return;
    }
    Needle needle;
    needle.text = text;
    int best = -1;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      const int score = rarity(static_cast<unsigned char>(text[i])) + rarity(static_cast<unsigned char>(text[i + 1]));
      // Ties keep the earlier pair. For "index" the scores are 11, 17, 12 and 34, so `pair` is 3
      // and the scan looks for "ex".
      if (score > best) {
        best = score;
        needle.pair = i;
      }
    }
    needle.first = static_cast<unsigned char>(text[needle.pair]);
    needle.second = static_cast<unsigned char>(text[needle.pair + 1]);
    // Only letters get bit 0x20 set in the scanned text. Setting it for '_' (0x5F) would turn the
    // text's byte into 0x7F, and the needle could never match.
    needle.fold_first = fold_ && is_ascii_letter(needle.first);
    needle.fold_second = fold_ && is_ascii_letter(needle.second);
    longest_pair_end_ = std::max(longest_pair_end_, needle.pair + 2);
    needles_.push_back(std::move(needle));
  }
}

RequiredLiterals utf16_literals(const RequiredLiterals& ascii, bool little_endian) {
  RequiredLiterals out;
  out.fold = ascii.fold;
  for (const std::string& text : ascii.alternatives) {
    std::string units;
    units.reserve(text.size() * 2);
    for (char c : text) {
      // The zero byte is the high half of the unit, which holds only for ASCII input: "ab" becomes
      // 61 00 62 00 in little-endian order and 00 61 00 62 in big-endian order.
      if (!little_endian) units += '\0';
      units += c;
      if (little_endian) units += '\0';
    }
    out.alternatives.push_back(std::move(units));
  }
  return out;
}

std::size_t LiteralScan::longest() const {
  std::size_t out = 0;
  for (const Needle& needle : needles_) out = std::max(out, needle.text.size());
  return out;
}

bool LiteralScan::ascii() const {
  return std::ranges::all_of(needles_, [](const Needle& needle) {
    return std::ranges::all_of(needle.text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  });
}

bool LiteralScan::equal_at(const Needle& needle, const char* at) const {
  if (!fold_) return std::memcmp(at, needle.text.data(), needle.text.size()) == 0;
  for (std::size_t i = 0; i < needle.text.size(); ++i) {
    // Only the text's side is lowered, so a needle with a capital would never match while folding.
    // Callers check beforehand that the needle's whole length fits at `at`.
    if (lower(static_cast<unsigned char>(at[i])) != static_cast<unsigned char>(needle.text[i])) return false;
  }
  return true;
}

// The first start among the set bits of `hits` (bit i: start at + i) where a
// needle lies whole.
std::size_t LiteralScan::first_of_hits(std::string_view text, std::size_t at, unsigned hits) const {
  while (hits != 0) {
    // The lowest set bit is the earliest start. The bits of all needles are merged, so every
    // needle is compared at each start, not just the one whose pair hit.
    const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(hits));
    hits &= hits - 1;
    for (const Needle& needle : needles_) {
      if (needle.text.size() <= text.size() - start && equal_at(needle, text.data() + start)) return start;
    }
  }
  return std::string_view::npos;
}

// Every start in [from, to), one at a time.
std::size_t LiteralScan::find_slow(std::string_view text, std::size_t from, std::size_t to) const {
  for (std::size_t at = from; at < to; ++at) {
    for (const Needle& needle : needles_) {
      if (needle.text.size() <= text.size() - at && equal_at(needle, text.data() + at)) return at;
    }
  }
  return std::string_view::npos;
}

#if defined(__x86_64__)
// Thirty-two starts at a time, on processors that have AVX2.
__attribute__((target("avx2"))) std::size_t LiteralScan::find_wide(std::string_view text, std::size_t& at) const {
  const char* const base = text.data();
  if (needles_.size() == 1) {
    // One needle: sixty-four starts a step, the hits looked at only when any.
    const Needle& needle = needles_.front();
    const __m256i first = _mm256_set1_epi8(static_cast<char>(needle.first));
    const __m256i second = _mm256_set1_epi8(static_cast<char>(needle.second));
    const __m256i fold_first = _mm256_set1_epi8(needle.fold_first ? 0x20 : 0);
    const __m256i fold_second = _mm256_set1_epi8(needle.fold_second ? 0x20 : 0);
    auto pairs = [&](const char* p) __attribute__((target("avx2"))) {
      const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), fold_first);
      const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), fold_second);
      return _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second));
    };
    while (at + 64 + longest_pair_end_ <= text.size()) {
      // Loading from the pair's offset makes bit i stand for a needle starting at at + i, not for
      // the pair itself. With `pair` 3 and "index" at at + 5, "ex" lies at at + 8 and sets bit 5.
      const char* p = base + at + needle.pair;
      const __m256i low = pairs(p);
      const __m256i high = pairs(p + 32);
      const __m256i any = _mm256_or_si256(low, high);
      if (!_mm256_testz_si256(any, any)) {
        for (const __m256i& half : {low, high}) {
          const auto hits = static_cast<unsigned>(_mm256_movemask_epi8(half));
          if (hits != 0) {
            if (const std::size_t found = first_of_hits(text, at, hits); found != std::string_view::npos) {
              return found;
            }
          }
          // first_of_hits counts from `at`, so it must move on between the halves. After both it
          // has advanced 64, and `continue` keeps the step below from adding 64 again.
          at += 32;
        }
        continue;
      }
      at += 64;
    }
  }
  // Several needles do all their wide work here; a single needle comes for at most one last block.
  // The bound uses the largest pair end, so the loads of every needle stay inside the text.
  while (at + 32 + longest_pair_end_ <= text.size()) {
    unsigned hits = 0;
    for (const Needle& needle : needles_) {
      __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + at + needle.pair));
      __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + at + needle.pair + 1));
      if (needle.fold_first) a = _mm256_or_si256(a, _mm256_set1_epi8(0x20));
      if (needle.fold_second) b = _mm256_or_si256(b, _mm256_set1_epi8(0x20));
      const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(a, _mm256_set1_epi8(static_cast<char>(needle.first))),
                                            _mm256_cmpeq_epi8(b, _mm256_set1_epi8(static_cast<char>(needle.second))));
      hits |= static_cast<unsigned>(_mm256_movemask_epi8(both));
    }
    if (hits != 0) {
      if (const std::size_t found = first_of_hits(text, at, hits); found != std::string_view::npos) return found;
    }
    at += 32;
  }
  return std::string_view::npos;
}
#endif

std::size_t LiteralScan::find(std::string_view text, std::size_t from) const {
  if (needles_.empty() || from >= text.size()) return std::string_view::npos;
  std::size_t at = from;
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    if (const std::size_t found = find_wide(text, at); found != std::string_view::npos) return found;
  }
#endif
#if defined(__SSE2__)
  // Sixteen starts at a time while every needle's pair lies inside the text.
  const char* const base = text.data();
  // After the wide stage at most one such block is left; without AVX2 this loop starts at `from`.
  // Only the pairs are sure to fit, and first_of_hits rejects a needle whose tail would pass the
  // end.
  while (at + 16 + longest_pair_end_ <= text.size()) {
    unsigned hits = 0;
    for (const Needle& needle : needles_) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + needle.pair));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + needle.pair + 1));
      if (needle.fold_first) a = _mm_or_si128(a, _mm_set1_epi8(0x20));
      if (needle.fold_second) b = _mm_or_si128(b, _mm_set1_epi8(0x20));
      const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(static_cast<char>(needle.first))),
                                         _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(needle.second))));
      hits |= static_cast<unsigned>(_mm_movemask_epi8(both));
    }
    if (hits != 0) {
      if (const std::size_t found = first_of_hits(text, at, hits); found != std::string_view::npos) return found;
    }
    at += 16;
  }
#endif
  // The last starts are compared directly, because a short needle can still fit where a vector
  // load no longer does. Without vector support this scans everything from `from`.
  return find_slow(text, at, text.size());
}

}  // namespace bq::workspace
