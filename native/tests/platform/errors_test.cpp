/*
 * Checks the translation between system error numbers, ErrorKind values and message texts, in both
 * directions. The first test goes from number to kind, where several numbers may share one. The
 * second builds a SystemError from a kind alone and expects the number and text chosen for it.
 */
#include "platform/errors.h"
#include "platform/os_failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace bq::platform {
namespace {

TEST(Errors, KindsAndTexts) {
  struct Case {
    int number;
    ErrorKind kind;
  };
  // EACCES and EPERM fall together, as do ENOTSUP and ENOSYS. EBUSY and 0 have no kind of their
  // own and end up as Other.
  const Case cases[] = {
      {ENOENT, ErrorKind::NotFound},
      {ELOOP, ErrorKind::IsLink},
      {EISDIR, ErrorKind::IsFolder},
      {EEXIST, ErrorKind::Exists},
      {EACCES, ErrorKind::AccessDenied},
      {EPERM, ErrorKind::AccessDenied},
      {ENOTSUP, ErrorKind::Unsupported},
      {ENOSYS, ErrorKind::Unsupported},
      {EFBIG, ErrorKind::TooLarge},
      {ENOTDIR, ErrorKind::NotFolder},
      {ECANCELED, ErrorKind::Canceled},
      {EBUSY, ErrorKind::Other},
      {0, ErrorKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(error_kind(c.number), c.kind) << c.number;
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

// A failure found without a system call reads like the system's own.
TEST(Errors, SystemErrorOfAKind) {
  struct Case {
    ErrorKind kind;
    const char* text;
  };
  // Each kind here maps back to one number: AccessDenied gives 13 (EACCES), not EPERM, and
  // Unsupported gives 95 (ENOTSUP), not ENOSYS. Other is left out. The numbers are those of Linux.
  const Case cases[] = {
      {ErrorKind::NotFound, "No such file or directory (os error 2)"},
      {ErrorKind::IsLink, "Too many levels of symbolic links (os error 40)"},
      {ErrorKind::IsFolder, "Is a directory (os error 21)"},
      {ErrorKind::Exists, "File exists (os error 17)"},
      {ErrorKind::AccessDenied, "Permission denied (os error 13)"},
      {ErrorKind::Unsupported, "Operation not supported (os error 95)"},
      {ErrorKind::TooLarge, "File too large (os error 27)"},
      {ErrorKind::NotFolder, "Not a directory (os error 20)"},
      {ErrorKind::Canceled, "Operation canceled (os error 125)"},
  };
  for (const auto& c : cases) {
    SystemError error = SystemError::of(c.kind);
    EXPECT_EQ(error.kind(), c.kind) << c.text;
    EXPECT_EQ(error.text(), c.text);
  }
  SystemError from_call(EACCES);
  EXPECT_EQ(from_call.kind(), ErrorKind::AccessDenied);
  EXPECT_EQ(from_call.text(), os_error_text(EACCES));
}

}  // namespace
}  // namespace bq::platform
