// Large scratch memory for whole-file work: anonymous pages from the system,
// backed by huge pages where the system offers them, so that filling many
// mebibytes costs a few page faults instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_system.h"

namespace bq::platform {

class ScratchMemory {
 public:
  ScratchMemory() = default;
  // At least `size` bytes, not cleared; pages are taken from the system as
  // they are first written.
  static Sys<ScratchMemory> allocate(std::size_t size);
  ScratchMemory(ScratchMemory&& other) noexcept;
  ScratchMemory& operator=(ScratchMemory&& other) noexcept;
  ScratchMemory(const ScratchMemory&) = delete;
  ScratchMemory& operator=(const ScratchMemory&) = delete;
  ~ScratchMemory();

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  ScratchMemory(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void release();
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace bq::platform
