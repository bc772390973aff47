#include "documents/detection.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "documents/codecs.h"
#include "documents/utf8.h"
#include "platform/errors.h"
#include "platform/file_reads.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BQ_CONTROLS_AVX2 1
#endif

namespace bq::documents {
namespace {

bool is_double_byte_encoding(Encoding encoding) {
  return encoding == Encoding::ShiftJis || encoding == Encoding::Gbk || encoding == Encoding::Big5 ||
         encoding == Encoding::EucKr;
}

bool is_control_byte(std::uint8_t b) {
  return (b >= 0x01 && b <= 0x08) || b == 0x0B || (b >= 0x0E && b <= 0x1F) || b == 0x7F;
}

// The most common characters of written Chinese (simplified and traditional)
// and Korean; a decoding that holds them is likely real text.
constexpr std::string_view gbk_common =
    "的是不了在人有我他这个们中来上大为和国地到以说时要就出会也你对生能而子那得于着下自之年过发后作里用道行所然家种事成"
    "方多经么去法学如都同现当没动面起看定天分还进好小部其些主样理心";
constexpr std::string_view euc_kr_common =
    "이의다는에하고을를가지서한기로사그리도수있어나으대자아인일시정과게부보요해전주상들적없만우내것";
constexpr std::string_view big5_common =
    "的是不了在人有我他這個們中來上大為和國地到以說時要就出會也你對生能而子那得於著下自之年過發後作裡用道行所然家種事成"
    "方多經麼去法學如都同現當沒動面起看定天分還進好小部其些主樣理心";

// Membership in a list, as a bit per code point of the block the list lies in.
class CommonSet {
 public:
  CommonSet(std::string_view list, char32_t first, char32_t last) : first_(first), last_(last) {
    for (std::size_t i = 0; i < list.size();) bits_.set(next_utf8(list, i) - first);
  }
  bool contains(char32_t c) const { return c >= first_ && c <= last_ && bits_.test(c - first_); }

 private:
  char32_t first_, last_;
  std::bitset<0x5200> bits_;  // large enough for U+4E00..U+9FFF and U+AC00..U+D7A3
};

const CommonSet& common_set(Encoding candidate) {
  static const CommonSet gbk(gbk_common, 0x4E00, 0x9FFF);
  static const CommonSet euc_kr(euc_kr_common, 0xAC00, 0xD7A3);
  static const CommonSet big5(big5_common, 0x4E00, 0x9FFF);
  return candidate == Encoding::Gbk ? gbk : candidate == Encoding::EucKr ? euc_kr : big5;
}

// Counts good, bad and hit characters of one candidate's decoding.
struct Score {
  Encoding candidate;
  const CommonSet* common = nullptr;
  std::int64_t good = 0, bad = 0, hits = 0;

  void ascii(const std::uint8_t*, std::size_t) {}
  void put(char32_t c) {
    if (c < 0x80) return;
    bool shared = (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0x4E00 && c <= 0x9FFF);
    bool is_good = shared;
    if (candidate == Encoding::ShiftJis) {
      if (c >= 0x3041 && c <= 0x30FF) is_good = true;
      if (c >= 0x3041 && c <= 0x309F) ++hits;
    } else {
      if (candidate == Encoding::EucKr && c >= 0xAC00 && c <= 0xD7A3) is_good = true;
      if (common->contains(c)) ++hits;
    }
    if (is_good) ++good;
    else ++bad;
  }
};

bool is_cyrillic_1251(std::uint8_t b) { return b >= 0xC0 || b == 0xA8 || b == 0xB8; }

#ifdef BQ_CONTROLS_AVX2
// x lies in [low, low + count) when x - low, unsigned, is at most count - 1.
__attribute__((target("avx2"))) inline __m256i in_range_avx2(__m256i v, char low, char count) {
  const __m256i shifted = _mm256_sub_epi8(v, _mm256_set1_epi8(low));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, _mm256_set1_epi8(static_cast<char>(count - 1))), shifted);
}

// The control bytes of whole 32-byte blocks from `at` on, moving `at` past them.
__attribute__((target("avx2"))) std::size_t count_controls_avx2(const std::uint8_t* data, std::size_t size,
                                                                std::size_t& at) {
  std::size_t controls = 0;
  while (at + 32 <= size) {
    __m256i counts = _mm256_setzero_si256();
    for (int round = 0; round < 255 && at + 32 <= size; ++round, at += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
      const __m256i control = _mm256_or_si256(
          _mm256_or_si256(in_range_avx2(v, 0x01, 8), in_range_avx2(v, 0x0E, 0x12)),
          _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0B)), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x7F))));
      counts = _mm256_sub_epi8(counts, control);  // a match is -1
    }
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    controls += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
                static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
                static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
                static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
  }
  return controls;
}

