#include "platform/single_instance.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/errors.h"

namespace bq::platform {
namespace {

using Clock = std::chrono::steady_clock;

bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Reads or writes exactly `size` bytes before `deadline`.
bool transfer(int fd, char* buffer, std::size_t size, Clock::time_point deadline, bool writing) {
  std::size_t done = 0;
  while (done < size) {
    pollfd p{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    int ready = poll(&p, 1, remaining_ms(deadline));
    if (ready <= 0) return false;
    ssize_t n = writing ? send(fd, buffer + done, size - done, MSG_NOSIGNAL) : recv(fd, buffer + done, size - done, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void put_u32(char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t get_u32(const char* in) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return v;
}

constexpr std::uint32_t max_message = 64 * 1024 * 1024;

}  // namespace

std::filesystem::path channel_lock_path(const std::filesystem::path& folder, std::string_view product) {
  return folder / (std::string(product) + "-sim");
}

std::filesystem::path channel_socket_path(const std::filesystem::path& folder, std::string_view product) {
  return folder / (std::string(product) + "-siw");
}

std::expected<std::optional<InstanceChannel>, std::string> InstanceChannel::claim(const std::filesystem::path& folder,
                                                                                   std::string_view product) {
  int lock_fd = open(channel_lock_path(folder, product).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return std::unexpected(last_os_error_text());
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(lock_fd);
    if (error == EWOULDBLOCK) return std::optional<InstanceChannel>();
    return std::unexpected(os_error_text(error));
  }
  sockaddr_un address;
  auto socket_path = channel_socket_path(folder, product);
  if (!socket_address(socket_path, address)) {
    close(lock_fd);
    return std::unexpected("The single-instance socket path is too long.");
  }
  unlink(socket_path.c_str());  // left by a copy that ended without cleaning up
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    std::string error = last_os_error_text();
    if (fd >= 0) close(fd);
    close(lock_fd);
    return std::unexpected(error);
  }
  return std::optional<InstanceChannel>(InstanceChannel(lock_fd, fd));
}

InstanceChannel::InstanceChannel(InstanceChannel&& other) noexcept
    : lock_fd_(other.lock_fd_), listen_fd_(other.listen_fd_) {
  other.lock_fd_ = -1;
  other.listen_fd_ = -1;
}

InstanceChannel::~InstanceChannel() {
  if (listen_fd_ >= 0) close(listen_fd_);
  if (lock_fd_ >= 0) close(lock_fd_);
}

void InstanceChannel::serve_one(const std::function<void(const ChannelMessage&)>& handle,
                                std::chrono::milliseconds limit) {
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  ucred peer{};
  socklen_t length = sizeof peer;
  bool same_user = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
  auto deadline = Clock::now() + limit;
  char header[8];
  if (same_user && transfer(fd, header, sizeof header, deadline, false)) {
    ChannelMessage message{get_u32(header), {}};
    std::uint32_t size = get_u32(header + 4);
    if (size <= max_message) {
      message.data.resize(size);
      if (transfer(fd, message.data.data(), size, deadline, false)) {
        handle(message);
        char ack = 1;
        transfer(fd, &ack, 1, Clock::now() + std::chrono::milliseconds(500), true);
      }
    }
  }
  close(fd);
}

bool forward_to_running(const std::filesystem::path& folder, std::string_view product, const ChannelMessage& message,
                        const ForwardTiming& timing) {
  sockaddr_un address;
  if (!socket_address(channel_socket_path(folder, product), address)) return false;
  int fd = -1;
  for (int attempt = 0; attempt < timing.find_attempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(timing.find_interval);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    close(fd);
    fd = -1;
  }
  if (fd < 0) return false;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto deadline = Clock::now() + timing.deliver_limit;
  std::string packet(8, '\0');
  put_u32(packet.data(), message.kind);
  put_u32(packet.data() + 4, static_cast<std::uint32_t>(message.data.size()));
  packet += message.data;
  char ack = 0;
  bool delivered = transfer(fd, packet.data(), packet.size(), deadline, true) && transfer(fd, &ack, 1, deadline, false);
  close(fd);
  return delivered;
}

}  // namespace bq::platform
