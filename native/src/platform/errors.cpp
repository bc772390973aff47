/*
 * Translates between errno numbers and the small ErrorKind set in both directions, and builds the
 * text for a number. Several numbers can share a kind, so the way there and back may change the
 * number: EPERM becomes AccessDenied, which becomes EACCES. SystemError therefore stores the
 * number and derives kind and text from it when asked.
 */
#include "platform/errors.h"

#include <cerrno>
#include <cstring>

#include "platform/os_failure.h"

namespace bq::platform {

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not use the buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  // ENOENT in an English locale gives "No such file or directory (os error 2)".
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

ErrorKind error_kind(int error_number) {
  switch (error_number) {
    case ENOENT: return ErrorKind::NotFound;
    case ELOOP: return ErrorKind::IsLink;
    case EISDIR: return ErrorKind::IsFolder;
    case EEXIST: return ErrorKind::Exists;
    case EACCES:
    case EPERM: return ErrorKind::AccessDenied;
    case EOPNOTSUPP:
    case ENOSYS: return ErrorKind::Unsupported;
    case EFBIG: return ErrorKind::TooLarge;
    case ENOTDIR: return ErrorKind::NotFolder;
    case ECANCELED: return ErrorKind::Canceled;
    default: return ErrorKind::Other;
  }
}

std::string last_os_error_text() { return os_error_text(errno); }

namespace {

int number_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return ENOENT;
    case ErrorKind::IsLink: return ELOOP;
    case ErrorKind::IsFolder: return EISDIR;
    case ErrorKind::Exists: return EEXIST;
    case ErrorKind::AccessDenied: return EACCES;
    case ErrorKind::Unsupported: return EOPNOTSUPP;
    case ErrorKind::TooLarge: return EFBIG;
    case ErrorKind::NotFolder: return ENOTDIR;
    case ErrorKind::Canceled: return ECANCELED;
    case ErrorKind::Other: break;
  }
  // Other has no number of its own. error_kind sends EIO back to Other, so a kind survives the
  // round trip.
  return EIO;
}

}  // namespace

ErrorKind SystemError::kind() const { return error_kind(number_); }
std::string SystemError::text() const { return os_error_text(number_); }

SystemError SystemError::of(ErrorKind kind) { return SystemError(number_of(kind)); }

}  // namespace bq::platform
