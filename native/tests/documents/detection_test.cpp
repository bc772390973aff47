// The binary test, the detector of East Asian and Cyrillic encodings, and the
// fallback decode of workspace search.
#include "documents/detection.h"

#include <gtest/gtest.h>

#include "documents/encoding.h"
#include "documents/file_test_support.h"
#include "platform/file_system.h"

namespace bq::documents {
namespace {

using E = Encoding;

Bytes encoded(std::string_view text, E encoding) {
  auto bytes = encode_text(text, encoding);
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes.value_or(Bytes{});
}

TEST(LooksBinary, NulBytesAndTheControlByteShare) {
  Bytes ten(100, 'a');
  for (int i = 0; i < 10; ++i) ten[i * 10] = 0x01;
  EXPECT_FALSE(looks_binary(ten));  // exactly 10% passes
  Bytes eleven = ten;
  eleven[5] = 0x01;
  EXPECT_TRUE(looks_binary(eleven));

  // Only the first 8192 bytes count, past the wide loop's 255-block flush:
  // 819 control bytes are 10% of them at most, 820 are more.
  for (const std::size_t share : {std::size_t{819}, std::size_t{820}}) {
    Bytes sample(20000, 'a');
    for (std::size_t i = 0; i < share; ++i) sample[i * 10] = 0x1F;
    for (std::size_t i = 8192; i < sample.size(); i += 2) sample[i] = 0x01;
    EXPECT_EQ(looks_binary(sample), share == 820) << share;
  }

  Bytes late_nul(20000, 'a');
  late_nul[19999] = 0;
  EXPECT_TRUE(looks_binary(late_nul));
  EXPECT_TRUE(looks_binary(Bytes{'a', 0}));  // the short loop

  // Every byte value, in blocks the wide loop takes and in the short tail.
  for (int b = 0; b < 256; ++b) {
    const bool control = (b >= 0x01 && b <= 0x08) || b == 0x0B || (b >= 0x0E && b <= 0x1F) || b == 0x7F;
    for (std::size_t size : {std::size_t{15}, std::size_t{1000}, std::size_t{20000}}) {
      EXPECT_EQ(looks_binary(Bytes(size, static_cast<std::uint8_t>(b))), b == 0 || control) << b << " x" << size;
    }
  }
  EXPECT_FALSE(looks_binary(Bytes(50, 0x0C)));  // form feeds are text
  EXPECT_TRUE(looks_binary(Bytes(50, 0x0B)));   // vertical tabs are not
  EXPECT_FALSE(looks_binary(Bytes{'\t', '\n', '\r', 'x'}));
  EXPECT_TRUE(looks_binary(Bytes{0x7F, 'a'}));
  EXPECT_FALSE(looks_binary(Bytes{}));

  // Control bytes after the first 8,192 are not counted.
  Bytes sample(8192, 'a');
  sample.insert(sample.end(), 8192, 0x01);
  EXPECT_FALSE(looks_binary(sample));
}

TEST(DetectCjk, ExamplesOfEachLanguage) {
  struct Case {
    const char* text;
    E written_in;
    E detected;
  } cases[] = {
      {"これは日本語の文章です。", E::ShiftJis, E::ShiftJis},
      {"我们是中国人", E::Gbk, E::Gbk},
      {"我們是中國人", E::Big5, E::Big5},
      {"이것은 한국어 문장입니다", E::EucKr, E::EucKr},
      {"Съешь же ещё этих мягких французских булок", E::Windows1251, E::Windows1251},
      {"Le cœur déçu mais l'âme plutôt naïve, Louÿs rêva de crapaüter", E::Windows1252, E::Windows1252},
  };
  for (const auto& c : cases) {
    Bytes bytes = encoded(c.text, c.written_in);
    EXPECT_EQ(detect_cjk_encoding(bytes), c.detected) << c.text;
    auto decoded = decode_text(bytes, std::nullopt, true);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(decoded->text, c.text);
    EXPECT_EQ(decoded->encoding, c.detected);
  }
  EXPECT_EQ(detect_cjk_encoding(Bytes{}), E::Windows1252);
  // Cyrillic letters among more Latin ones are not windows-1251.
  EXPECT_EQ(detect_cjk_encoding(encoded("Привет, this is mostly English text", E::Windows1251)), E::Windows1252);
}

TEST(DetectCjk, ACharacterCutInTwoIsForgivenByTheDetectorButNotTheDecode) {
  Bytes bytes = encoded("これは日本語の文章です", E::ShiftJis);
  bytes.push_back(0x82);  // the first half of another hiragana
  EXPECT_EQ(detect_cjk_encoding(bytes), E::ShiftJis);
  EXPECT_EQ(decode_text(bytes, std::nullopt, true), std::nullopt);
}

TEST(DecodeTextOrFallback, MarksDecideElseTheFallbackWithoutDetection) {
  Bytes cyrillic = encoded("Привет", E::Windows1251);
  auto decoded = decode_text_or_fallback(cyrillic, E::Windows1251);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->text, "Привет");
  EXPECT_EQ(decoded->encoding, E::Windows1251);

