// A file's size with its creation and last-write times, for the tab details.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace bq::platform {

struct Instant {
  std::int64_t seconds = 0;      // since 1970-01-01 00:00 UTC, negative before
  std::int64_t nanoseconds = 0;  // 0 to 999,999,999, added to seconds
};

struct FileTimes {
  std::uint64_t size = 0;
  Instant created;   // the birth time; the last-write time where the file system keeps none
  Instant modified;  // the last write to the file's data
};

// Follows links.
Sys<FileTimes> file_times(const std::string& path);

}  // namespace bq::platform
