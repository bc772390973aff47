// For the platform's own modules only: a failed system call as a SystemError.
#pragma once

#include <cerrno>
#include <expected>
#include <string>

#include "platform/errors.h"

namespace bq::platform {

// The kind of a failure by the system's error number.
ErrorKind error_kind(int error_number);
// The system's message, " (os error ", the number, ")".
std::string os_error_text(int error_number);
// The text for the calling thread's current errno.
std::string last_os_error_text();

// The failure the system's error number tells of.
inline std::unexpected<SystemError> failure(int error_number) { return std::unexpected(SystemError(error_number)); }
// The failure of the call that has just set errno.
inline std::unexpected<SystemError> last_failure() { return failure(errno); }

}  // namespace bq::platform
