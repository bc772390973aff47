// read_text_page at random offsets of a smaller and a much larger file, whose
// median time must not depend on the file's size. bench/documents.sh makes the
// files and removes them (open_file is timed as a whole process there, by
// documents_driver).
//
// BQ_BENCH_PAGE_SMALL and BQ_BENCH_PAGE_LARGE name the two large texts
// (UTF-8). A benchmark whose file is not named is skipped.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "documents/documents.h"
#include "documents/file_stamp.h"
#include "large/large_text.h"
#include "platform/file_system.h"

namespace {

const char* named_file(benchmark::State& state, const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr) state.SkipWithError((std::string(variable) + " is not set").c_str());
  return path;
}

// The median of one read_text_page at each of 2,000 random offsets, after a
// first pass over the same offsets so that both files are read from memory.
void page_median(benchmark::State& state, const char* variable) {
  const char* path = named_file(state, variable);
  if (path == nullptr) return;
  auto size = bq::platform::path_info(path)->size;
  auto stamp = *bq::documents::stamp_path(path);
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> offsets(2000);
  for (auto& offset : offsets) offset = random() % size;
  for (auto offset : offsets) (void)bq::large::read_text_page(path, offset, stamp, bq::documents::Encoding::Utf8);

  for (auto _ : state) {
    std::vector<double> seconds;
    seconds.reserve(offsets.size());
    for (auto offset : offsets) {
      auto start = std::chrono::steady_clock::now();
      auto page = bq::large::read_text_page(path, offset, stamp, bq::documents::Encoding::Utf8);
      auto stop = std::chrono::steady_clock::now();
      if (!page) {
        state.SkipWithError(page.error().c_str());
        return;
      }
      benchmark::DoNotOptimize(page->text.data());
      seconds.push_back(std::chrono::duration<double>(stop - start).count());
    }
    std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
    state.SetIterationTime(seconds[seconds.size() / 2]);
  }
}

void BM_ReadTextPageSmall(benchmark::State& state) { page_median(state, "BQ_BENCH_PAGE_SMALL"); }
void BM_ReadTextPageLarge(benchmark::State& state) { page_median(state, "BQ_BENCH_PAGE_LARGE"); }
BENCHMARK(BM_ReadTextPageSmall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTextPageLarge)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace
