// The update state shared by the whole process: the stored check result, the
// last progress report and the installer waiting to be installed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace bq::updates {

struct UpdateProgress {
  std::string stage;  // "downloading", "verifying", "ready", "installing", "failed"
  std::string version;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  std::optional<std::string> error;
};

struct ReadyUpdate {
  std::string version;
  std::string path;
  bool is_msi = false;
  bool restart = false;
};

// Each record sits behind its own lock; no operation holds two of them at once.
struct Updates {
  std::mutex progress_lock;
  std::optional<UpdateProgress> progress;
  std::mutex checked_lock;
  std::optional<nlohmann::ordered_json> checked;  // {"update": UpdateInfo, "theme": text}
  std::mutex ready_lock;
  std::optional<ReadyUpdate> ready;
  std::atomic<bool> downloading{false};
  std::atomic<bool> install_now{false};
};

}  // namespace bq::updates
