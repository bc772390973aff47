/*
 * Checks how a second start of the program hands its working folder and arguments to the copy
 * already running. encode_forwarding packs them into one string, the instance channel carries it
 * with a kind number, and decode_forwarding uses that number to pick the format. The channel tests
 * run both sides in one process, in folders named after the process id so that parallel runs stay
 * apart. Version display is checked at the end.
 */
#include "app/forwarding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <poll.h>

#include "app/config.h"
#include "platform/single_instance.h"

namespace bq::app {
namespace {

TEST(Forwarding, EncodesTheFolderThenNulAndEachArgument) {
  std::string data = encode_forwarding("/home/u", {"/usr/bin/brightquill", "a.txt", "--copy-taskbar-selection"});
  // The explicit length is needed because the literal contains NULs: 7 + 1 + 20 + 1 + 5 + 1 + 24 =
  // 59, with no NUL at the end.
  EXPECT_EQ(data, std::string("/home/u\0/usr/bin/brightquill\0a.txt\0--copy-taskbar-selection", 59));
  auto back = decode_forwarding(forward_kind, data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->working_folder, "/home/u");
  EXPECT_EQ(back->arguments, (std::vector<std::string>{"/usr/bin/brightquill", "a.txt", "--copy-taskbar-selection"}));
}

TEST(Forwarding, ReadsTheOlderFormAndIgnoresOtherKinds) {
  // The older form separates with bars and ends at the first NUL, so the text after it is dropped.
  auto legacy = decode_forwarding(legacy_forward_kind, std::string("/w|/bin/bq|x.txt\0ignored|y", 26));
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->working_folder, "/w");
  EXPECT_EQ(legacy->arguments, (std::vector<std::string>{"/bin/bq", "x.txt"}));
  EXPECT_FALSE(decode_forwarding(7, "x"));
  auto empty = decode_forwarding(forward_kind, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->working_folder, "");
  EXPECT_TRUE(empty->arguments.empty());
}

TEST(Forwarding, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(lossy_utf8("a\xff"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(lossy_utf8("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(lossy_utf8("\xE2\x82"), "\xEF\xBF\xBD");
  EXPECT_EQ(lossy_utf8("\xE2\x82x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(lossy_utf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
  // Each byte is replaced on its own, because 0xA0 cannot follow 0xED; the cut-off sequence above
  // is a valid beginning and gives just one replacement.
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a lone surrogate
}

TEST(InstanceChannel, SecondClaimForwardsToTheFirst) {
  auto folder = std::filesystem::temp_directory_path() / ("bq-channel-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  auto first = platform::InstanceChannel::claim(folder, identifier);
  ASSERT_TRUE(first && first->has_value());
  auto second = platform::InstanceChannel::claim(folder, identifier);
  ASSERT_TRUE(second);
  // An empty result without an error means that another copy holds the channel.
  EXPECT_FALSE(second->has_value());

  std::string message = encode_forwarding("/w", {"/bin/bq", "f.txt"});
  std::optional<Forwarded> received;
  std::thread server([&] {
    pollfd p{(*first)->listen_fd(), POLLIN, 0};
    // The time limit makes a lost message fail the test instead of blocking join() for ever.
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    (*first)->serve_one([&](const platform::ChannelMessage& m) { received = decode_forwarding(m.kind, m.data); });
  });
  EXPECT_TRUE(platform::forward_to_running(folder, identifier, {forward_kind, message}));
  server.join();
  ASSERT_TRUE(received);
  EXPECT_EQ(received->arguments, (std::vector<std::string>{"/bin/bq", "f.txt"}));

  first->reset();
  auto after = platform::InstanceChannel::claim(folder, identifier);  // the first copy ended: a new one takes over
  ASSERT_TRUE(after && after->has_value());
  after->reset();
  std::filesystem::remove_all(folder);
}

TEST(InstanceChannel, NobodyListeningGivesUpAfterItsAttempts) {
  auto folder = std::filesystem::temp_directory_path() / ("bq-nobody-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::forward_to_running(folder, identifier, {forward_kind, "x"}, {.find_attempts = 4}));
  auto took = std::chrono::steady_clock::now() - started;
  // The lower bound shows that it waits between attempts and does not give up at once.
  EXPECT_GE(took, std::chrono::milliseconds(75));
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  std::filesystem::remove_all(folder);
}

TEST(Config, DisplayVersion) {
  EXPECT_EQ(display_version("2026.12.16+1"), "2026.12.16 (build 1)");
  // Month and day are padded to two digits, and the number after the plus sign becomes the build.
  EXPECT_EQ(display_version("2027.1.5+3"), "2027.01.05 (build 3)");
  EXPECT_EQ(display_version("2027.1.5"), "2027.01.05");
}

}  // namespace
}  // namespace bq::app
