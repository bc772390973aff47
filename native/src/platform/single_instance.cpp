/*
 * Lets one process per folder and product hold a file lock and listen on a Unix socket, while
 * later ones send it a message and end. A claim takes the lock first and only then replaces the
 * socket. Messages travel as frames of an eight-byte header and the data, and the receiver answers
 * a whole frame with one byte. The holder either takes connections one at a time or runs a server
 * thread that owns its connection table alone, so the table needs no lock.
 */
#include "platform/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/os_failure.h"

namespace bq::platform {
namespace {

using Clock = std::chrono::steady_clock;

bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The path must fit with its closing NUL: with the 108 bytes Linux gives sun_path, 107
  // characters pass and 108 are refused.
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A passed deadline becomes 0, because poll takes a negative timeout as no limit.
  return left < 0 ? 0 : static_cast<int>(left);
}

// Reads or writes exactly `size` bytes before `deadline`; 0 or the errno value
// (ETIMEDOUT when the deadline passed, ECONNRESET when the other side ended).
int transfer(int fd, char* buffer, std::size_t size, Clock::time_point deadline, bool writing) {
  std::size_t done = 0;
  while (done < size) {
    pollfd p{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    int ready = poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    ssize_t n = writing ? send(fd, buffer + done, size - done, MSG_NOSIGNAL) : recv(fd, buffer + done, size - done, 0);
    // Readiness can be gone by the time of the call, so EAGAIN leads back to poll and the deadline
    // still holds.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return errno;
    if (n == 0) return ECONNRESET;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Lowest byte first, whatever the machine's byte order: 258 is written as 2, 1, 0, 0.
void put_u32(char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t get_u32(const char* in) {
  std::uint32_t v = 0;
  // Without the cast through unsigned char, a byte of 0x80 or more could be sign-extended and set
  // all the higher bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return v;
}

constexpr std::size_t header_size = 8;
// A header announcing more than 64 MiB ends the connection before any of its data is read.
constexpr std::uint32_t max_message = 64 * 1024 * 1024;
constexpr std::size_t read_chunk = 64 * 1024;
constexpr std::size_t max_connections = 64;

// A waiting connection from this user, non-blocking; -1 when there is none.
// Connections of other users are closed.
int accept_from_this_user(int listen_fd) {
  for (;;) {
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return -1;
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's user id, so the sender cannot choose it. A refused connection
    // is closed and the loop tries the next one waiting.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid()) return fd;
    close(fd);
  }
}

// What one sender has sent so far: grows with what arrives, never beyond the
// message its header announces.
class Incoming {
 public:
  enum class State { more, whole, broken };

  // Reads what is waiting on the non-blocking `fd`.
  State read_from(int fd) {
    for (;;) {
      // The goal is worked out anew on each pass. For 5 bytes of data it is 8 until the header is
      // complete, then 13; an empty message is whole at 8.
      auto frame = channel_frame_size(bytes_);
      if (!frame) return State::broken;
      std::size_t want = *frame;
      if (bytes_.size() >= want) return State::whole;
      std::size_t had = bytes_.size();
      // Growing by at most 64 KiB a pass keeps a header that announces a large message from
      // reserving that memory up front. Stopping at the goal also leaves later bytes unread.
      std::size_t chunk = std::min(want - had, read_chunk);
      bytes_.resize(had + chunk);
      ssize_t n = recv(fd, bytes_.data() + had, chunk, 0);
      // Drops the part recv did not fill; an error counts as no bytes, so what arrived earlier
      // stays intact.
      bytes_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return State::more;
      // An end of stream here came before the frame was whole.
      if (n <= 0) return State::broken;
    }
  }

  // Call it only after read_from returned whole, since the header is decoded without a length
  // check.
  ChannelMessage take() { return channel_frame_message(bytes_); }

 private:
  std::string bytes_;
};

}  // namespace

std::string channel_frame(const ChannelMessage& message) {
  std::string frame(header_size, '\0');
  put_u32(frame.data(), message.kind);
  put_u32(frame.data() + 4, static_cast<std::uint32_t>(message.data.size()));
  return frame += message.data;
}

std::optional<std::size_t> channel_frame_size(std::string_view received) {
  // With an incomplete header the answer is the header's own size, the next amount to wait for.
  if (received.size() < header_size) return header_size;
  std::uint32_t size = get_u32(received.data() + 4);
  if (size > max_message) return std::nullopt;
  return header_size + size;
}

ChannelMessage channel_frame_message(std::string_view frame) {
  return {get_u32(frame.data()), std::string(frame.substr(header_size))};
}

// One thread that reads every connection without blocking, each against its
// own deadline, and hands on whole messages only.
class InstanceChannel::Server {
 public:
  Server(int listen_fd, std::function<void(ChannelMessage)> deliver, std::chrono::milliseconds limit)
      : listen_fd_(listen_fd), deliver_(std::move(deliver)), limit_(limit) {}

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The thread is woken and joined before anything is closed, because it uses the pipe and the
  // connections without a lock.
  ~Server() {
    if (thread_.joinable()) {
      char stop = 1;
      while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
      }
      thread_.join();
    }
    for (int fd : wake_) {
      if (fd >= 0) close(fd);
    }
    for (auto& connection : connections_) close(connection.fd);
  }

  bool start() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // The thread was never started, so the destructor skips the join and only closes the pipe.
      return false;
    }
    return true;
  }

 private:
  struct Connection {
    int fd;
    Clock::time_point deadline;
    Incoming incoming;
  };

  // The poll list has a fixed layout: the wake pipe at 0, the listening socket at 1 and connection
  // i at 2 + i. It is rebuilt on each pass because the table changes.
  void run() {
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      fds.push_back({wake_[0], POLLIN, 0});
      // A full table leaves further senders waiting in the listen queue.
      fds.push_back({connections_.size() < max_connections ? listen_fd_ : -1, POLLIN, 0});
      // Without connections poll waits with no limit. Otherwise the nearest deadline counts: 300
      // ms and 120 ms left give 120.
      int timeout = -1;
      for (const auto& connection : connections_) {
        fds.push_back({connection.fd, POLLIN, 0});
        int left = remaining_ms(connection.deadline);
        if (timeout < 0 || left < timeout) timeout = left;
      }
      int ready = poll(fds.data(), fds.size(), timeout);
      if (ready < 0 && errno != EINTR) return;
      if (ready > 0 && fds[0].revents != 0) return;

      auto now = Clock::now();
      // Survivors move to a new table, so the indexes still match the poll list during the loop.
      std::vector<Connection> open;
      for (std::size_t i = 0; i < connections_.size(); ++i) {
        Connection& connection = connections_[i];
        bool finished = now >= connection.deadline;
        // The revents are looked at only when poll reported something; after a timeout or a signal
        // only the deadlines are checked.
        if (ready > 0 && fds[2 + i].revents != 0) {
          auto state = connection.incoming.read_from(connection.fd);
          // A message that becomes whole on this pass is still answered, even if its deadline has
          // just passed.
          if (state == Incoming::State::whole) answer(connection);
          finished = finished || state != Incoming::State::more;
        }
        if (finished) {
          close(connection.fd);
        } else {
          open.push_back(std::move(connection));
        }
      }
      connections_ = std::move(open);
      // New connections are added after the loop, since they have no entry in this pass's poll
      // list.
      if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
        while (connections_.size() < max_connections) {
          int fd = accept_from_this_user(listen_fd_);
          if (fd < 0) break;
          connections_.push_back({fd, Clock::now() + limit_, {}});
        }
      }
    }
  }

  // The sender learns that its message arrived; a sender that gave up already
  // is told nothing, and its message is dropped.
  void answer(Connection& connection) {
    char ack = 1;
    // Delivery runs on the server's thread, so other connections wait until the callback returns.
    if (send(connection.fd, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) deliver_(connection.incoming.take());
  }

  int listen_fd_;
  int wake_[2] = {-1, -1};
  std::function<void(ChannelMessage)> deliver_;
  std::chrono::milliseconds limit_;
  std::vector<Connection> connections_;
  std::thread thread_;
};

