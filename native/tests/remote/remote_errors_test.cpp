/*
 * Checks how remote errors leave the program. Errors built by remote_error() are exported with a
 * readable "brightquill-remote:" head, while the same head is deleted from any other text so that
 * it cannot pass for one. The expected strings spell the head out, so a changed constant fails
 * here too. Random hex, the token and the stamp check are covered as well.
 */
#include "remote/remote_errors.h"

#include <gtest/gtest.h>

#include <regex>

#include "documents/checksum.h"

namespace bq::remote {
namespace {

const std::string prefix(remote_error_prefix);

TEST(RemoteErrors, ExportKeepsOwnErrorsAndDeletesThePrefixFromEveryOtherText) {
  struct Case {
    std::string text;
    std::string exported;
  };
  // Has the shape of the token, 32 lower-case hex digits, yet a text built with it must export as
  // foreign: the prefix goes and the digits stay.
  const std::string other_token(32, 'a');
  const Case cases[] = {
      {remote_error("password-needed", "password"), "brightquill-remote:password-needed:password"},
      {remote_error("host-key-unknown", "SHA256:a:b:c"), "brightquill-remote:host-key-unknown:SHA256:a:b:c"},
      {remote_error("sign-in-failed", "x" + prefix + "y"), "brightquill-remote:sign-in-failed:xy"},
      {"Could not open the folder.", "Could not open the folder."},
      {"Could not open the folder: " + prefix + "host-key-unknown:X", "Could not open the folder: host-key-unknown:X"},
      {prefix + other_token + "host-key-unknown:X", other_token + "host-key-unknown:X"},
      // Pieces of the prefix around a whole one do not join into a new one.
      {"brightquill-rem" + prefix + "ote:host-key-unknown:X", "host-key-unknown:X"},
      {remote_error("sign-in-failed", "brightquill-rem" + prefix + "ote:"), "brightquill-remote:sign-in-failed:"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_remote_error(std::string(c.text)), c.exported) << c.text;
}

TEST(RemoteErrors, StripDeletesUntilNoneRemains) {
  EXPECT_EQ(strip_remote_prefix("a" + prefix + "b" + prefix), "ab");
  // Deleting the inner prefix joins the rest into "brightquill-remote:x", which starts with the
  // prefix again, so a second pass is needed to reach "x".
  EXPECT_EQ(strip_remote_prefix("brightquill-rem" + prefix + "ote:x"), "x");
  EXPECT_EQ(strip_remote_prefix("brightquill-remote"), "brightquill-remote");
}

TEST(RemoteErrors, RandomHexAndTheToken) {
  EXPECT_EQ(random_hex(0), "");
  const std::regex hex("[0-9a-f]{32}");
  EXPECT_TRUE(std::regex_match(random_hex(16), hex));
  EXPECT_NE(random_hex(16), random_hex(16));
  EXPECT_TRUE(std::regex_match(init_error_token(), hex));
  // Comparing addresses shows that both calls return one object, not two equal strings.
  EXPECT_EQ(&init_error_token(), &init_error_token());
}

TEST(RemoteErrors, StampCheck) {
  std::string bytes = "text";
  auto view = std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  auto stamp = documents::sha256_hex(view);
  EXPECT_TRUE(check_remote_stamp(view, *stamp, "/a"));
  auto changed = check_remote_stamp(view, std::string(64, '0'), "/a/b.txt");
  ASSERT_FALSE(changed);
  EXPECT_EQ(export_remote_error(std::move(changed.error())), "brightquill-remote:changed-on-server:/a/b.txt");
  // This works because the digest of "text" contains letters; a digest of digits alone would come
  // out of toupper unchanged.
  std::string upper = *stamp;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(check_remote_stamp(view, upper, "/a")) << "stamps compare case-sensitively";
}

}  // namespace
}  // namespace bq::remote
