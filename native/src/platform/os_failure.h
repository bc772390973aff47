// For the platform's own modules only: a failed system call as a SystemError.
#pragma once

#include <cerrno>
#include <expected>

#include "platform/errors.h"

namespace bq::platform {

// The failure the system's error number tells of.
inline std::unexpected<SystemError> failure(int error_number) { return std::unexpected(SystemError(error_number)); }
// The failure of the call that has just set errno.
inline std::unexpected<SystemError> last_failure() { return failure(errno); }

}  // namespace bq::platform