// The lock file stays in place between runs, while the socket file is removed and made anew by
// each successful claim.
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
  // The kernel drops this lock once the holder's descriptor is gone, even after a crash, so a
  // leftover file does not block a later start.
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(lock_fd);
    // Another process holds the lock, which is an expected outcome: the caller gets an empty
    // optional, not an error.
    if (error == EWOULDBLOCK) return std::optional<InstanceChannel>();
    return std::unexpected(os_error_text(error));
  }
  sockaddr_un address;
  auto socket_path = channel_socket_path(folder, product);
  if (!socket_address(socket_path, address)) {
    close(lock_fd);
    return std::unexpected("The single-instance socket path is too long.");
  }
  // Safe to remove only with the lock held, as no running holder can then be listening here; bind
  // would fail on an existing path.
  unlink(socket_path.c_str());  // left by a copy that ended without cleaning up
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    // The text is taken before the closes, which could change errno.
    std::string error = last_os_error_text();
    if (fd >= 0) close(fd);
    close(lock_fd);
    return std::unexpected(error);
  }
  return std::optional<InstanceChannel>(InstanceChannel(lock_fd, fd));
}

InstanceChannel::InstanceChannel(int lock_fd, int listen_fd) : lock_fd_(lock_fd), listen_fd_(listen_fd) {}

