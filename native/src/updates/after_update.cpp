/*
 * Finishes an update at start-up, in the copy that has just been started. finish_after_update
 * takes the flag and its value out of the arguments, waits for the process they name and then
 * removes the executable's ".old" sibling; clear_updates_folder deletes the downloads. Results of
 * the removals are ignored, so a leftover doesn't stop the start.
 */
#include "updates/after_update.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/file_system.h"
#include "platform/process_control.h"
#include "platform/user_dirs.h"

namespace bq::updates {
namespace {

// One or more digits with at most one leading "+", at most 4294967295.
std::optional<std::uint32_t> parse_process_id(const std::string& text) {
  std::size_t start = !text.empty() && text[0] == '+' ? 1 : 0;
  if (start == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // Checked after each digit, so value never exceeds 4294967295 when multiplied again and the
    // 64-bit product can't wrap.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

void finish_after_update(std::vector<std::string>& arguments) {
  auto flag = std::find(arguments.begin(), arguments.end(), "--after-update");
  if (flag != arguments.end()) {
    if (std::next(flag) == arguments.end()) {
      arguments.erase(flag);
    } else {
      // Copied first, because erase invalidates the iterators; a malformed value is removed too,
      // just without a wait.
      std::string value = *std::next(flag);
      arguments.erase(flag, std::next(flag, 2));
      if (auto pid = parse_process_id(value)) {
        platform::wait_for_process_exit(*pid, std::chrono::milliseconds(30000));
      }
    }
  }
  if (auto executable = platform::executable_path()) {
    (void)platform::remove_file(*executable + ".old");
  }
}

void clear_updates_folder(std::string_view product) {
  auto folder = platform::local_data_folder(product);
  if (!folder) return;
  (void)platform::remove_tree(*folder + "/updates");
}

}  // namespace bq::updates
