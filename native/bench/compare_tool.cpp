// The compare and copy commands as one process each, for bench/compare.sh to
// time against cmp, diff -rq and cp -a:
//   compare_tool binary LEFT RIGHT       prints the first difference (or "identical")
//   compare_tool folders LEFT RIGHT      prints "status relative" for each row not "same"
//   compare_tool plan LEFT RIGHT         prints a copy plan of every left-only file, as JSON
//   compare_tool copy LEFT RIGHT PLAN    copies the plan; prints how many failed
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/runtime.h"
#include "compare/binary_compare.h"
#include "compare/folder_compare.h"
#include "compare/folder_sync.h"

using namespace bq;

namespace {

// Helper threads as the editor gives a command: a blocking pool beside the calling thread.
platform::Helpers pool_helpers(app::Runtime& runtime) {
  platform::Helpers helpers;
  helpers.count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1;
  helpers.spawn = [&runtime](std::function<void()> job) { runtime.run_blocking(std::move(job), [](std::string) {}); };
  return helpers;
}

std::expected<workspace::FolderComparison, std::string> compare(const std::string& left, const std::string& right,
                                                                app::Runtime& runtime) {
  workspace::FolderOptions options;
  return workspace::compare_folders(left, right, options, "bench-compare", large::same_bytes_comparer(),
                                    pool_helpers(runtime));
}

int fail(const std::string& text) {
  std::cerr << text << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: compare_tool binary|folders|plan|copy LEFT RIGHT [PLAN]");
  const std::string mode = argv[1];
  const std::string left = argv[2];
  const std::string right = argv[3];
  if (mode == "binary") {
    auto result = large::compare_binary(left, right);
    if (!result) return fail(result.error());
    if (!result->difference) {
      std::cout << "identical\n";
    } else {
      std::cout << *result->difference << "\n";
    }
    return 0;
  }
  if (mode == "folders" || mode == "plan") {
    app::Runtime runtime(1, 8);
    auto result = compare(left, right, runtime);
    if (!result) return fail(result.error());
    if (mode == "folders") {
      std::string out;
      for (const auto& row : result->rows) {
        if (row.status == workspace::ComparisonStatus::Same) continue;
        out += workspace::comparison_status_names[static_cast<std::size_t>(row.status)];
        out += ' ';
        out += row.relative;
        out += '\n';
      }
      if (result->truncated) out += "truncated\n";
      std::fwrite(out.data(), 1, out.size(), stdout);
      return 0;
    }
    nlohmann::json plan = nlohmann::json::array();
    for (const auto& row : result->rows) {
      if (row.status != workspace::ComparisonStatus::LeftOnly || !row.left || !row.left->stamp) continue;
      plan.push_back({{"relative", row.relative}, {"sourceStamp", row.left->stamp->text()}});
    }
    std::cout << plan.dump() << "\n";
    return 0;
  }
  if (mode == "copy" && argc == 5) {
    std::ifstream in(argv[4]);
    const auto plan = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    std::vector<workspace::CopyItem> items;
    for (const auto& entry : plan) {
      items.push_back(
          {entry["relative"].get<std::string>(), true, entry["sourceStamp"].get<std::string>(), std::nullopt});
    }
    app::Runtime runtime(1, 8);
    auto outcomes = workspace::copy_folder_files(left, right, items, pool_helpers(runtime));
    if (!outcomes) return fail(outcomes.error());
    std::size_t failed = 0;
    for (const auto& outcome : *outcomes) {
      if (outcome.issue) {
        if (++failed <= 5) std::cerr << outcome.relative << ": " << *outcome.issue << "\n";
      }
    }
    std::cout << failed << " failed\n";
    return failed == 0 ? 0 : 1;
  }
  return fail("unknown mode " + mode);
}
