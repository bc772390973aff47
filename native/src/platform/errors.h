// System errors as callers outside platform see them: a small kind another
// operating system can give too, and the text, the system's message,
// " (os error ", the number, ")".
#pragma once

#include <string>

namespace bq::platform {

enum class ErrorKind {
  NotFound,      // nothing at the path
  IsLink,        // a symbolic link where links are not followed
  IsFolder,      // a folder where a file is needed
  Exists,        // something is already at the path
  AccessDenied,  // not permitted
  Unsupported,   // the file system or system cannot do it
  Other,
};

// The kind of a failure that Sys<T> reports by its error number.
ErrorKind error_kind(int error_number);

std::string os_error_text(int error_number);
// The text for the calling thread's current errno.
std::string last_os_error_text();

}  // namespace bq::platform
