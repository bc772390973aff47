// One running copy per user: a lock held for the life of the first copy and a
// Unix socket that later launches send their message to.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bq::platform {

struct ChannelMessage {
  std::uint32_t kind;
  std::string data;
};

class InstanceChannel {
 public:
  // Claims the channel of `product` in `folder`. Answers nullopt when another copy holds it.
  static std::expected<std::optional<InstanceChannel>, std::string> claim(const std::filesystem::path& folder,
                                                                          std::string_view product);

  InstanceChannel(InstanceChannel&& other) noexcept;
  InstanceChannel& operator=(InstanceChannel&&) = delete;
  ~InstanceChannel();

  // The listening socket, non-blocking; poll it for reading.
  int listen_fd() const { return listen_fd_; }

  // Takes one waiting connection: checks that the sender is this user, reads its
  // message, answers it once `handle` returns. Never blocks for more than `limit`.
  void serve_one(const std::function<void(const ChannelMessage&)>& handle,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

  // Serves every connection on a thread of its own until the channel is
  // dropped. Each sender of this user has `limit` to send its whole message;
  // `deliver` gets each one on that thread once the sender was answered.
  // False when the thread could not be started.
  bool serve(std::function<void(ChannelMessage)> deliver,
             std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

 private:
  class Server;
  InstanceChannel(int lock_fd, int listen_fd);
  int lock_fd_;
  int listen_fd_;
  std::unique_ptr<Server> server_;
};

// The frame a message travels in: its kind and its data's size (32-bit
// little-endian each), then the data.
std::string channel_frame(const ChannelMessage& message);
// How many bytes in all the frame that `received` begins takes (the header
// alone while fewer than its 8 bytes arrived), or none when its header
// announces more than a message may hold (64 MiB).
std::optional<std::size_t> channel_frame_size(std::string_view received);
// The message of a whole frame (`frame` as long as channel_frame_size says).
ChannelMessage channel_frame_message(std::string_view frame);

struct ForwardTiming {
  int find_attempts = 40;
  std::chrono::milliseconds find_interval{25};
  std::chrono::milliseconds deliver_limit{10000};
};

// Sends `message` to the copy of `product` running in `folder`. Fails with the
// reason when it could not be found or did not take the message in time.
std::expected<void, std::string> forward_to_running(const std::filesystem::path& folder, std::string_view product,
                                                    const ChannelMessage& message, const ForwardTiming& timing = {});

// File names in the channel folder: the product identifier and "-sim" or "-siw".
std::filesystem::path channel_lock_path(const std::filesystem::path& folder, std::string_view product);
std::filesystem::path channel_socket_path(const std::filesystem::path& folder, std::string_view product);

}  // namespace bq::platform
