#include "platform/directory.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "../documents/file_test_support.h"

namespace bq::platform {
namespace {

TEST(ListDirectory, AStopAnswersCanceledPartWayThroughAHugeFolder) {
  testing::TempFolder dir;
  for (int i = 0; i < 3000; ++i) testing::write_file(dir / ("f" + std::to_string(i)), "");
  int asked = 0;
  auto stopped = list_directory(dir.path(), false, [&] { return ++asked == 2; });
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), ECANCELED);
  EXPECT_EQ(asked, 2);
  auto whole = list_directory(dir.path(), false, [] { return false; });
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->entries.size(), 3000u + 5u);  // and the five XDG folders of the fixture
}

}  // namespace
}  // namespace bq::platform
