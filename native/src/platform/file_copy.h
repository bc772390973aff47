// What a save carries from the file it replaces to the new one: the file's
// named streams, its access rights, and ranges of its content.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "platform/file_system.h"

namespace bq::platform {

// Why copy_named_streams stopped.
struct NamedStreamsFailure {
  bool source_changed = false;  // a stream changed or went away while it was read
  SystemError error{0};
};

// The named streams of `from` (its user.* extended attributes here), except
// the one named `except`, onto `to`.
std::expected<void, NamedStreamsFailure> copy_named_streams(const File& from, const File& to,
                                                            const std::string& except);

// Who may do what with `from` (described by `from_info`), onto `to`: owner and
// group where this process may give them, mode, and the access control list;
// where `from` has none, one `to` inherited is removed. File systems without
// access control lists are not a failure.
Sys<void> copy_access(const File& from, const FileInfo& from_info, const File& to);

// Copies byte ranges from one file to the current position of another, inside
// the kernel where the file systems allow it, else through a buffer (from then
// on, for this copier).
class RangeCopier {
 public:
  // Up to `count` bytes of `from` starting at `offset`; answers how many there
  // were before `from` ended.
  Sys<std::uint64_t> copy(const File& from, std::uint64_t offset, const File& to, std::uint64_t count);

 private:
  bool in_kernel_ = true;
};

}  // namespace bq::platform
