// The start of a random line once the line index is built, at two file
// sizes. bench/large.sh makes the files; the index build and the page save
// are timed there as whole processes (large_driver) beside wc -l and cp.
//
// BQ_BENCH_LARGE_FILE names the big file and BQ_BENCH_LARGE_SMALL_FILE a
// smaller one with the same kind of lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "documents/file_stamp.h"
#include "large/line_index.h"

namespace {

using bq::documents::Encoding;

const char* file_from(const char* variable, benchmark::State& state) {
  const char* path = std::getenv(variable);
  if (path == nullptr) state.SkipWithError((std::string(variable) + " is not set").c_str());
  return path;
}

// Random lines after the index is built; the median of single calls.
void line_start_at(benchmark::State& state, const char* variable) {
  const char* path = file_from(variable, state);
  if (path == nullptr) return;
  auto stamp = bq::documents::stamp_path(path).value();
  auto opened = bq::large::open_line_index(path, stamp, Encoding::Utf8);
  if (!opened) {
    state.SkipWithError(opened.error().c_str());
    return;
  }
  const std::uint64_t lines = opened->index->lines;
  std::mt19937_64 random(7);
  std::vector<double> micros;
  for (auto _ : state) {
    std::uint64_t line = 1 + random() % lines;
    auto began = std::chrono::steady_clock::now();
    auto start = bq::large::large_text_line_start(path, stamp, Encoding::Utf8, line);
    auto took = std::chrono::steady_clock::now() - began;
    if (!start) {
      state.SkipWithError(start.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(*start);
    micros.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros.empty() ? 0 : micros[micros.size() / 2];
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_LineStartSmallFile(benchmark::State& state) { line_start_at(state, "BQ_BENCH_LARGE_SMALL_FILE"); }
void BM_LineStartLargeFile(benchmark::State& state) { line_start_at(state, "BQ_BENCH_LARGE_FILE"); }
BENCHMARK(BM_LineStartSmallFile)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(400);
BENCHMARK(BM_LineStartLargeFile)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(400);

}  // namespace
