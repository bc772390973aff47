// The workspace file list over a folder tree; bench/workspace.sh makes the
// tree and runs find | sort beside it. Find in Files is timed as a whole
// process against ripgrep by search_run and bench/workspace_compare.py.
//
// BQ_BENCH_ROOT names the tree; without it the benchmarks are skipped.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "search/workspace_files.h"
#include "search/workspace_walk.h"

namespace {

using namespace bq;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

void BM_WorkspaceFiles(benchmark::State& state) {
  const std::string root = env("BQ_BENCH_ROOT");
  if (root.empty()) {
    state.SkipWithError("BQ_BENCH_ROOT is not set");
    return;
  }
  std::size_t listed = 0;
  for (auto _ : state) {
    auto paths = workspace::workspace_files(root, std::nullopt);
    listed = paths ? paths->size() : 0;
    benchmark::DoNotOptimize(paths);
  }
  state.counters["paths"] = static_cast<double>(listed);
}

// The same walk without the 10,000-path limit, sorted: what find | sort does.
void BM_WalkAllSorted(benchmark::State& state) {
  const std::string root = env("BQ_BENCH_ROOT");
  if (root.empty()) {
    state.SkipWithError("BQ_BENCH_ROOT is not set");
    return;
  }
  std::size_t listed = 0;
  for (auto _ : state) {
    auto walk = workspace::build_search_walker({}, root, nullptr);
    std::vector<std::string> paths;
    while (auto item = workspace::walk_step(*walk)) {
      if (auto* file = std::get_if<workspace::WalkFile>(&*item)) paths.push_back(std::move(file->path));
    }
    std::sort(paths.begin(), paths.end());
    listed = paths.size();
    benchmark::DoNotOptimize(paths);
  }
  state.counters["paths"] = static_cast<double>(listed);
}

BENCHMARK(BM_WorkspaceFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkAllSorted)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
