// The single-instance channel served on its own thread, with real sockets.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bq::platform {
namespace {

using namespace std::chrono_literals;

// Both the claim and the forward take this name, and the socket path is derived from it and the
// folder.
constexpr std::string_view product = "com.brightquill.editor";
using Clock = std::chrono::steady_clock;

// Each test gets an empty folder named after the process id, so two runs at once do not meet on
// one socket. The folder is cleared before the test as well, since a run that died may have left
// one under the same id.
class ChannelFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("bq-serve-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    for (int fd : clients_) ::close(fd);
    std::filesystem::remove_all(folder_);
  }
  // A connection that sends `bytes` and then stays open without a word more.
  void connect_and_send(const std::string& bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = channel_socket_path(folder_, product).string();
    // The extra byte carries the terminating NUL, so the path has to be shorter than sun_path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    if (!bytes.empty()) {
      ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // The newest connection is at the back, where a test can send the rest of a message on it.
    clients_.push_back(fd);
  }
  std::filesystem::path folder_;
  std::vector<int> clients_;
};

// Collects what the channel delivers, from its thread.
struct Inbox {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<ChannelMessage> messages;

  void put(ChannelMessage message) {
    std::lock_guard hold(lock);
    messages.push_back(std::move(message));
    arrived.notify_all();
  }
  bool wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock hold(lock);
    // The predicate is checked under the lock before any waiting, so a message that came earlier
    // counts at once; false means the limit passed first.
    return arrived.wait_for(hold, limit, [&] { return messages.size() >= count; });
  }
};

TEST_F(ChannelFolder, IdleAndStalledSendersDoNotHoldUpTheNextLaunch) {
  auto claimed = InstanceChannel::claim(folder_, product);
  ASSERT_TRUE(claimed && claimed->has_value());
  Inbox inbox;
  ASSERT_TRUE((*claimed)->serve([&](ChannelMessage m) { inbox.put(std::move(m)); }));

  for (int i = 0; i < 10; ++i) connect_and_send("");
  // Headers that announce 64 MiB and 4 GiB, then nothing: nothing is set aside
  // for them, and the second is refused at once.
  connect_and_send(std::string("\x07\x06\0\0\0\0\0\x04", 8));
  // Kind and length take four bytes each, low byte first: 07 06 is 6 * 256 + 7 = 1543. The
  // explicit 8 keeps the zero bytes, at which the literal alone would end.
  connect_and_send(std::string("\x07\x06\0\0\xff\xff\xff\xff", 8));
  // Announces five bytes and sends two, so this message stays unfinished.
  connect_and_send(std::string("\x07\x06\0\0\x05\0\0\0ab", 10));

  auto started = Clock::now();
  auto sent = forward_to_running(folder_, product, {1543, "whole"});
  auto took = Clock::now() - started;
  ASSERT_TRUE(sent) << sent.error();
  // Thirteen connections are open by now, and the new message must not wait for them.
  EXPECT_LT(took, 500ms);
  ASSERT_TRUE(inbox.wait_for(1, 1000ms));
  {
    std::lock_guard hold(inbox.lock);
    ASSERT_EQ(inbox.messages.size(), 1u) << "a partial message is never delivered";
    EXPECT_EQ(inbox.messages[0].kind, 1543u);
    EXPECT_EQ(inbox.messages[0].data, "whole");
  }
  claimed->reset();  // stops the thread with connections still open
}

TEST_F(ChannelFolder, ASlowSenderGetsItsOwnDeadline) {
  auto claimed = InstanceChannel::claim(folder_, product);
  ASSERT_TRUE(claimed && claimed->has_value());
  Inbox inbox;
  ASSERT_TRUE((*claimed)->serve([&](ChannelMessage m) { inbox.put(std::move(m)); }, 300ms));
  connect_and_send(std::string("\x01\0\0\0\x03\0\0\0a", 9));
  // One of three bytes has been sent; the other two follow after this pause.
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(::send(clients_.back(), "bc", 2, MSG_NOSIGNAL), 2);  // still inside its 300 ms
  ASSERT_TRUE(inbox.wait_for(1, 1000ms));
  char ack = 0;
  // The channel answers a whole message with one byte.
  EXPECT_EQ(::recv(clients_.back(), &ack, 1, 0), 1);

  connect_and_send(std::string("\x01\0\0\0\x03\0\0\0a", 9));
  // Twice the limit, so the deadline has passed with room to spare.
  std::this_thread::sleep_for(600ms);
  ::send(clients_.back(), "bc", 2, MSG_NOSIGNAL);  // too late: the channel closed it
  // Here running into the time limit is the wanted result: no second message comes.
  EXPECT_FALSE(inbox.wait_for(2, 300ms));
  std::lock_guard hold(inbox.lock);
  EXPECT_EQ(inbox.messages[0].data, "abc");
}

TEST_F(ChannelFolder, AFailedForwardTellsWhy) {
  // Nobody has claimed the folder yet, so there is no socket to find and the attempts run out.
  EXPECT_EQ(forward_to_running(folder_, product, {1543, "x"}, {.find_attempts = 2}).error(),
            "No such file or directory (os error 2)");
  auto claimed = InstanceChannel::claim(folder_, product);
  ASSERT_TRUE(claimed && claimed->has_value());  // takes connections, never answers
  // The connection is made, but serve was not called, so the wait for an answer ends after 200 ms.
  EXPECT_EQ(forward_to_running(folder_, product, {1543, "x"}, {.deliver_limit = 200ms}).error(),
            "Connection timed out (os error 110)");
}

}  // namespace
}  // namespace bq::platform
