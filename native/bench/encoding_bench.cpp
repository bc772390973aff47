// Decoding and encoding 16 MiB of text, with memcpy and glibc iconv doing the
// same work in the same run as the yardsticks.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "documents/encoding.h"

namespace {

using bq::documents::Bytes;
using bq::documents::Encoding;

// Each sample text is repeated to about 16 MiB of UTF-8, converted to its encoding and kept in
// function-local statics that the benchmarks share. The library's converters and iconv take the
// encoding as the benchmark argument and read the same input, so their rates compare directly,
// with a plain memcpy of the UTF-8 bytes beside them. Rates count input bytes: a decode is
// measured in encoded bytes, an encode in UTF-8 bytes. A conversion that fails throws, so it ends
// the run and reports no time.
constexpr std::size_t size = 16 << 20;

std::string repeat_to_size(std::string_view sample) {
  std::string out;
  // The loop stops at the first length of at least size, so it overshoots by less than one sample
  // and this reserve covers it.
  out.reserve(size + sample.size());
  while (out.size() < size) out += sample;
  // Cut at a line break so the text stays whole characters.
  out.resize(out.rfind('\n', size) + 1);
  return out;
}

// The first call builds all four texts, whichever encoding is asked for. Each sample must end in a
// line break, since repeat_to_size cuts at one and would return an empty text without it. It must
// also hold only characters that its encoding has, or iconv stops with an error in BM_IconvEncode.
const std::string& text_of(Encoding e) {
  static const std::string mixed = repeat_to_size(
      "The quick brown fox jumps over the lazy dog; Съешь же ещё этих мягких французских булок. "
      "これは日本語の文章です。 我们是中国人。 naïve café — 12 345,67 €\n"
      "    for (int i = 0; i < n; ++i) { total += values[i]; }  // accumulate\n");
  static const std::string japanese = repeat_to_size(
      "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
      "ニャーニャー泣いていた事だけは記憶している。 Chapter 1, page 12.\n");
  static const std::string chinese = repeat_to_size(
      "我们的国家有很多人，他们在这里生活和工作。这是一个关于时间和地方的故事，大家都说好。 Section 3.\n");
  static const std::string russian = repeat_to_size(
      "Все счастливые семьи похожи друг на друга, каждая несчастливая семья несчастлива по-своему. "
      "Глава 1, стр. 5.\n");
  switch (e) {
    case Encoding::ShiftJis: return japanese;
    case Encoding::Gbk: return chinese;
    case Encoding::Windows1251: return russian;
    default: return mixed;
  }
}

// The same texts in encoded form, made once by the encoder that BM_Encode times. The lengths
// differ from the UTF-8: a Cyrillic letter takes two bytes there and one in Windows-1251, so the
// Russian input shrinks to little more than half.
const Bytes& bytes_of(Encoding e) {
  static const Bytes sjis = *bq::documents::encode_text(text_of(Encoding::ShiftJis), Encoding::ShiftJis);
  static const Bytes gbk = *bq::documents::encode_text(text_of(Encoding::Gbk), Encoding::Gbk);
  static const Bytes w1251 = *bq::documents::encode_text(text_of(Encoding::Windows1251), Encoding::Windows1251);
  static const Bytes utf8(text_of(Encoding::Utf8).begin(), text_of(Encoding::Utf8).end());
  switch (e) {
    case Encoding::ShiftJis: return sjis;
    case Encoding::Gbk: return gbk;
    case Encoding::Windows1251: return w1251;
    default: return utf8;
  }
}

// The default stands for Windows-1251 only because CONVERTERS passes just three encodings. One
// added there needs a case here, in text_of and in bytes_of.
const char* iconv_name(Encoding e) {
  switch (e) {
    case Encoding::ShiftJis: return "CP932";
    case Encoding::Gbk: return "GBK";
    default: return "CP1251";
  }
}

void BM_Memcpy(benchmark::State& state) {
  const Bytes& in = bytes_of(Encoding::Utf8);
  std::vector<char> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    // Nothing reads out afterwards, so without this and the clobber below the compiler could drop
    // the copy.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_DecodeUtf8(benchmark::State& state) {
  const Bytes& in = bytes_of(Encoding::Utf8);
  for (auto _ : state) {
    // No encoding is passed, so the time includes finding out that the bytes are UTF-8.
    auto text = bq::documents::decode_text(in, std::nullopt, true);
    if (!text) throw std::runtime_error("not text");
    benchmark::DoNotOptimize(text->text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_DecodeUtf8)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
  auto e = static_cast<Encoding>(state.range(0));
  const Bytes& in = bytes_of(e);
  for (auto _ : state) {
    // The encoding is given here, so comparing with BM_DetectAndDecode on the same bytes shows
    // what detection adds.
    auto text = bq::documents::decode_with_encoding(in, e, false);
    if (!text) throw std::runtime_error("not text");
    benchmark::DoNotOptimize(text->text.data());
  }
  state.SetLabel(std::string(bq::documents::encoding_wire_name(e)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_Encode(benchmark::State& state) {
  auto e = static_cast<Encoding>(state.range(0));
  const std::string& in = text_of(e);
  for (auto _ : state) {
    auto bytes = bq::documents::encode_text(in, e);
    if (!bytes) throw std::runtime_error(bytes.error());
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetLabel(std::string(bq::documents::encoding_wire_name(e)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// iconv into a buffer sized once, outside the timing.
void run_iconv(benchmark::State& state, const char* to, const char* from, const char* in, std::size_t length,
               std::size_t out_size) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::vector<char> out(out_size);
  for (auto _ : state) {
    // A call with null buffers puts the descriptor back in its initial state, so each pass starts
    // like the first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    char* op = out.data();
    // iconv moves both pointers and lowers both counts as it goes. They are set again in each
    // pass, or the second would find no input left.
    std::size_t il = length, ol = out.size();
    // A full output buffer also returns -1, so out_size must hold the whole result.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv failed");
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void BM_IconvDecode(benchmark::State& state) {
  auto e = static_cast<Encoding>(state.range(0));
  const Bytes& in = bytes_of(e);
  state.SetLabel(std::string(bq::documents::encoding_wire_name(e)));
  // Three times the input is enough for any of the three: the euro sign grows from one byte in
  // Windows-1251 to three in UTF-8, and a two-byte kanji also becomes three.
  run_iconv(state, "UTF-8", iconv_name(e), reinterpret_cast<const char*>(in.data()), in.size(), in.size() * 3);
}

void BM_IconvEncode(benchmark::State& state) {
  auto e = static_cast<Encoding>(state.range(0));
  const std::string& in = text_of(e);
  state.SetLabel(std::string(bq::documents::encoding_wire_name(e)));
  // These encodings need no more room than UTF-8: ASCII stays at one byte, Cyrillic goes from two
  // to one in Windows-1251, and a kanji from three to two.
  run_iconv(state, iconv_name(e), "UTF-8", in.data(), in.size(), in.size());
}

// Expands to the calls chained onto BENCHMARK(...), registering one run per encoding. The enum
// travels as an integer and is cast back from range(0).
#define CONVERTERS                                   \
  ->Arg(static_cast<int>(Encoding::ShiftJis))        \
      ->Arg(static_cast<int>(Encoding::Gbk))         \
      ->Arg(static_cast<int>(Encoding::Windows1251)) \
      ->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Decode) CONVERTERS;
BENCHMARK(BM_IconvDecode) CONVERTERS;
BENCHMARK(BM_Encode) CONVERTERS;
BENCHMARK(BM_IconvEncode) CONVERTERS;

// A file without a mark that is not UTF-8: binary test, UTF-8 check, the
// detector's decodes and the final decode.
void BM_DetectAndDecode(benchmark::State& state) {
  auto e = static_cast<Encoding>(state.range(0));
  const Bytes& in = bytes_of(e);
  for (auto _ : state) {
    auto text = bq::documents::decode_text(in, std::nullopt, true);
    // A wrong guess could still decode to some text, so the encoding is compared as well.
    if (!text || text->encoding != e) throw std::runtime_error("detection failed");
    benchmark::DoNotOptimize(text->text.data());
  }
  state.SetLabel(std::string(bq::documents::encoding_wire_name(e)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_DetectAndDecode) CONVERTERS;

}  // namespace
