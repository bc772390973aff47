// Compiling typical queries, and counting the lines of a large English text
// that hold a literal (as `grep -c -F` does), on text in memory and with the
// file read each round. The text is the file named by BQ_PATTERN_TEXT
// (bench/pattern.sh makes it); the searches run only then.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>

#include "workspace/search_pattern.h"

namespace {

using bq::workspace::build_search_regex;

void compile(benchmark::State& state, const char* query, bool regex, bool case_sensitive) {
  for (auto _ : state) {
    auto pattern = build_search_regex(query, regex, case_sensitive, false, false, false);
    if (!pattern) state.SkipWithError(pattern.error().c_str());
    benchmark::DoNotOptimize(pattern);
  }
}

void BM_CompileWord(benchmark::State& state) { compile(state, "function", false, true); }
void BM_CompileWordCaseInsensitive(benchmark::State& state) { compile(state, "function", false, false); }
void BM_CompileTenAlternatives(benchmark::State& state) {
  compile(state, "alpha|bravo|charlie|delta|echo|foxtrot|golf|hotel|india|juliet", true, true);
}
BENCHMARK(BM_CompileWord);
BENCHMARK(BM_CompileWordCaseInsensitive);
BENCHMARK(BM_CompileTenAlternatives);

// Reads a whole file into `text`, reusing its storage.
void read_file(const char* path, std::string& text) {
  text.clear();
  if (FILE* file = std::fopen(path, "rb")) {
    std::fseek(file, 0, SEEK_END);
    text.resize(static_cast<std::size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
  }
}

// Counts the lines that hold a match, the way grep -c does.
std::size_t count_matching_lines(const std::string& text, const bq::workspace::SearchPattern& pattern) {
  std::size_t lines = 0;
  std::size_t from = 0;
  while (auto found = pattern.find_at(text, from)) {
    ++lines;
    const void* end = std::memchr(text.data() + found->end, '\n', text.size() - found->end);
    if (end == nullptr) break;
    from = static_cast<std::size_t>(static_cast<const char*>(end) - text.data()) + 1;
  }
  return lines;
}

// `with_read`: each round reads the file again into the same buffer, as a
// searcher of files does.
void search(benchmark::State& state, bool case_sensitive, bool with_read) {
  const char* path = std::getenv("BQ_PATTERN_TEXT");
  const char* query = std::getenv("BQ_PATTERN_QUERY");
  if (path == nullptr || query == nullptr) {
    state.SkipWithError("set BQ_PATTERN_TEXT and BQ_PATTERN_QUERY (bench/pattern.sh does)");
    return;
  }
  auto pattern = build_search_regex(query, false, case_sensitive, false, false, false);
  if (!pattern) {
    state.SkipWithError(pattern.error().c_str());
    return;
  }
  std::string text;
  read_file(path, text);
  std::size_t lines = 0;
  for (auto _ : state) {
    if (with_read) read_file(path, text);
    lines = count_matching_lines(text, *pattern);
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_SearchLiteral(benchmark::State& state) { search(state, true, false); }
void BM_SearchLiteralCaseInsensitive(benchmark::State& state) { search(state, false, false); }
void BM_ReadAndSearchLiteral(benchmark::State& state) { search(state, true, true); }
void BM_ReadAndSearchLiteralCaseInsensitive(benchmark::State& state) { search(state, false, true); }
BENCHMARK(BM_SearchLiteral)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchLiteralCaseInsensitive)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadAndSearchLiteral)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadAndSearchLiteralCaseInsensitive)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
