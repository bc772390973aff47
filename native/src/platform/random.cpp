/*
 * Fills a buffer from getrandom, going on after a signal and after a short result, since one call
 * may return fewer bytes than asked for.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/os_failure.h"

namespace bq::platform {

void random_bytes(std::span<unsigned char> out) {
  while (!out.empty()) {
    ssize_t n = ::getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("random bytes unavailable: " + last_os_error_text());
    }
    out = out.subspan(static_cast<std::size_t>(n));
  }
}

}  // namespace bq::platform
