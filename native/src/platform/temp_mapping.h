// Nameless temporary files that vanish when closed, read-only memory
// mappings of open files, and the free space of a folder's file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace bq::platform {

// The folder for temporary files: $TMPDIR when set and not empty, else /tmp.
std::string temporary_folder();

// A new temporary file in `folder`, mode 0600, readable and writable, that
// has no name (or loses it at once), so the system deletes it when it is
// closed or the process ends.
Sys<File> create_unnamed_temporary(const std::string& folder);

// Bytes available to this user on the file system that holds `path`; none
// when the system cannot tell.
std::optional<std::uint64_t> free_space(const std::string& path);

// A whole open file mapped read-only and shared; unmapped when dropped.
class ReadOnlyMapping {
 public:
  ReadOnlyMapping() = default;
  static Sys<ReadOnlyMapping> map(const File& file, std::uint64_t length);
  ReadOnlyMapping(ReadOnlyMapping&& other) noexcept;
  ReadOnlyMapping& operator=(ReadOnlyMapping&& other) noexcept;
  ReadOnlyMapping(const ReadOnlyMapping&) = delete;
  ReadOnlyMapping& operator=(const ReadOnlyMapping&) = delete;
  ~ReadOnlyMapping();

  std::string_view view() const { return {data_, length_}; }

 private:
  ReadOnlyMapping(const char* data, std::size_t length) : data_(data), length_(length) {}
  const char* data_ = nullptr;
  std::size_t length_ = 0;
};

// Memory of a mapping of its own, handed back to the system when dropped:
// for large passing buffers, which an allocator would keep once freed.
class PrivateMemory {
 public:
  PrivateMemory() = default;
  static Sys<PrivateMemory> allocate(std::size_t length);
  PrivateMemory(PrivateMemory&& other) noexcept;
  PrivateMemory& operator=(PrivateMemory&& other) noexcept;
  PrivateMemory(const PrivateMemory&) = delete;
  PrivateMemory& operator=(const PrivateMemory&) = delete;
  ~PrivateMemory();

  unsigned char* data() const { return data_; }
  std::size_t size() const { return length_; }
  // Hands the pages back and keeps the addresses: the memory reads as zeros
  // and is taken again as it is written. Unlike unmapping it, this does not
  // make the page faults of every other thread wait.
  void release_pages();

 private:
  PrivateMemory(unsigned char* data, std::size_t length) : data_(data), length_(length) {}
  unsigned char* data_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace bq::platform
