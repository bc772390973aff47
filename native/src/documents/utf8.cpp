/*
 * Checks, copies, decodes and cuts UTF-8 text. Validation runs in two stages: on processors with
 * AVX2 a block pass skips quickly over good input, then validate_scalar starts again at a
 * character boundary near where that pass stopped and settles the verdict and the exact error
 * position. The decoding helpers also accept malformed text: a bad sequence reads as U+FFFD with
 * length 1, so the trimming loops move on. lossy_utf8 instead drives the validator repeatedly and
 * replaces what it reports.
 */
#include "documents/utf8.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bq::documents {
namespace {

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Byte-exact validation from `start`, which must be a character boundary.
std::optional<Utf8Error> validate_scalar(const std::uint8_t* p, std::size_t n, std::size_t start) {
  std::size_t i = start;
  while (i < n) {
    // Eight ASCII bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      // The mask holds the top bit of each of the eight bytes, so one test finds a non-ASCII byte
      // among them, whatever the byte order.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    std::uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    // The position is that of the sequence's lead byte. The length counts the bytes that made a
    // good beginning, and is none when the input ends too early: E2 82 41 gives 2, while E2 82 at
    // the end gives none.
    auto error = [&](std::optional<std::size_t> length) { return Utf8Error{i, length}; };
    // Answers -1 past the end, which no byte value can equal, so a cut-off sequence stays distinct
    // from a wrong byte.
    auto at = [&](std::size_t k) -> int { return i + k < n ? p[i + k] : -1; };
    // C0 and C1 are left out because they could only encode values below 0x80, which must take one
    // byte.
    if (b >= 0xC2 && b <= 0xDF) {
      int c1 = at(1);
      if (c1 < 0) return error(std::nullopt);
      if (!is_continuation(static_cast<std::uint8_t>(c1))) return error(1);
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      // After E0 a second byte below A0 would encode a value that fits in two bytes; after ED one
      // above 9F would encode a surrogate. So ED A0 80 fails with length 1.
      int lo = b == 0xE0 ? 0xA0 : 0x80;
      int hi = b == 0xED ? 0x9F : 0xBF;
      int c1 = at(1);
      if (c1 < 0) return error(std::nullopt);
      if (c1 < lo || c1 > hi) return error(1);
      int c2 = at(2);
      if (c2 < 0) return error(std::nullopt);
      if (!is_continuation(static_cast<std::uint8_t>(c2))) return error(2);
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      // After F0 a second byte below 90 would encode a value under U+10000; after F4 one above 8F
      // would pass U+10FFFF.
      int lo = b == 0xF0 ? 0x90 : 0x80;
      int hi = b == 0xF4 ? 0x8F : 0xBF;
      int c1 = at(1);
      if (c1 < 0) return error(std::nullopt);
      if (c1 < lo || c1 > hi) return error(1);
      int c2 = at(2);
      if (c2 < 0) return error(std::nullopt);
      if (!is_continuation(static_cast<std::uint8_t>(c2))) return error(2);
      int c3 = at(3);
      if (c3 < 0) return error(std::nullopt);
      if (!is_continuation(static_cast<std::uint8_t>(c3))) return error(3);
      i += 4;
    } else {
      // Reached by a continuation byte without a lead, by C0 and C1, and by F5 to FF.
      return error(1);
    }
  }
  return std::nullopt;
}

#if defined(__x86_64__)
// The three-lookup check of Keiser and Lemire: each byte and the byte before
// it are classified by nibble; any pair that cannot occur in UTF-8 leaves a
// bit set. Blocks of 32 bytes, copied to `out` when it is given.
constexpr std::uint8_t kTooShort = 1 << 0;
constexpr std::uint8_t kTooLong = 1 << 1;
constexpr std::uint8_t kOverlong3 = 1 << 2;
constexpr std::uint8_t kTooLarge = 1 << 3;
constexpr std::uint8_t kSurrogate = 1 << 4;
constexpr std::uint8_t kOverlong2 = 1 << 5;
// Shares its bit with kOverlong4. Both concern a lead in the F row followed by 80 to 8F, and
// either one is an error, so they need not be told apart.
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;
// Two continuation bytes in a row are not yet an error: they are right in the third and fourth
// places of a sequence, which the must23 step decides.
constexpr std::uint8_t kTwoConts = 1 << 7;
// These bits do not depend on the low nibble of the first byte, so every entry of byte1_low_t
// carries them.
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

// The byte shuffle looks up within each 128-bit half separately, so both halves need the same
// table.
__attribute__((target("avx2"))) inline __m256i table16(const std::uint8_t (&t)[16]) {
  __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  return _mm256_broadcastsi128_si256(half);
}

// Returns the offset of the first 32-byte block in which an error showed, or
// of the tail shorter than a block. Copies the checked blocks to `out`.
__attribute__((target("avx2"))) std::size_t first_bad_block_avx2(const std::uint8_t* p, std::size_t n,
                                                                 std::uint8_t* out) {
  // The three tables are indexed by the high and low nibble of the earlier byte and the high
  // nibble of the later one. A bit survives only when all three have it: for C3 28 they share
  // kTooShort, for C3 A9 they share nothing.
  static const std::uint8_t byte1_high_t[16] = {kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTooLong,
                                                kTwoConts,
                                                kTwoConts,
                                                kTwoConts,
                                                kTwoConts,
                                                kTooShort | kOverlong2,
                                                kTooShort,
                                                kTooShort | kOverlong3 | kSurrogate,
                                                kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
  static const std::uint8_t byte1_low_t[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                               kCarry | kOverlong2,
                                               kCarry,
                                               kCarry,
                                               kCarry | kTooLarge,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                                               kCarry | kTooLarge | kTooLarge1000,
                                               kCarry | kTooLarge | kTooLarge1000};
  static const std::uint8_t byte2_high_t[16] = {
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort};
  // The last three bytes of a block may not begin a sequence that needs more.
  static const std::uint8_t incomplete_t[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF};

  const __m256i t1h = table16(byte1_high_t);
  const __m256i t1l = table16(byte1_low_t);
  const __m256i t2h = table16(byte2_high_t);
  const __m256i max_incomplete = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(incomplete_t));
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);

