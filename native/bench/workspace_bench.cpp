// Find in Files and the workspace file list over a folder tree.
// bench/workspace.sh makes the tree and runs ripgrep and find | sort beside it.
//
// BQ_BENCH_ROOT names the tree; BQ_BENCH_LITERAL and BQ_BENCH_REGEX the two
// queries (case-sensitive). Without a root the benchmarks are skipped.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/runtime.h"
#include "workspace/workspace_files.h"
#include "workspace/workspace_search.h"
#include "workspace/workspace_walk.h"

namespace {

using namespace bq;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

app::Runtime& runtime() {
  static app::Runtime pools;
  return pools;
}

workspace::SearchThreads pool_threads() {
  workspace::SearchThreads threads;
  threads.helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 12u) - 1;
  if (const std::string given = env("BQ_BENCH_HELPERS"); !given.empty()) threads.helpers = std::stoul(given);
  threads.spawn = [](std::function<void()> job) { runtime().run_blocking(std::move(job), [](std::string) {}); };
  return threads;
}

void search(benchmark::State& state, const char* query_variable, bool regex, bool threaded) {
  const std::string root = env("BQ_BENCH_ROOT");
  const std::string query = env(query_variable);
  if (root.empty() || query.empty()) {
    state.SkipWithError("BQ_BENCH_ROOT and the query are not set");
    return;
  }
  workspace::SearchRequest request;
  request.root = root;
  request.query = query;
  request.regex = regex;
  request.case_sensitive = true;
  const workspace::SearchThreads threads = threaded ? pool_threads() : workspace::SearchThreads{};
  std::size_t matches = 0;
  std::uint64_t skipped = 0;
  for (auto _ : state) {
    auto result = workspace::search_workspace(request, threads);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    matches = result->matches.size();
    skipped = result->skipped.count;
    benchmark::DoNotOptimize(result);
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["skipped"] = static_cast<double>(skipped);
}

void BM_SearchLiteral(benchmark::State& state) { search(state, "BQ_BENCH_LITERAL", false, true); }
void BM_SearchRegex(benchmark::State& state) { search(state, "BQ_BENCH_REGEX", true, true); }
void BM_SearchLiteralOneThread(benchmark::State& state) { search(state, "BQ_BENCH_LITERAL", false, false); }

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

BENCHMARK(BM_SearchLiteral)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SearchRegex)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SearchLiteralOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WorkspaceFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkAllSorted)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
