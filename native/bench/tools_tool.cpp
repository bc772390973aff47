// Captured tool runs as one process, for bench/tools.sh:
//   tools_tool capture FILE    runs cat FILE captured; prints the kept size and whether it was cut
//   tools_tool cancel RUNS     cancels a tool with 20 sleeping children RUNS times; prints, in ms,
//                              the median and worst time from the cancel until the run answered,
//                              until no process of the group was alive, and until the group was gone
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "search/search_cancel.h"
#include "tools/external_tools.h"

using namespace bq;
using Clock = std::chrono::steady_clock;

namespace {

int fail(const std::string& text) {
  std::cerr << text << "\n";
  return 1;
}

// True when a process of `group` is still running (not a zombie).
bool group_alive(int group) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0, process_group = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &parent, &process_group) != 3) continue;
    if (process_group == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%s: median %.1f ms, worst %.1f ms\n", what, times[times.size() / 2], times.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return fail("usage: tools_tool capture FILE | cancel RUNS");
  const std::string mode = argv[1];
  if (mode == "capture") {
    auto guard = workspace::register_search(std::nullopt);
    workspace::PreparedProcess cat{"/bin/cat", {argv[2]}, "/"};
    auto run = workspace::run_captured(cat, workspace::ToolOutputEncoding::Utf8, *guard);
    if (!run) return fail(run.error());
    std::cout << run->stdout_text.size() << (run->truncated ? " truncated" : "") << "\n";
    return 0;
  }
  if (mode == "cancel") {
    const int runs = std::stoi(argv[2]);
    const std::string folder =
        std::filesystem::temp_directory_path() / ("bq-tools-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<double> answered, dead, gone;
    for (int i = 0; i < runs; ++i) {
      const std::string marker = folder + "/group";
      std::filesystem::remove(marker);
      const std::string id = "bench-cancel-" + std::to_string(i);
      workspace::ToolCommand command{
          "/bin/sh",
          {"-c", "for i in $(seq 20); do sleep 100 & done; echo $$ > group.tmp; mv group.tmp group; wait"},
          folder,
          workspace::ToolOutputEncoding::Utf8};
      auto running = std::async(std::launch::async, [&] { return workspace::run_external_tool(command, id); });
      while (!std::filesystem::exists(marker)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      int group = 0;
      std::ifstream(marker) >> group;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      auto start = Clock::now();
      workspace::cancel_search(id);
      auto run = running.get();
      answered.push_back(ms(Clock::now() - start));
      if (!run || !run->canceled) return fail("the run was not cancelled");
      while (group_alive(group)) std::this_thread::sleep_for(std::chrono::microseconds(200));
      dead.push_back(ms(Clock::now() - start));
      while (::kill(-group, 0) == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      gone.push_back(ms(Clock::now() - start));
    }
    std::filesystem::remove_all(folder);
    report("cancel until the run answered", answered);
    report("cancel until no process of the group runs", dead);
    report("cancel until the group is gone (reaped)", gone);
    return 0;
  }
  return fail("unknown mode " + mode);
}
