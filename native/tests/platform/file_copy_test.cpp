/*
 * Copies four ranges of a ten-byte file through one RangeCopier and checks the counts and the
 * combined result.
 */
#include "platform/file_copy.h"

#include <gtest/gtest.h>

#include <string>

#include "documents/file_test_support.h"

namespace bq::platform {
namespace {

TEST(FileCopy, RangeCopierAppendsAtThePositionAndStopsAtTheSourceEnd) {
  testing::TempFolder folder;
  testing::write_file(folder / "from", "0123456789");
  auto from = open_for_reading(folder / "from");
  auto to = create_exclusive(folder / "to", 0600);
  ASSERT_TRUE(from && to);
  RangeCopier copier;
  struct Case {
    std::uint64_t offset, count, copied;
  };
  // These append "234", "0", "89" and nothing: at offset 8 just two of the 100 bytes exist, and
  // offset 10 is the end.
  for (Case c : {Case{2, 3, 3}, Case{0, 1, 1}, Case{8, 100, 2}, Case{10, 5, 0}}) {
    auto copied = copier.copy(*from, c.offset, *to, c.count);
    ASSERT_TRUE(copied) << copied.error().text();
    EXPECT_EQ(*copied, c.copied) << c.offset << "+" << c.count;
  }
  to->close();
  EXPECT_EQ(testing::read_file(folder / "to"), "234089");
}

}  // namespace
}  // namespace bq::platform