  // Zeros stand for ASCII before the input, so a continuation byte at offset 0 shows up as
  // kTooLong.
  __m256i prev_input = _mm256_setzero_si256();
  __m256i prev_incomplete = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    // Long ASCII runs go 128 bytes a step while nothing is left open.
    if (!out && _mm256_testz_si256(prev_incomplete, prev_incomplete)) {
      while (i + 128 <= n) {
        const auto* at = reinterpret_cast<const __m256i*>(p + i);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1)),
                                            _mm256_or_si256(_mm256_loadu_si256(at + 2), _mm256_loadu_si256(at + 3)));
        if (_mm256_movemask_epi8(any) != 0) break;
        // The next block looks back at the bytes just before it, so the last of the four skipped
        // blocks becomes the previous one.
        prev_input = _mm256_loadu_si256(at + 3);
        i += 128;
      }
      if (i + 32 > n) break;
    }
    __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    if (out) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), input);
    if (_mm256_movemask_epi8(input) == 0) {
      // ASCII: only a sequence left open by the previous block can fail here.
      if (!_mm256_testz_si256(prev_incomplete, prev_incomplete)) return i;
      prev_input = input;
      continue;
    }
    // The bytes one, two and three places back, across the block boundary.
    __m256i shifted = _mm256_permute2x128_si256(prev_input, input, 0x21);
    // The alignment works within each 128-bit half; `shifted` holds for each half the 16 bytes
    // that precede it.
    __m256i prev1 = _mm256_alignr_epi8(input, shifted, 15);
    __m256i prev2 = _mm256_alignr_epi8(input, shifted, 14);
    __m256i prev3 = _mm256_alignr_epi8(input, shifted, 13);
    // The shift acts on 16-bit units and drags in bits of the neighbouring byte, which the nibble
    // mask removes.
    __m256i b1h = _mm256_shuffle_epi8(t1h, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low_nibble));
    __m256i b1l = _mm256_shuffle_epi8(t1l, _mm256_and_si256(prev1, low_nibble));
    __m256i b2h = _mm256_shuffle_epi8(t2h, _mm256_and_si256(_mm256_srli_epi16(input, 4), low_nibble));
    __m256i special = _mm256_and_si256(_mm256_and_si256(b1h, b1l), b2h);
    // The saturating subtraction leaves the top bit set only for E0 and above: E2 becomes 82, DF
    // becomes 7F. The next line does the same for F0 and above, three places back.
    __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    // The top bit is also kTwoConts, so a continuation that is both required and present cancels
    // out. One that is required but absent, or present but not required, stays set, as do the
    // other error bits.
    __m256i error = _mm256_xor_si256(must23, special);
    // The block is where the error showed; the faulty sequence may begin up to three bytes
    // earlier.
    if (!_mm256_testz_si256(error, error)) return i;
    // Nonzero where one of the last three bytes begins a sequence that runs past the block: at
    // least F0 with two bytes left, E0 with one, C0 with none.
    prev_incomplete = _mm256_subs_epu8(input, max_incomplete);
    prev_input = input;
  }
  return i;
}
#endif

// Validates, optionally copying to `out`; exact error position.
std::optional<Utf8Error> validate_into(const std::uint8_t* p, std::size_t n, std::uint8_t* out) {
  std::size_t checked = 0;
#if defined(__x86_64__)
  // The processor is asked first, because AVX2 instructions would fault on one that lacks them.
  if (n >= 64 && __builtin_cpu_supports("avx2")) checked = first_bad_block_avx2(p, n, out);
#endif
  // Everything before `checked` pairs up correctly, so the exact check can
  // start at the last character that begins before it.
  std::size_t from = checked;
  if (from > 0) {
    // Steps back over at most three continuation bytes. With 32 checked and E2 82 as the last two
    // bytes, it goes from 31 to 30, so the scalar check sees the whole sequence.
    --from;
    for (int k = 0; k < 3 && from > 0 && is_continuation(p[from]); ++k) --from;
  }
  auto error = validate_scalar(p, n, from);
  // Copies only what the block pass did not. After an error `out` is left partly filled and must
  // not be used.
  if (!error && out && checked < n) std::memcpy(out + checked, p + checked, n - checked);
  return error;
}

}  // namespace

