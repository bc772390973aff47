/*
 * Makes TCP connections and moves bytes over them, with each wait bounded by a caller-given point
 * on the steady clock. connect_tcp has a detached thread resolve the name, then walks the
 * addresses through try_address, which connects in non-blocking mode and polls. connect_to_peer
 * skips the lookup and reuses an existing connection's address. The resulting Socket is blocking,
 * so the send and receive functions ask for non-blocking behaviour per call and sleep in ready_by
 * when the system has nothing to give or no room.
 */
#include "platform/tcp_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/errors.h"
#include "platform/os_failure.h"

namespace bq::platform {

// The free functions here reach the private handle through this friend, so the public class needs
// no descriptor accessor. made() passes ownership of fd to the new Socket; of() only lends it.
struct SocketHandle {
  static int of(const Socket& socket) { return static_cast<int>(socket.handle_); }
  static Socket made(int fd) {
    Socket socket;
    socket.handle_ = fd;
    return socket;
  }
};

Socket::~Socket() { close(); }

Socket::Socket(Socket&& other) noexcept : handle_(other.release()) {}

// Closes the connection held so far before taking the other's. The self check matters: without it,
// close() would drop the very handle that is to be kept.
Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.release();
  }
  return *this;
}

// Resetting the handle makes a second call, or the destructor after it, do nothing. Otherwise a
// descriptor number the system has since reused could be closed.
void Socket::close() {
  if (is_open()) ::close(static_cast<int>(handle_));
  handle_ = closed;
}

std::intptr_t Socket::release() {
  std::intptr_t handle = handle_;
  handle_ = closed;
  return handle;
}

namespace {

using Clock = std::chrono::steady_clock;

// The resolver's answer, shared with a thread that may outlive the caller.
struct Resolution {
  std::mutex lock;
  std::condition_variable done_signal;
  bool done = false;
  int status = 0;
  addrinfo* list = nullptr;
  bool abandoned = false;

  ~Resolution() {
    if (list != nullptr) ::freeaddrinfo(list);
  }
};

// getaddrinfo takes no timeout, so it runs on a detached thread while the caller waits on the
// condition until the deadline. Whichever side drops the shared state last frees the address list,
// so a late answer does not leak. The addresses stay valid only while the returned pointer is
// held.
std::expected<std::shared_ptr<Resolution>, ConnectFailure> resolve(const std::string& host, std::uint16_t port,
                                                                   Clock::time_point deadline) {
  auto state = std::make_shared<Resolution>();
  std::string service = std::to_string(port);
  // Host and service are captured by copy because the caller's strings may be gone when a slow
  // lookup ends.
  std::thread([state, host, service] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    // Locked only after the lookup, so the waiting caller can reach its deadline meanwhile.
    std::lock_guard hold(state->lock);
    state->status = status;
    state->list = list;
    state->done = true;
    state->done_signal.notify_all();
  }).detach();
  std::unique_lock hold(state->lock);
  if (!state->done_signal.wait_until(hold, deadline, [&] { return state->done; })) {
    state->abandoned = true;
    return std::unexpected(ConnectFailure{true, {}});
  }
  if (state->status != 0) {
    std::string text = state->status == EAI_SYSTEM ? last_os_error_text() : ::gai_strerror(state->status);
    return std::unexpected(ConnectFailure{false, text, true});
  }
  return state;
}

// Milliseconds left for poll, kept within 0 and 3,600,000. A deadline already passed gives 0,
// since a negative timeout would make poll wait forever; 2.7 ms left gives 2, and two hours give
// 3,600,000, which also keeps the value within an int.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : left > 3600 * 1000 ? 3600 * 1000 : static_cast<int>(left);
}

// One address: 0 and the socket, or the error number (ETIMEDOUT at the deadline).
int try_address(const addrinfo& address, Clock::time_point deadline, int& out) {
  // Non-blocking from the start, so that connect returns at once and the wait happens in poll,
  // under the deadline.
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
  if (fd < 0) return errno;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      // Saved first, because close may change errno.
      int error = errno;
      ::close(fd);
      return error;
    }
    pollfd wait{fd, POLLOUT, 0};
    int ready;
    do {
      // The time left is computed anew after a signal, so interruptions do not extend the
      // deadline.
      ready = ::poll(&wait, 1, remaining_ms(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
      ::close(fd);
      return ETIMEDOUT;
    }
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded (0) or
    // why it failed.
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
      ::close(fd);
      return error;
    }
  }
  // The connection is handed out blocking, as Socket promises.
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  out = fd;
  return 0;
}

