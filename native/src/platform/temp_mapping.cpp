/*
 * Provides scratch storage taken straight from the system: temporary files that have no lasting
 * name, and two move-only owners of mmap regions. A file from create_unnamed_temporary can be
 * filled and then viewed through ReadOnlyMapping::map, while PrivateMemory has no file behind it.
 * Both owners use a null pointer to mean that nothing is mapped, and moving resets the source, so
 * a region is unmapped once.
 */
#include "platform/temp_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

#include "platform/os_failure.h"
#include "platform/random.h"

namespace bq::platform {
namespace {

// Draws 16 random bytes at a time until six letters are found. 248 is 4 times 62, so each letter
// has four byte values: byte 200 gives 200 % 62 = 14, the letter O, while 250 is thrown away.
std::string random_suffix() {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name;
  while (name.size() < 6) {
    unsigned char bytes[16];
    random_bytes(bytes);
    for (unsigned char b : bytes) {
      if (b >= 248) continue;  // keeps the draw uniform over 62 letters
      name += alphabet[b % 62];
      if (name.size() == 6) break;
    }
  }
  return name;
}

}  // namespace

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  if (folder != nullptr && *folder != '\0') return folder;
  return "/tmp";
}

Sys<File> create_unnamed_temporary(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return File(fd);
  // These three errors can mean that O_TMPFILE is not supported here, so the named way is tried.
  // Others, such as a missing folder or denied access, would fail there too.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return last_failure();
  // File systems without unnamed files: a fresh name, removed at once.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string path = folder + "/.tmp" + random_suffix();
    // O_EXCL makes the open fail with EEXIST rather than take over an existing file or link; only
    // that error leads to another name.
    fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::unlink(path.c_str());
      return File(fd);
    }
    if (errno != EEXIST) return last_failure();
  }
  return failure(EEXIST);
}

std::optional<std::uint64_t> free_space(const std::string& path) {
  struct statvfs info{};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // f_bavail leaves out blocks reserved for privileged users and counts units of f_frsize: 1000
  // blocks of 4096 bytes give 4,096,000. Widening before multiplying avoids overflow where the
  // fields are 32-bit.
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

// `length` must not exceed the file's size, as touching whole pages beyond its end raises SIGBUS.
// The mapping stays valid after the file is closed.
Sys<ReadOnlyMapping> ReadOnlyMapping::map(const File& file, std::uint64_t length) {
  // mmap refuses a length of 0, so an empty file gets an empty mapping with an empty view.
  if (length == 0) return ReadOnlyMapping();
  if (length > SIZE_MAX) return failure(ENOMEM);
  void* data = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, file.fd(), 0);
  if (data == MAP_FAILED) return last_failure();
  ::madvise(data, static_cast<std::size_t>(length), MADV_SEQUENTIAL);
  return ReadOnlyMapping(static_cast<const char*>(data), static_cast<std::size_t>(length));
}

ReadOnlyMapping::ReadOnlyMapping(ReadOnlyMapping&& other) noexcept : data_(other.data_), length_(other.length_) {
  other.data_ = nullptr;
  other.length_ = 0;
}

ReadOnlyMapping& ReadOnlyMapping::operator=(ReadOnlyMapping&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), length_);
    data_ = other.data_;
    length_ = other.length_;
    other.data_ = nullptr;
    other.length_ = 0;
  }
  return *this;
}

ReadOnlyMapping::~ReadOnlyMapping() {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), length_);
}

// The memory starts as zeros, and physical pages are taken only when touched.
Sys<PrivateMemory> PrivateMemory::allocate(std::size_t length) {
  if (length == 0) return PrivateMemory();
  void* data = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return last_failure();
  return PrivateMemory(static_cast<unsigned char*>(data), length);
}

PrivateMemory::PrivateMemory(PrivateMemory&& other) noexcept : data_(other.data_), length_(other.length_) {
  other.data_ = nullptr;
  other.length_ = 0;
}

PrivateMemory& PrivateMemory::operator=(PrivateMemory&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::munmap(data_, length_);
    data_ = other.data_;
    length_ = other.length_;
    other.data_ = nullptr;
    other.length_ = 0;
  }
  return *this;
}

// Earlier contents are lost, but pointers into the region stay valid. Zeros come back because the
// mapping is private and anonymous.
void PrivateMemory::release_pages() {
  if (data_ != nullptr) (void)::madvise(data_, length_, MADV_DONTNEED);
}

PrivateMemory::~PrivateMemory() {
  if (data_ != nullptr) ::munmap(data_, length_);
}

}  // namespace bq::platform
