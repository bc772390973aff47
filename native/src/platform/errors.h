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
  TooLarge,      // more than the file or the call can hold
  NotFolder,     // a path goes through something that is not a folder
  Canceled,      // the caller asked the call to stop
  Other,
};

// How a platform call failed: its kind, and the system's text. Made inside
// platform from the system's error number; callers outside platform branch on
// kind() and show text().
class SystemError {
 public:
  explicit SystemError(int number) : number_(number) {}
  // The system's own error of this kind, for a failure found without a call.
  static SystemError of(ErrorKind kind);

  ErrorKind kind() const;
  std::string text() const;
  // The system's own number, for the platform's modules and their tests.
  int number() const { return number_; }
  bool operator==(const SystemError&) const = default;

 private:
  int number_ = 0;
};

inline ErrorKind error_kind(const SystemError& error) { return error.kind(); }
inline std::string os_error_text(const SystemError& error) { return error.text(); }

}  // namespace bq::platform