std::optional<Utf8Error> validate_utf8(std::span<const std::uint8_t> bytes) {
  return validate_into(bytes.data(), bytes.size(), nullptr);
}

std::optional<Utf8Error> validate_utf8(std::string_view bytes) {
  return validate_utf8({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Validates and copies in a single pass over the input; a result exists only when all of it is
// valid.
std::optional<std::string> utf8_copy(std::span<const std::uint8_t> bytes) {
  std::string out;
  std::optional<Utf8Error> error;
  // The callback's size argument is not to be trusted (libstdc++ 12 passes
  // the capacity); the input's own size counts.
  out.resize_and_overwrite(bytes.size(), [&](char* buffer, std::size_t) {
    error = validate_into(bytes.data(), bytes.size(), reinterpret_cast<std::uint8_t*>(buffer));
    return bytes.size();
  });
  if (error) return std::nullopt;
  return out;
}

std::string utf8_error_text(const Utf8Error& error) {
  if (error.error_length) {
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error.error_length, error.valid_up_to);
  }
  return fmt::format("incomplete utf-8 byte sequence from index {}", error.valid_up_to);
}

// `at` must lie inside the text. The lead masks admit more than UTF-8 allows, such as C0 and F5;
// the range check at the end rejects those.
Utf8Char decode_utf8_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return {0xFFFD, 1};
  }
  if (at + length > text.size()) return {0xFFFD, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[at + i]);
    if (!is_continuation(byte)) return {0xFFFD, 1};
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    code = (code << 6) | (byte & 0x3F);
  }
  // The smallest code that needs each length, indexed by length. C0 80 decodes to 0, below 0x80,
  // and is refused as overlong.
  static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < minimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0xFFFD, 1};
  return {code, length};
}

// `at` must be above zero and at most the text's size.
std::size_t previous_utf8_start(std::string_view text, std::size_t at) {
  std::size_t start = at - 1;
  for (std::size_t steps = 0; steps < 3 && start > 0 && is_continuation(static_cast<std::uint8_t>(text[start]));
       ++steps) {
    --start;
  }
  // The character found must end exactly at `at`. With "A" and a stray 82 the search lands on "A",
  // whose length 1 does not reach 2, so the stray byte counts on its own.
  if (decode_utf8_at(text, start).length == at - start) return start;
  return at - 1;
}

// Uses the Unicode White_Space property, which includes the no-break space but not U+FFFD, so
// malformed bytes end a trim.
bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

// The result is a view into `text`, valid no longer than its storage; text of white space alone
// gives an empty one.
std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const Utf8Char c = decode_utf8_at(text, start);
    if (!is_white_space(c.code)) break;
    start += c.length;
  }
  std::size_t end = text.size();
  while (end > start) {
    const std::size_t before = previous_utf8_start(text, end);
    if (!is_white_space(decode_utf8_at(text, before).code)) break;
    end = before;
  }
  return text.substr(start, end - start);
}

// May return less than `max_bytes`: for 61 C3 A9 and a limit of 2, the cut falls on A9, moves back
// to C3 and leaves only the first byte.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Back over continuation bytes to the start of the character the cut is in.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::optional<LoneSurrogate> find_lone_surrogate(std::string_view text) {
  // ED is the lead byte of every surrogate written in three bytes, and is never a continuation
  // byte.
  for (std::size_t at = text.find('\xED'); at != std::string_view::npos; at = text.find('\xED', at + 1)) {
    // Later matches would have even fewer bytes after them, so the search can end.
    if (at + 2 >= text.size()) break;
    auto second = static_cast<unsigned char>(text[at + 1]);
    auto third = static_cast<unsigned char>(text[at + 2]);
    if (second >= 0xA0 && second <= 0xBF && (third & 0xC0) == 0x80) {
      // ED A0 80 gives 0xD000 | 0x800, which is U+D800; ED BF BF gives U+DFFF.
      return LoneSurrogate{at, static_cast<char32_t>(0xD000 | (second & 0x3F) << 6 | (third & 0x3F))};
    }
  }
  return std::nullopt;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    auto error = validate_utf8(bytes);
    if (!error) {
      out.append(bytes);
      break;
    }
    out.append(bytes.substr(0, error->valid_up_to));
    out += "\xEF\xBF\xBD";
    // An input that ends inside a sequence loses that whole tail to one U+FFFD.
    std::size_t skip = error->error_length.value_or(bytes.size() - error->valid_up_to);
    // At least one byte goes each round, so the loop ends. For "a", E2 82, "b" the error is at 1
    // with length 2, and the result is "a", U+FFFD, "b".
    bytes.remove_prefix(error->valid_up_to + skip);
  }
  return out;
}

}  // namespace bq::documents
