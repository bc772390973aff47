// One Find in Files request run exactly as the search_workspace command runs
// it (the same runtime, thread limit and search), for timing the whole
// process beside ripgrep in bench/workspace.sh. Prints one line:
//   matches <n> files <n> skipped <n> truncated <0|1> threads <n>
//
//   search_run [--regex] [--case-sensitive] [--cancel-after <ms>] <root> <query>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/runtime.h"
#include "platform/process.h"
#include "search/search_cancel.h"
#include "search/workspace_search.h"

int main(int argc, char** argv) {
  using namespace bq;
  // As the editor does at start-up.
  platform::reserve_descriptor_slots(1024);
  platform::set_allocator_policy();
  workspace::SearchRequest request;
  long cancel_after = -1;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--regex") == 0) {
      request.regex = true;
    } else if (std::strcmp(argv[i], "--case-sensitive") == 0) {
      request.case_sensitive = true;
    } else if (std::strcmp(argv[i], "--cancel-after") == 0 && i + 1 < argc) {
      cancel_after = std::strtol(argv[++i], nullptr, 10);
    } else if (positional == 0) {
      request.root = argv[i];
      ++positional;
    } else if (positional == 1) {
      request.query = argv[i];
      ++positional;
    }
  }
  if (positional != 2) {
    std::fprintf(stderr, "usage: %s [--regex] [--case-sensitive] [--cancel-after <ms>] <root> <query>\n", argv[0]);
    return 2;
  }
  std::thread canceller;
  if (cancel_after >= 0) {
    request.scope.request_id = "bench";
    canceller = std::thread([cancel_after] {
      std::this_thread::sleep_for(std::chrono::milliseconds(cancel_after));
      workspace::cancel_search("bench");
    });
  }

  // As the command: up to twelve threads of the runtime's blocking pool. The
  // editor's runtime exists before any search; here it is made for this one,
  // sized to what the search can use.
  app::Runtime runtime(1, 12);
  workspace::SearchThreads threads;
  threads.helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 12u) - 1;
  threads.spawn = [&runtime](std::function<void()> job) { runtime.run_blocking(std::move(job), [](std::string) {}); };
  const auto started = std::chrono::steady_clock::now();
  auto result = workspace::search_workspace(request, threads);
  const auto ended = std::chrono::steady_clock::now();
  if (canceller.joinable()) canceller.join();
  if (!result) {
    std::printf("error %s after %lld ms\n", result.error().c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - started).count()));
    runtime.join();
    return 1;
  }
  std::printf("matches %zu files %zu skipped %llu truncated %d threads %u ms %.1f\n", result->matches.size(),
              result->files ? result->files->size() : 0, static_cast<unsigned long long>(result->skipped.count),
              result->truncated ? 1 : 0, result->threads,
              std::chrono::duration<double, std::milli>(ended - started).count());
  runtime.join();
  return 0;
}
