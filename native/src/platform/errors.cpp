#include "platform/errors.h"

#include <cerrno>
#include <cstring>

namespace bq::platform {

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not use the buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace bq::platform
