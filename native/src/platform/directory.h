// Reading folders for a tree walk, and opening regular files for a whole read,
// never blocking on FIFOs or devices.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace bq::platform {

enum class EntryKind : std::uint8_t {
  Regular,
  Folder,   // a real folder, not a link to one
  Link,     // a symbolic link, whatever it points to
  Special,  // FIFO, socket or device
};

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::Regular;
};

struct DirectoryListing {
  std::vector<DirectoryEntry> entries;  // in the order the folder gives them
  int error = 0;  // errno of a read that failed after `entries`, else 0
};

// The entries of a folder, without "." and "..". With follow_link false a
// final symbolic link fails with ELOOP instead of being entered; a path that
// is not a folder fails with ENOTDIR. `stopped` is asked every thousand or so
// entries; when it answers true the listing fails with ECANCELED.
Sys<DirectoryListing> list_directory(const std::string& path, bool follow_link,
                                     const std::function<bool()>& stopped = {});

// What a path is, following links; ELOOP for a link loop.
Sys<EntryKind> path_kind(const std::string& path);

// A regular file opened for reading, with its size when opened.
struct OpenedRegular {
  File file;
  std::uint64_t size = 0;
};

// Opens without blocking; anything but a regular file fails with EINVAL
// (EISDIR for a folder).
Sys<OpenedRegular> open_regular_for_reading(const std::string& path);

}  // namespace bq::platform
