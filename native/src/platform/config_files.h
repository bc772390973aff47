// Small per-user files the program keeps for itself (lists it rewrites whole).
#pragma once

#include <span>
#include <string>

#include "platform/file_system.h"

namespace bq::platform {

// The whole file as bytes.
Sys<std::string> read_whole_file(const std::string& path);
// Creates or truncates the file (mode 0600 when created), writes the bytes and
// syncs them to the disk.
Sys<void> write_file_synced(const std::string& path, std::span<const unsigned char> bytes);
// Creates the folder and every missing parent, each new one with mode 0700,
// and takes every permission of group and others off the folder itself.
Sys<void> create_private_folders(const std::string& path);

}  // namespace bq::platform
