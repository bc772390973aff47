/*
 * Maps anonymous memory that starts on a 2 MiB boundary and asks for huge pages there. Each object
 * owns one mapping: a move empties the source, and release unmaps what is held, so it may run
 * repeatedly.
 */
#include "platform/scratch_memory.h"

#include <sys/mman.h>

#include <cerrno>

namespace bq::platform {
namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t round_up(std::size_t size, std::size_t step) { return (size + step - 1) / step * step; }

}  // namespace

Sys<ScratchMemory> ScratchMemory::allocate(std::size_t size) {
  if (size == 0) return ScratchMemory();
  // Leaves room for the rounding and the extra huge page, so neither sum below can wrap around.
  if (size > SIZE_MAX - 2 * huge_page) return std::unexpected(SystemError(ENOMEM));
  const std::size_t length = round_up(size, huge_page);
  // One huge page more, so the memory can start on a huge-page boundary.
  const std::size_t mapped = length + huge_page;
  void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return std::unexpected(SystemError(errno));
  auto* base = static_cast<std::uint8_t*>(raw);
  const auto address = reinterpret_cast<std::uintptr_t>(base);
  // A mapping that starts 0.5 MiB past a boundary gives a head of 1.5 MiB and leaves 0.5 MiB to
  // cut after the block. The head is always shorter than a huge page, so the tail is never empty.
  const std::size_t head = round_up(address, huge_page) - address;
  if (head > 0) ::munmap(base, head);
  ::munmap(base + head + length, huge_page - head);
  // Advice only: without huge pages the memory works all the same.
  ::madvise(base + head, length, MADV_HUGEPAGE);
  return ScratchMemory(base + head, length);
}

ScratchMemory::ScratchMemory(ScratchMemory&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

ScratchMemory& ScratchMemory::operator=(ScratchMemory&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

ScratchMemory::~ScratchMemory() { release(); }

void ScratchMemory::release() {
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace bq::platform
