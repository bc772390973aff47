/*
 * Wraps pread, read and lseek so that callers need not deal with short or interrupted reads: the
 * loops go on until the buffer is full, and a smaller count means the end was reached. read_at
 * leaves the file position alone, while read_up_to starts from it and moves it, so seek_to
 * prepares for read_up_to but has no effect on read_at.
 */
#include "platform/file_reads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/os_failure.h"

namespace bq::platform {

Sys<std::size_t> read_at(const File& file, std::uint64_t offset, std::span<unsigned char> buffer) {
#ifdef BQ_TEST_SEAMS
  if (seams::fires(seams::Call::Read)) return last_failure();
#endif
  std::size_t done = 0;
  while (done < buffer.size()) {
    // off_t is signed, so a larger offset would turn negative in the cast; places beyond its range
    // count as past the end.
    if (offset + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
    ssize_t n = ::pread(file.fd(), buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_failure();
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Sys<std::size_t> read_up_to(const File& file, std::span<unsigned char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::read(file.fd(), buffer.data() + done, buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_failure();
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Sys<void> seek_to(const File& file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return failure(EINVAL);
  if (::lseek(file.fd(), static_cast<off_t>(offset), SEEK_SET) < 0) return last_failure();
  return {};
}

void advise_sequential(const File& file) { (void)::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL); }

}  // namespace bq::platform
