// Processes of this program: its own executable, waiting for another one to end.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace bq::platform {

Sys<std::string> executable_path();

// Waits at most `limit` for process `pid` to end; returns at once when there is
// no such process or it cannot be watched.
void wait_for_process_exit(std::uint32_t pid, std::chrono::milliseconds limit);

// Starts `program` with `arguments` as a process of its own that outlives
// this one (a new session, no descriptors but the standard three); nothing
// waits for it. Fails with errno when it cannot be forked.
Sys<void> spawn_detached(const std::string& program, const std::vector<std::string>& arguments);

// This process's identifier.
std::uint32_t current_process_id();

// The current working folder, or empty when it cannot be determined.
std::string current_folder();

}  // namespace bq::platform
