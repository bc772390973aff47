// The update state shared by the whole process: the stored check result, the
// last progress report and the installer waiting to be installed, with their
// records.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "updates/guarded.h"

namespace bq::updates {

// One release of the release-notes page.
struct ReleaseNote {
  std::string version;
  std::string date;
  std::vector<std::string> items;
  bool operator==(const ReleaseNote&) const = default;
};

// The answer of an update check.
struct UpdateInfo {
  std::string current;
  std::optional<std::string> latest;
  std::vector<ReleaseNote> notes;
  bool operator==(const UpdateInfo&) const = default;
};

// The last check that found a newer release, with the theme of its caller.
struct WhatsNew {
  UpdateInfo update;
  std::string theme;
};

struct UpdateProgress {
  std::string stage;  // "downloading", "verifying", "ready", "installing", "failed"
  std::string version;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  std::optional<std::string> error;
  bool operator==(const UpdateProgress&) const = default;
};

// A downloaded, verified release waiting to be installed at exit.
struct ReadyUpdate {
  std::string version;
  std::string path;
  bool is_msi = false;  // an install-folder archive for an installed copy; else a portable executable
  bool restart = false;
  std::string sha256;  // of the file as its signature was checked, lower-case hexadecimal
};

// Each record sits behind its own lock; no operation holds two of them at once.
struct Updates {
  Guarded<std::optional<UpdateProgress>> progress;
  Guarded<std::optional<WhatsNew>> checked;
  Guarded<std::optional<ReadyUpdate>> ready;
  std::atomic<bool> downloading{false};
  std::atomic<bool> install_now{false};
};

}  // namespace bq::updates