InstanceChannel::InstanceChannel(InstanceChannel&& other) noexcept
    : lock_fd_(other.lock_fd_), listen_fd_(other.listen_fd_), server_(std::move(other.server_)) {
  // The descriptors now belong to the new object; -1 keeps the old one's destructor from closing
  // them.
  other.lock_fd_ = -1;
  other.listen_fd_ = -1;
}

InstanceChannel::~InstanceChannel() {
  // The server's thread polls the listening socket, so it must end first. The lock goes last, so
  // the next claimant starts after this socket is closed.
  server_.reset();
  if (listen_fd_ >= 0) close(listen_fd_);
  if (lock_fd_ >= 0) close(lock_fd_);
}

void InstanceChannel::serve_one(const std::function<void(const ChannelMessage&)>& handle,
                                std::chrono::milliseconds limit) {
  // The listening socket is non-blocking, so this returns at once when nobody is waiting.
  int fd = accept_from_this_user(listen_fd_);
  if (fd < 0) return;
  auto deadline = Clock::now() + limit;
  Incoming incoming;
  auto state = Incoming::State::more;
  while (state == Incoming::State::more) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, remaining_ms(deadline)) <= 0) break;
    state = incoming.read_from(fd);
  }
  if (state == Incoming::State::whole) {
    // Here the handler runs before the answer, unlike in the server, so its running time counts
    // against the sender's deadline. The answer gets 500 ms of its own.
    handle(incoming.take());
    char ack = 1;
    transfer(fd, &ack, 1, Clock::now() + std::chrono::milliseconds(500), true);
  }
  close(fd);
}

bool InstanceChannel::serve(std::function<void(ChannelMessage)> deliver, std::chrono::milliseconds limit) {
  // The old server goes first, so two threads never accept from the same socket. If the new one
  // fails to start, no server is left.
  server_.reset();
  auto server = std::make_unique<Server>(listen_fd_, std::move(deliver), limit);
  if (!server->start()) return false;
  server_ = std::move(server);
  return true;
}

std::expected<void, std::string> forward_to_running(const std::filesystem::path& folder, std::string_view product,
                                                    const ChannelMessage& message, const ForwardTiming& timing) {
  sockaddr_un address;
  if (!socket_address(channel_socket_path(folder, product), address))
    return std::unexpected("The single-instance socket path is too long.");
  int fd = -1;
  // Reported when no attempt is made at all; otherwise the last connect error replaces it.
  int error = ENOENT;
  for (int attempt = 0; attempt < timing.find_attempts; ++attempt) {
    // The holder takes the lock before it listens, so a sender may come too early and has to try
    // again.
    if (attempt > 0) std::this_thread::sleep_for(timing.find_interval);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(last_os_error_text());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    error = errno;
    close(fd);
    fd = -1;
  }
  if (fd < 0) return std::unexpected(os_error_text(error));
  // Connecting was done in blocking mode; from here a blocking send or recv could outlast the
  // deadline that transfer keeps.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto deadline = Clock::now() + timing.deliver_limit;
  std::string packet = channel_frame(message);
  char ack = 0;
  error = transfer(fd, packet.data(), packet.size(), deadline, true);
  // Sending alone does not prove receipt, so success needs the answering byte, within the same
  // deadline as the send.
  if (error == 0) error = transfer(fd, &ack, 1, deadline, false);
  close(fd);
  if (error != 0) return std::unexpected(os_error_text(error));
  return {};
}

}  // namespace bq::platform
