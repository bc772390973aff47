#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace bq::platform {
namespace {

TEST(Errors, KindsAndTexts) {
  struct Case {
    int number;
    ErrorKind kind;
  };
  const Case cases[] = {
      {ENOENT, ErrorKind::NotFound},
      {ELOOP, ErrorKind::IsLink},
      {EISDIR, ErrorKind::IsFolder},
      {EEXIST, ErrorKind::Exists},
      {EACCES, ErrorKind::AccessDenied},
      {EPERM, ErrorKind::AccessDenied},
      {ENOTSUP, ErrorKind::Unsupported},
      {ENOSYS, ErrorKind::Unsupported},
      {ENOTDIR, ErrorKind::Other},
      {EBUSY, ErrorKind::Other},
      {0, ErrorKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(error_kind(c.number), c.kind) << c.number;
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace bq::platform
