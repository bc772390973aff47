// A folder held open by its descriptor, so that its entries are inspected and
// opened by name inside it, never through a link and never blocking on a FIFO
// or device; and the few calls a copy into a folder tree needs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_system.h"

namespace bq::platform {

// Opens the folder at `path`; a final link fails with ELOOP unless
// `follow_link`, anything that is not a folder with ENOTDIR.
Sys<File> open_folder(const std::string& path, bool follow_link = false);

// What the listing tells of an entry (itself, not what a link points to).
enum class ListedType : unsigned char { Unknown, Regular, Folder, Other };

// Calls `visit` with each entry name but "." and ".." in the order the folder
// gives them, until it answers false. A failed read ends the listing with its
// error.
Sys<void> each_entry_name(const File& folder, const std::function<bool(const std::string&, ListedType)>& visit);

// What the entry itself is (a link is not followed).
Sys<FileInfo> entry_info(const File& folder, const std::string& name);

// Opens the entry for reading without blocking (reads of a regular file are
// not affected); a link fails with ELOOP. The caller tells what it opened.
Sys<File> open_entry_for_reading(const File& folder, const std::string& name);

// Creates one folder (mode 0777 less the creation mask); EEXIST when anything is there.
Sys<void> make_folder(const std::string& path);

// Sets the last-write time of an open file, leaving its access time.
Sys<void> set_modified_time(const File& file, std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace bq::platform