  Bytes marked = {0xEF, 0xBB, 0xBF, 'o', 'k'};
  EXPECT_EQ(decode_text_or_fallback(marked, E::Windows1251), (DecodedText{"ok", E::Utf8Bom}));
  EXPECT_EQ(decode_text_or_fallback(Bytes{'a', 0, 'b'}, E::Windows1251), std::nullopt);
  // A marked fallback reads unmarked bytes as strict UTF-8: no detection.
  EXPECT_EQ(decode_text_or_fallback(cyrillic, E::Utf16Le), std::nullopt);
  EXPECT_EQ(decode_text_or_fallback(Bytes{'h', 'i'}, E::Utf32Be), (DecodedText{"hi", E::Utf8}));
}

// The encoding a large file is shown in, from its first 8,192 bytes.
class LargeTextEncoding : public ::testing::Test {
 protected:
  testing::TempFolder dir;
  std::string path = dir / "large.txt";

  std::optional<Encoding> detect(const std::string& content, std::optional<Encoding> requested = std::nullopt) {
    testing::write_file(path, content);
    auto file = platform::open_for_reading(path);
    auto chosen = detect_large_text_encoding(*file, requested);
    EXPECT_TRUE(chosen) << chosen.error();
    return chosen.value_or(std::nullopt);
  }

  static std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
  }
};

TEST_F(LargeTextEncoding, ChoosingTheEncoding) {
  std::string ascii(encoding_sample_size * 2, 'a');
  EXPECT_EQ(detect(ascii), Encoding::Utf8);
  EXPECT_EQ(detect(ascii, Encoding::Ibm437), Encoding::Ibm437);
  EXPECT_EQ(detect(std::string(100, '\0') + ascii), std::nullopt);
  EXPECT_EQ(detect("\xEF\xBB\xBF" + ascii), Encoding::Utf8Bom);
  EXPECT_EQ(detect("\xFE\xFF" + ascii), Encoding::Utf16Be);

  // A UTF-8 character cut by the sample's end.
  std::string cut(encoding_sample_size - 1, 'a');
  cut += "\xE2\x82\xAC" + ascii;
  EXPECT_EQ(detect(cut), Encoding::Utf8);

  // FF FE 00 00: UTF-32 LE when the rest decodes so, else UTF-16 LE.
  std::string utf32 = bytes({0xFF, 0xFE, 0, 0});
  for (int i = 0; i < 3000; ++i) utf32 += bytes({'q', 0, 0, 0});
  EXPECT_EQ(detect(utf32), Encoding::Utf32Le);
  std::string utf16 = bytes({0xFF, 0xFE, 0, 0});
  for (int i = 0; i < 3000; ++i) utf16 += bytes({'q', 0, 'r', 0});
  EXPECT_EQ(detect(utf16), Encoding::Utf16Le);

  // A Shift_JIS text whose sample ends after a lead byte.
  std::string sjis;
  while (sjis.size() < encoding_sample_size - 2) sjis += sjis.size() % 41 == 0 ? "\n" : "\x82\xA0";
  if (sjis.size() < encoding_sample_size - 1) sjis += "\n";
  ASSERT_EQ(sjis.size(), encoding_sample_size - 1);
  sjis += "\x82\xA0" + sjis;
  EXPECT_EQ(detect(sjis), Encoding::ShiftJis);
}

}  // namespace
}  // namespace bq::documents
