// Compiling typical queries. The literal searches are timed as whole
// processes beside grep (pattern_driver, bench/pattern.sh).
#include <benchmark/benchmark.h>

#include "search/search_pattern.h"

namespace {

using bq::workspace::build_search_regex;

// The pattern is built and destroyed inside the timed loop, so each iteration pays for both.
void compile(benchmark::State& state, const char* query, bool regex, bool case_sensitive) {
  for (auto _ : state) {
    auto pattern = build_search_regex(query, regex, case_sensitive, false, false, false);
    if (!pattern) state.SkipWithError(pattern.error().c_str());
    // Marks the result as used, so the optimizer cannot drop the build.
    benchmark::DoNotOptimize(pattern);
  }
}

void BM_CompileWord(benchmark::State& state) { compile(state, "function", false, true); }
// Differs from BM_CompileWord only in case_sensitive, so the two times compare directly.
void BM_CompileWordCaseInsensitive(benchmark::State& state) { compile(state, "function", false, false); }
// Needs regex true, which makes each bar separate alternatives instead of being literal text.
void BM_CompileTenAlternatives(benchmark::State& state) {
  compile(state, "alpha|bravo|charlie|delta|echo|foxtrot|golf|hotel|india|juliet", true, true);
}
BENCHMARK(BM_CompileWord);
BENCHMARK(BM_CompileWordCaseInsensitive);
BENCHMARK(BM_CompileTenAlternatives);

}  // namespace
