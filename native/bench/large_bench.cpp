// The line index of a large text built from scratch, the start of a random
// line once it is built (at two file sizes), and the save of one page in the
// middle of a large file. bench/large.sh makes the files and runs wc -l and
// cp on them beside this.
//
// BQ_BENCH_LARGE_FILE names the big file and BQ_BENCH_LARGE_SMALL_FILE a
// smaller one with the same kind of lines; BQ_BENCH_LARGE_SAVE_FILE a copy of
// the big one that the page save may change.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "documents/file_stamp.h"
#include "large/line_index.h"
#include "large/page_edit.h"

namespace {

using bq::documents::Encoding;

const char* file_from(const char* variable, benchmark::State& state) {
  const char* path = std::getenv(variable);
  if (path == nullptr) state.SkipWithError((std::string(variable) + " is not set").c_str());
  return path;
}

void BM_LineIndexBuild(benchmark::State& state) {
  const char* path = file_from("BQ_BENCH_LARGE_FILE", state);
  if (path == nullptr) return;
  auto stamp = bq::documents::stamp_path(path).value();
  bool latin = false;
  std::uint64_t size = 0;
  double best = 0;
  for (auto _ : state) {
    // Another encoding with the same one-byte codes misses the cache each time.
    latin = !latin;
    auto began = std::chrono::steady_clock::now();
    auto opened = bq::large::open_line_index(path, stamp, latin ? Encoding::Latin1 : Encoding::Utf8);
    double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    if (!opened) {
      state.SkipWithError(opened.error().c_str());
      return;
    }
    size = opened->index->size;
    benchmark::DoNotOptimize(opened->index->lines);
    best = best == 0 ? took : std::min(best, took);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
  state.counters["best_ms"] = best;
}
BENCHMARK(BM_LineIndexBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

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

void BM_SaveTextPageMiddle(benchmark::State& state) {
  const char* path = file_from("BQ_BENCH_LARGE_SAVE_FILE", state);
  if (path == nullptr) return;
  auto stamp = bq::documents::stamp_path(path).value();
  const std::uint64_t middle = (std::stoull(stamp.substr(0, stamp.find(':'))) / 2) & ~std::uint64_t(65535);
  const std::string text(65000, 'p');
  double best = 0;
  for (auto _ : state) {
    auto began = std::chrono::steady_clock::now();
    auto saved = bq::large::save_text_page(path, middle, stamp, Encoding::Utf8, text, std::nullopt, std::nullopt);
    double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    if (!saved) {
      state.SkipWithError(saved.error().c_str());
      return;
    }
    stamp = saved->stamp;
    best = best == 0 ? took : std::min(best, took);
  }
  state.counters["best_ms"] = best;
}
BENCHMARK(BM_SaveTextPageMiddle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
