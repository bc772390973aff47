// The in-memory ASCII-regex search over 16 MiB of mixed binary and text with
// one match near the end: whole-buffer candidates against searching every
// stretch by itself, and the byte-pattern planner of Replace All.
// bench/hex_search.sh times the whole commands against grep and sed.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "large/hex_search.h"

namespace {

// Times a regex search that must cross almost the whole buffer to reach its match, once per
// RunSearch mode, and then the planning of byte replacements over the same data. The buffer mixes
// bursts of words with bursts of random bytes, giving text stretches of many lengths, and its
// fixed seed keeps the content equal between runs.
const std::vector<std::uint8_t>& mixed() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::mt19937 random(4);
    const std::string words[] = {"alpha ", "beta ", "gamma ", "ERROR ", "warning ", "path/to/file ", "\n"};
    std::vector<std::uint8_t> out;
    while (out.size() < (16u << 20) - 64) {
      if (random() % 2) {
        // The remainder is 0 to 11 and the loop includes zero, so a burst has 1 to 12 words.
        for (int i = random() % 12; i >= 0; --i) {
          const std::string& word = words[random() % std::size(words)];
          out.insert(out.end(), word.begin(), word.end());
        }
      } else {
        for (int i = random() % 48; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(random()));
      }
    }
    // The last burst may overshoot, so this cut puts the needle at exactly 64 bytes before the
    // end.
    out.resize((16u << 20) - 64);
    // 0xFF is not ASCII, so it separates the needle's text from its surroundings. The needle takes
    // 21 bytes and the resize below pads the other 43.
    const std::string needle = "\xff needle_204863_end \xff";
    out.insert(out.end(), needle.begin(), needle.end());
    out.resize(16u << 20, 0xFF);
    return out;
  }();
  return bytes;
}

void search(benchmark::State& state, bq::large::RunSearch how) {
  // Built before the loop, so compiling the expression is not timed.
  const auto regex = bq::large::build_ascii_regex("needle_[0-9]+_end").value();
  for (auto _ : state) {
    auto found = bq::large::find_ascii_regex_match(mixed(), regex, 0, false, true, how);
    if (!found) state.SkipWithError("no match");
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(mixed().size()));
}

void BM_AsciiRegexCandidates(benchmark::State& state) { search(state, bq::large::RunSearch::Candidates); }
void BM_AsciiRegexEachRun(benchmark::State& state) { search(state, bq::large::RunSearch::EachRun); }
BENCHMARK(BM_AsciiRegexCandidates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsciiRegexEachRun)->Unit(benchmark::kMillisecond);

void BM_PlanByteReplacements(benchmark::State& state) {
  const std::uint8_t pattern[] = {'a', 'l', 'p', 'h', 'a'};
  // As long as the pattern, five bytes, so replacing shifts no later offset.
  const std::uint8_t replacement[] = {'o', 'm', 'e', 'g', 'a'};
  for (auto _ : state) {
    auto plan = bq::large::plan_byte_replacements(mixed(), 0, pattern, replacement);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_PlanByteReplacements)->Unit(benchmark::kMillisecond);

}  // namespace