// Waits until the socket is ready for `events`; false when `until` passed first.
std::expected<bool, SocketStop> ready_by(int socket, short events, Clock::time_point until) {
  for (;;) {
    pollfd wait{socket, events, 0};
    int ready = ::poll(&wait, 1, remaining_ms(until));
    // An error or hang-up also counts as ready; the recv or send that follows then reports it.
    if (ready > 0) return true;
    if (ready == 0) {
      if (Clock::now() >= until) return false;
      continue;  // poll rounds down to whole milliseconds
    }
    if (errno != EINTR) return std::unexpected(SocketStop{false, last_os_error_text()});
  }
}

}  // namespace

bool is_ip_address(const std::string& host) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

std::expected<Socket, ConnectFailure> connect_tcp(const std::string& host, std::uint16_t port,
                                                  Clock::time_point deadline, bool first_only) {
  auto resolved = resolve(host, port, deadline);
  if (!resolved) return std::unexpected(resolved.error());
  if ((*resolved)->list == nullptr) return std::unexpected(ConnectFailure{false, {}, true});
  int last_error = ECONNREFUSED;
  // The list belongs to the Resolution that `resolved` keeps alive through the loop.
  for (const addrinfo* address = (*resolved)->list; address != nullptr; address = address->ai_next) {
    if (Clock::now() >= deadline) return std::unexpected(ConnectFailure{true, {}});
    int fd = -1;
    int error = try_address(*address, deadline, fd);
    if (error == 0) return SocketHandle::made(fd);
    // The system can give up on one address with ETIMEDOUT by itself. While the deadline has not
    // passed, that is an ordinary failure and the next address gets its turn.
    if (error == ETIMEDOUT && Clock::now() >= deadline) return std::unexpected(ConnectFailure{true, {}});
    last_error = error;
    if (first_only) break;
  }
  return std::unexpected(ConnectFailure{false, os_error_text(last_error)});
}

std::expected<Socket, ConnectFailure> connect_to_peer(const Socket& socket, std::uint16_t port,
                                                      Clock::time_point deadline) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(SocketHandle::of(socket), reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
    return std::unexpected(ConnectFailure{false, last_os_error_text()});
  }
  // The port sits in a family-specific structure and is stored in network byte order; the address
  // itself stays as getpeername filled it in.
  if (peer.ss_family == AF_INET) reinterpret_cast<sockaddr_in*>(&peer)->sin_port = htons(port);
  else reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port = htons(port);
  addrinfo address{};
  address.ai_family = peer.ss_family;
  address.ai_socktype = SOCK_STREAM;
  address.ai_addr = reinterpret_cast<sockaddr*>(&peer);
  address.ai_addrlen = size;
  int fd = -1;
  int error = try_address(address, deadline, fd);
  if (error == 0) return SocketHandle::made(fd);
  if (error == ETIMEDOUT) return std::unexpected(ConnectFailure{true, os_error_text(error)});
  return std::unexpected(ConnectFailure{false, os_error_text(error)});
}

// Also false when the peer cannot be read, for instance on an empty or disconnected socket.
bool peer_is_ipv6(const Socket& socket) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  return ::getpeername(SocketHandle::of(socket), reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
         peer.ss_family == AF_INET6;
}

// Reads before it looks at the clock, so bytes already there are returned even when `until` has
// passed. The buffer must not be empty: a read of 0 bytes would look like the end of the stream.
std::expected<std::size_t, SocketStop> socket_receive(const Socket& socket, std::span<unsigned char> buffer,
                                                      Clock::time_point until) {
  const int fd = SocketHandle::of(socket);
  for (;;) {
    // The socket is blocking, so without MSG_DONTWAIT this call could sleep past `until`.
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(SocketStop{false, last_os_error_text()});
    auto ready = ready_by(fd, POLLIN, until);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(SocketStop{true, {}});
  }
}

// May take only part of the bytes: of 100,000 offered it can answer 40,000, and the caller then
// sends the remaining 60,000 with another call.
std::expected<std::size_t, SocketStop> socket_send(const Socket& socket, std::span<const unsigned char> bytes,
                                                   Clock::time_point until) {
  const int fd = SocketHandle::of(socket);
  for (;;) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error instead of a SIGPIPE,
    // which by default ends the process.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(SocketStop{false, last_os_error_text()});
    auto ready = ready_by(fd, POLLOUT, until);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(SocketStop{true, {}});
  }
}

}  // namespace bq::platform
