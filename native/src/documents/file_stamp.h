// File stamps: the text that names one version of a file, the regular-file
// test and the shared read open every document operation starts with.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace bq::documents {

// Opaque: compared byte for byte, never parsed.
using FileStamp = std::string;

// The pieces of a stamp. The halves shrink when the system gives less.
struct StampParts {
  std::uint64_t size = 0;
  std::int64_t last_write = 0;  // 100-ns intervals since 1601-01-01 UTC
  struct Basic {
    std::int64_t change_time = 0;  // same unit
  };
  struct Identity {
    std::uint64_t volume = 0;
    unsigned char file_id[16] = {};
  };
  std::optional<Basic> basic;
  std::optional<Identity> identity;
};

// "<size>:SystemTime { intervals: <last-write> }|<change>:<volume>:[b0, ..., b15]"
FileStamp format_stamp(const StampParts& parts);
// The part of a stamp that names the file itself (volume and file
// identifier), whatever its size and times; none for a stamp without one.
std::optional<std::string_view> stamp_identity(std::string_view stamp);
// Seconds and nanoseconds since 1970 as 100-ns intervals since 1601.
std::int64_t intervals_since_1601(std::int64_t seconds, std::int64_t nanoseconds);

std::expected<FileStamp, std::string> stamp_handle(const platform::File& file);
std::expected<FileStamp, std::string> stamp_path(const std::string& path);
// The stamp of what fstat already told.
FileStamp stamp_of(const platform::FileInfo& info);

// The stamp of what fstat told, written out only when its text is asked for,
// for callers that take many stamps and write them later or not at all.
class PendingStamp {
 public:
  explicit PendingStamp(const platform::FileInfo& info) : info_(info) {}
  FileStamp text() const { return stamp_of(info_); }

 private:
  platform::FileInfo info_;
};

// Neither a folder nor a link, nor a FIFO, socket or device.
bool is_regular_file(const platform::FileInfo& info);

// Opens for reading, following links, never blocking; a folder fails with
// the system error text. Errors are system error texts.
std::expected<platform::File, std::string> open_shared_read(const std::string& path);
// The same open, and the system error when it failed (callers that treat "not found"
// apart).
platform::Sys<platform::File> open_shared_read_raw(const std::string& path);

}  // namespace bq::documents
