/*
 * Breaks are counted in two stages: on processors with AVX2 and POPCNT, blocks of bytes go first,
 * and a byte loop resumes at the offset they leave, so both stages must judge a break alike.
 * Finding a line's start is separate work that searches backwards and uses no counts.
 */
#include "search/line_count.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bq::workspace {
namespace {

std::uint64_t count_slow(const unsigned char* p, std::size_t n, std::size_t from) {
  std::uint64_t count = 0;
  for (std::size_t i = from; i < n; ++i) {
    if (p[i] == '\n') {
      ++count;
    } else if (p[i] == '\r') {
      // A CR before an LF is left to the LF's own turn, so CR LF adds one. The length test comes
      // first: a CR in the last byte counts without reading past the end.
      count += i + 1 >= n || p[i + 1] != '\n';
    }
  }
  return count;
}

#if defined(__x86_64__)
// Thirty-two bytes at a time: every LF, and every CR not followed by an LF.
__attribute__((target("avx2,popcnt"))) std::uint64_t count_wide(const unsigned char* p, std::size_t n,
                                                                std::size_t& at) {
  std::uint64_t count = 0;
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  // `next` covers bytes at + 1 to at + 32, so 33 bytes must remain, not 32. A CR in the block's
  // last byte still sees its LF this way.
  while (at + 33 <= n) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 1));
    const auto lfs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, lf)));
    const auto crs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, cr)));
    if (crs == 0) {
      count += static_cast<unsigned>(__builtin_popcount(lfs));
    } else {
      const auto before_lf = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(next, lf)));
      count += static_cast<unsigned>(__builtin_popcount(lfs) + __builtin_popcount(crs & ~before_lf));
    }
    at += 32;
  }
  return count;
}
#endif

}  // namespace

std::uint64_t count_line_breaks(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t at = 0;
  std::uint64_t count = 0;
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  if (wide) count = count_wide(p, n, at);
#endif
  return count + count_slow(p, n, at);
}

std::size_t line_start_before(std::string_view text, std::size_t from, std::size_t at) {
  // The LF of a CR LF pair ends the same line as its CR.
  if (at < text.size() && text[at] == '\n' && at > from && text[at - 1] == '\r') --at;
  if (at <= from) return from;
  const char* base = text.data() + from;
  const std::size_t span = at - from;
  // The search stops before `at`, so a break there does not end its own line. In "ab\r\ncd" with
  // `from` 0, offset 5 finds the LF at 3 and yields 4; offset 3 was moved to 2 and yields 0.
  const void* lf = memrchr(base, '\n', span);
  const std::size_t lf_end = lf == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
  // A CR after the last LF ends a line too.
  const void* cr = lf_end < span ? memrchr(base + lf_end, '\r', span - lf_end) : nullptr;
  const std::size_t cr_end = cr == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(cr) - base) + 1;
  return from + (cr_end > lf_end ? cr_end : lf_end);
}

}  // namespace bq::workspace
