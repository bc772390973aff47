// Processes of this program: its own executable, waiting for another one to end.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace bq::platform {

std::optional<std::filesystem::path> executable_path();

// Waits at most `limit` for process `pid` to end; returns at once when there is
// no such process or it cannot be watched.
void wait_for_process_exit(std::uint32_t pid, std::chrono::milliseconds limit);

// The current working folder, or empty when it cannot be determined.
std::string current_folder();

}  // namespace bq::platform
