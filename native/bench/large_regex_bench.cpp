// One operation per run, for bench/large_regex.sh, which times each run as a
// whole process beside grep, sed and iconv and checks that the answers agree:
// regex Find next from the start until it wraps, a multi-line Find, a
// confirmed literal Replace All, and the UTF-8 copy of a UTF-16 LE file. Each
// run reports its answer and the process's memory figures as counters.
//
// BQ_BENCH_REGEX_FILE, BQ_BENCH_REGEX_QUERY: the file and expression of the
// finds; BQ_BENCH_REPLACE_FILE, BQ_BENCH_REPLACE_QUERY, BQ_BENCH_REPLACE_WITH,
// BQ_BENCH_REPLACE_COUNT: the Replace All; BQ_BENCH_UTF16_FILE: the copy.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/runtime.h"
#include "documents/file_stamp.h"
#include "large/large_text.h"
#include "large/large_text_multiline.h"
#include "large/large_text_regex.h"
#include "platform/file_system.h"

namespace {

using bq::documents::Encoding;

const char* setting(const char* name, benchmark::State& state) {
  const char* value = std::getenv(name);
  if (value == nullptr) state.SkipWithError((std::string(name) + " is not set").c_str());
  return value;
}

// VmHWM, RssAnon and RssFile of this process, in KiB.
void memory_counters(benchmark::State& state) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    for (const char* key : {"VmHWM", "RssAnon", "RssFile"}) {
      if (line.starts_with(std::string(key) + ":"))
        state.counters[std::string(key) + "_kib"] = std::stod(line.substr(std::string(key).size() + 1));
    }
  }
}

// As the command: helpers from a blocking pool, which the editor has running
// before any search.
bq::app::Runtime& runtime() {
  static bq::app::Runtime pool(1, 4);
  return pool;
}

bq::platform::Helpers pool_helpers() {
  bq::platform::Helpers helpers;
  helpers.count = 3;
  helpers.spawn = [](std::function<void()> job) { runtime().run_blocking(std::move(job), [](std::string) {}); };
  return helpers;
}

bq::large::FindRegex query_for(const char* path, const char* pattern, bool across) {
  bq::large::FindRegex query;
  query.query = pattern;
  query.expected = bq::documents::stamp_path(path).value();
  query.encoding = Encoding::Utf8;
  query.inclusive = true;
  query.across_lines = across;
  return query;
}

void BM_FindNextUntilWrap(benchmark::State& state) {
  const char* path = setting("BQ_BENCH_REGEX_FILE", state);
  const char* pattern = setting("BQ_BENCH_REGEX_QUERY", state);
  if (path == nullptr || pattern == nullptr) return;
  for (auto _ : state) {
    auto query = query_for(path, pattern, false);
    const bq::platform::Helpers helpers = pool_helpers();
    double matches = 0;
    double last = 0;
    while (true) {
      auto found = bq::large::find_large_text_regex(path, query, helpers);
      if (!found) return state.SkipWithError(found.error().c_str());
      if (!*found || (*found)->wrapped) break;
      ++matches;
      last = static_cast<double>((*found)->offset);
      query.cursor = (*found)->offset;
      query.inclusive = false;
    }
    state.counters["matches"] = matches;
    state.counters["last_offset"] = last;
  }
  memory_counters(state);
}
BENCHMARK(BM_FindNextUntilWrap)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One Find next from the start of the file: the first match, as grep -m1 -b -o -E gives it.
void BM_FindNext(benchmark::State& state) {
  const char* path = setting("BQ_BENCH_REGEX_FILE", state);
  const char* pattern = setting("BQ_BENCH_REGEX_QUERY", state);
  if (path == nullptr || pattern == nullptr) return;
  for (auto _ : state) {
    auto query = query_for(path, pattern, false);
    auto found = bq::large::find_large_text_regex(path, query, pool_helpers());
    if (!found) return state.SkipWithError(found.error().c_str());
    state.counters["offset"] = *found ? static_cast<double>((*found)->offset) : -1;
  }
  memory_counters(state);
}
BENCHMARK(BM_FindNext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MultilineFind(benchmark::State& state) {
  const char* path = setting("BQ_BENCH_REGEX_FILE", state);
  const char* pattern = setting("BQ_BENCH_REGEX_QUERY", state);
  if (path == nullptr || pattern == nullptr) return;
  for (auto _ : state) {
    auto query = query_for(path, pattern, true);
    query.backwards = true;
    query.cursor = ~0ull;
    auto found = bq::large::find_large_text_regex(path, query);
    if (!found) return state.SkipWithError(found.error().c_str());
    state.counters["last_offset"] = *found ? static_cast<double>((*found)->offset) : -1;
  }
  memory_counters(state);
}
BENCHMARK(BM_MultilineFind)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplaceLiteral(benchmark::State& state) {
  const char* path = setting("BQ_BENCH_REPLACE_FILE", state);
  const char* pattern = setting("BQ_BENCH_REPLACE_QUERY", state);
  const char* with = setting("BQ_BENCH_REPLACE_WITH", state);
  const char* count = setting("BQ_BENCH_REPLACE_COUNT", state);
  if (path == nullptr || pattern == nullptr || with == nullptr || count == nullptr) return;
  for (auto _ : state) {
    bq::large::ReplaceText request;
    request.query = pattern;
    request.replacement = with;
    request.expected = bq::documents::stamp_path(path).value();
    request.confirmed_count = std::strtoull(count, nullptr, 10);
    auto done = bq::large::replace_large_text(path, request);
    if (!done) return state.SkipWithError(done.error().c_str());
    state.counters["count"] = static_cast<double>(done->count);
    state.counters["size"] = done->saved ? static_cast<double>(done->saved->size) : -1;
  }
  memory_counters(state);
}
BENCHMARK(BM_ReplaceLiteral)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SnapshotUtf16(benchmark::State& state) {
  const char* path = setting("BQ_BENCH_UTF16_FILE", state);
  if (path == nullptr) return;
  for (auto _ : state) {
    auto file = bq::platform::open_for_reading(path).value();
    auto size = bq::platform::file_info(file).value().size;
    auto snapshot =
        bq::large::build_utf8_snapshot(path, file, size, Encoding::Utf16Le, bq::documents::stamp_path(path).value());
    if (!snapshot) return state.SkipWithError(snapshot.error().c_str());
    state.counters["text_bytes"] = static_cast<double>((*snapshot)->text().size());
  }
  memory_counters(state);
}
BENCHMARK(BM_SnapshotUtf16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