bool has_avx2() {
  static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return supported;
}
#endif

}  // namespace

bool looks_binary(ByteView bytes) {
  if (bytes.size() >= 16) {
    if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) return true;
  } else {
    for (std::uint8_t b : bytes) {
      if (b == 0) return true;
    }
  }
  std::size_t sample = std::min(bytes.size(), binary_sample);
  std::size_t controls = 0;
  std::size_t i = 0;
#ifdef BQ_CONTROLS_AVX2
  if (has_avx2()) controls = count_controls_avx2(bytes.data(), sample, i);
#endif
#if defined(__SSE2__)
  // Sixteen bytes at a time: x lies in [low, low + count) when x - low,
  // unsigned, is at most count - 1.
  auto in_range = [](__m128i v, char low, char count) {
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(count - 1))), shifted);
  };
  // Each lane counts its control bytes up to 255 times, then the lanes are summed.
  while (i + 16 <= sample) {
    __m128i counts = _mm_setzero_si128();
    for (int round = 0; round < 255 && i + 16 <= sample; ++round, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
      const __m128i control =
          _mm_or_si128(_mm_or_si128(in_range(v, 0x01, 8), in_range(v, 0x0E, 0x12)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0B)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))));
      counts = _mm_sub_epi8(counts, control);  // a match is -1
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    controls += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; i < sample; ++i) controls += is_control_byte(bytes[i]);
  return controls * 10 > sample;
}

Encoding detect_cjk_encoding(ByteView bytes) {
  constexpr std::array<Encoding, 4> candidates = {Encoding::ShiftJis, Encoding::EucKr, Encoding::Gbk, Encoding::Big5};
  std::optional<Encoding> best;
  std::int64_t best_score = 0;
  for (Encoding candidate : candidates) {
    const CommonSet* common = candidate == Encoding::ShiftJis ? nullptr : &common_set(candidate);
    Score score{candidate, common};
    if (!codecs::converter_decode_to(bytes, candidate, score)) {
      // A last character cut in two is forgiven.
      if (bytes.empty()) continue;
      score = Score{candidate, common};
      if (!codecs::converter_decode_to(bytes.first(bytes.size() - 1), candidate, score)) continue;
    }
    if (score.hits < 1 || score.good < 10 * score.bad) continue;
    std::int64_t value = score.good + 5 * score.hits - 4 * score.bad;
    if (!best || value > best_score) {
      best = candidate;
      best_score = value;
    }
  }
  if (best) return *best;

  std::size_t cyrillic = 0, high = 0, letters = 0;
  for (std::uint8_t b : bytes) {
    if (b >= 0x80) {
      ++high;
      cyrillic += is_cyrillic_1251(b);
    } else if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
      ++letters;
    }
  }
  if (cyrillic > letters && 10 * cyrillic >= 9 * high) return Encoding::Windows1251;
  return Encoding::Windows1252;
}

std::optional<DecodedText> decode_text_or_fallback(ByteView bytes, Encoding fallback) {
  if (sniff_bom(bytes)) return decode_text(bytes, std::nullopt, false);
  return decode_text(bytes, fallback, false);
}

std::expected<std::optional<Encoding>, std::string> detect_large_text_encoding(const platform::File& file,
                                                                               std::optional<Encoding> requested) {
  Bytes sample(encoding_sample_size);
  auto got = platform::read_up_to(file, sample);
  if (!got) return std::unexpected(platform::os_error_text(got.error()));
  sample.resize(*got);
  if (requested) return requested;

  if (auto bom = sniff_bom(sample)) {
    if (bom->encoding != Encoding::Utf32Le) return bom->encoding;
    // FF FE 00 00 also starts a UTF-16 LE text whose first character is U+0000.
    std::size_t whole = (sample.size() - 4) / 4 * 4;
    bool utf32 = decode_with_encoding(ByteView(sample).subspan(4, whole), Encoding::Utf32Le, false).has_value();
    return utf32 ? Encoding::Utf32Le : Encoding::Utf16Le;
  }

  // A character cut off by the sample's end is not a fault of the file.
  if (auto error = validate_utf8(sample); error && !error->error_length) sample.resize(error->valid_up_to);
  if (auto decoded = decode_text(sample, std::nullopt, true)) return decoded->encoding;
  // The same for a double-byte character cut off after its lead byte.
  if (!sample.empty() && !looks_binary(sample)) {
    ByteView shorter(sample.data(), sample.size() - 1);
    if (auto decoded = decode_text(shorter, std::nullopt, true); decoded && is_double_byte_encoding(decoded->encoding))
      return decoded->encoding;
  }
  return std::optional<Encoding>();
}

}  // namespace bq::documents
