// The shared state of the running program, registered at start in this order:
// start-up file list, pending taskbar copy, window tabs, updates.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "updates/update_state.h"

namespace bq::app {

// A file to open at start or forwarded from a second launch.
struct StartupFile {
  std::string path;
  std::optional<std::uint32_t> line;
  std::optional<std::uint32_t> column;
  bool read_only = false;
  std::optional<std::string> find;
  std::optional<std::string> hash;  // "md5", "crc32", "sha1", "sha256"
  bool missing = false;
};

struct StartupFileList {
  std::mutex lock;
  std::vector<StartupFile> files;
};

// Queued tab payloads per window label, the editor-window counter and whether
// window "main" has closed.
struct WindowTabs {
  std::mutex lock;
  std::map<std::string, std::vector<std::string>> queued;
  std::atomic<std::uint32_t> editor_counter{0};
  std::atomic<bool> main_closed{false};
};

struct SharedState {
  StartupFileList startup_files;
  std::atomic<bool> pending_taskbar_copy{false};
  WindowTabs window_tabs;
  updates::Updates updates;
};

}  // namespace bq::app
