/*
 * Implements an FTPS server whose behaviour each test supplies as a script. One thread accepts
 * control connections and starts a session thread for each, which runs the script. Scripts usually
 * let serve_until() handle the routine commands, then answer the interesting one themselves
 * through Stream and accept_data(). The server's mutex guards the command list, the sockets and
 * the session list while threads run. Sockets stay registered until the destructor, which wakes
 * blocked sessions by shutting them down and closes them after every thread has ended.
 */
#include "remote/support/scripted_ftps.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "remote/ftp_client.h"

namespace bq::testing {
namespace {

// A listening socket on `address` at a free port.
int listen_on(const std::string& address, std::uint16_t& port) {
  bool six = address.find(':') != std::string::npos;
  int fd = ::socket(six ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Large enough for either family. Zeroing it leaves the port at 0, which lets the system choose
  // a free one; getsockname reads it back below.
  sockaddr_storage storage{};
  socklen_t size = 0;
  if (six) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, address.c_str(), &a->sin6_addr);
    size = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a->sin_addr);
    size = sizeof *a;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    throw std::runtime_error("the scripted server could not listen on " + address);
  }
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size);
  port = ntohs(six ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                   : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return fd;
}

// A connection on `listener` within 30 s, or -1.
int accept_within(int listener) {
  pollfd wait{listener, POLLIN, 0};
  // The limit keeps a script from hanging for good when the client never opens its data
  // connection.
  if (::poll(&wait, 1, 30000) <= 0) return -1;
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

std::string upper(std::string text) {
  // toupper is undefined for negative values, which a plain char may hold, hence the cast.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string fingerprint_of(const std::string& pem) {
  FILE* file = std::fopen(pem.c_str(), "r");
  if (!file) throw std::runtime_error("no certificate at " + pem);
  X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  unsigned char* der = nullptr;
  // With a null pointer passed in, i2d_X509 allocates the buffer itself, so it has to be released
  // with OPENSSL_free. The fingerprint covers these DER bytes, not the PEM text.
  int length = i2d_X509(certificate, &der);
  std::string fingerprint = remote::certificate_fingerprint(std::span(der, static_cast<std::size_t>(length)));
  OPENSSL_free(der);
  X509_free(certificate);
  return fingerprint;
}

ScriptedFtps::ScriptedFtps(const std::string& certificate, const std::string& key, Script script,
                           const std::string& address)
    : script_(std::move(script)) {
  context_ = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_file(context_, certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("the scripted server could not load its certificate");
  }
  listener_ = listen_on(address, port_);
  // Started last, because the thread uses the context, the script and the listener at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedFtps::~ScriptedFtps() {
  ending_ = true;
  // After this join no session can be added, so sessions_ can be walked below without the lock.
  acceptor_.join();
  {
    std::lock_guard hold(lock_);
    // Shutting a socket down wakes a session blocked in a read or write on it, so that it can be
    // joined. The lock is needed because a running session may still add a data socket.
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& session : sessions_) session.join();
  // Closing waits until the sessions are joined; an earlier close could let the system hand the
  // same number to another connection still in use.
  for (int fd : sockets_) ::close(fd);
  ::close(listener_);
  SSL_CTX_free(context_);
}

void ScriptedFtps::accept_loop() {
  while (!ending_) {
    pollfd wait{listener_, POLLIN, 0};
    // The short wait lets the loop notice ending_ within about 50 ms even when nobody connects.
    if (::poll(&wait, 1, 50) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard hold(lock_);
    sockets_.push_back(fd);
    sessions_.emplace_back([this, fd] {
      // A client that went away must not end the test process.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      // Blocks the signal for this thread only. Plain sends already pass MSG_NOSIGNAL, but OpenSSL
      // writes to the socket without it.
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      // Lives on the stack of this thread, so the connection is shut down as soon as the script
      // returns.
      Session session(*this, fd);
      script_(session);
    });
  }
}

void ScriptedFtps::note(const std::string& line) {
  std::lock_guard hold(lock_);
  commands_.push_back(line);
}

std::vector<std::string> ScriptedFtps::commands() const {
  std::lock_guard hold(lock_);
  return commands_;
}

// Ends without close_notify, so a script that simply returns looks like a broken connection. A
// script that wants a clean TLS end calls close() first.
Stream::~Stream() { close(false); }

bool Stream::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (tls_) {
      std::size_t written = 0;
      if (SSL_write_ex(tls_, bytes.data(), bytes.size(), &written) != 1) return false;
      bytes.remove_prefix(written);
    } else {
      ssize_t n = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  return true;
}

std::optional<std::string> Stream::line() {
  for (;;) {
    // One read may bring several lines. For "USER a\r\nPASS b\r\n" the first call returns "USER a"
    // and the next finds "PASS b" here without reading. A tail without a line break is dropped
    // when the client goes.
    auto end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string out = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      if (!out.empty() && out.back() == '\r') out.pop_back();
      return out;
    }
    char chunk[4096];
    std::size_t n = 0;
    if (tls_) {
      if (SSL_read_ex(tls_, chunk, sizeof chunk, &n) != 1) return std::nullopt;
    } else {
      ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
      if (got <= 0) return std::nullopt;
      n = static_cast<std::size_t>(got);
    }
    buffered_.append(chunk, n);
  }
}

bool Stream::start_tls() {
  tls_ = SSL_new(context_);
  SSL_set_fd(tls_, socket_);
  if (SSL_accept(tls_) == 1) return true;
  // Resetting the pointer keeps send() and line() from using a session that was never established.
  // SSL_free leaves the descriptor open, because SSL_set_fd does not hand over ownership.
  SSL_free(tls_);
  tls_ = nullptr;
  return false;
}

std::size_t Stream::read_raw(std::size_t size) {
  std::string buffer(size, '\0');
  // Reads past OpenSSL, so under TLS these are encrypted bytes that the TLS session will then
  // miss. Only their number is returned, and an error counts as 0.
  ssize_t n = ::recv(socket_, buffer.data(), size, 0);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void Stream::close(bool notify) {
  if (tls_) {
    if (notify) SSL_shutdown(tls_);
    SSL_free(tls_);
    tls_ = nullptr;
  }
  // The descriptor itself stays open until the server ends, so its number is not reused meanwhile.
  ::shutdown(socket_, SHUT_RDWR);
}

ScriptedFtps::Session::~Session() {
  // The data listener is not in the server's socket list, so nobody else closes it.
  if (data_listener_ >= 0) ::close(data_listener_);
}

std::optional<std::string> ScriptedFtps::Session::serve_until(std::initializer_list<std::string_view> verbs) {
  for (;;) {
    auto command = line();
    if (!command) return std::nullopt;
    server_.note(*command);
    std::string verb = upper(command->substr(0, command->find(' ')));
    // Checked before the built-in answers, so a script can take over even USER or PASV. The
    // command is already noted but not answered; the reply is up to the caller.
    for (std::string_view wanted : verbs) {
      if (verb == wanted) return command;
    }
    if (verb == "AUTH") {
      // The reply goes out in plain text, and the handshake starts only after it.
      if (!send("234 go ahead\r\n") || !start_tls()) return std::nullopt;
      continue;
    }
    std::string reply = "502 not here";
    if (verb == "PBSZ" || verb == "PROT" || verb == "TYPE") reply = "200 ok";
    else if (verb == "USER") reply = "331 password";
    else if (verb == "PASS") reply = "230 in";
    else if (verb == "PWD") reply = "257 \"/srv\" is current";
    else if (verb == "CWD") reply = "250 ok";
    else if (verb == "QUIT") reply = "221 bye";
    else if (verb == "PASV" || verb == "EPSV") {
      if (data_listener_ >= 0) ::close(data_listener_);
      sockaddr_storage own{};
      socklen_t size = sizeof own;
      ::getsockname(socket(), reinterpret_cast<sockaddr*>(&own), &size);
      char address[INET6_ADDRSTRLEN] = {};
      bool six = own.ss_family == AF_INET6;
      ::inet_ntop(own.ss_family,
                  six ? static_cast<void*>(&reinterpret_cast<sockaddr_in6*>(&own)->sin6_addr)
                      : static_cast<void*>(&reinterpret_cast<sockaddr_in*>(&own)->sin_addr),
                  address, sizeof address);
      std::uint16_t port = 0;
      data_listener_ = listen_on(address, port);
      // PASV splits the port into two bytes: 50000 becomes 195,80, as 195 * 256 + 80 = 50000. Its
      // address is fixed at 127,0,0,1, while EPSV sends the port alone.
      reply = verb == "EPSV" ? "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)"
                             : "227 Entering Passive Mode (127,0,0,1," + std::to_string(port >> 8) + "," +
                                   std::to_string(port & 255) + ")";
    }
    if (!send(reply + "\r\n") || verb == "QUIT") return std::nullopt;
  }
}

std::unique_ptr<Stream> ScriptedFtps::Session::accept_data() {
  int fd = data_listener_ < 0 ? -1 : accept_within(data_listener_);
  if (fd < 0) return nullptr;
  {
    std::lock_guard hold(server_.lock_);
    // Registered before the handshake, so that the destructor can also wake a session stuck in it.
    // From here on the server closes the descriptor, not the Stream.
    server_.sockets_.push_back(fd);
  }
  auto data = std::make_unique<Stream>(fd, server_.context_);
  if (!data->start_tls()) return nullptr;
  return data;
}

remote::Login scripted_login(const ScriptedFtps& server, const std::string& pem, const std::string& host) {
  remote::Login login;
  login.server = remote::Server{remote::Protocol::Ftps, host, server.port(), "someone", std::nullopt};
  login.password = "secret";
  login.trust_key = fingerprint_of(pem);
  return login;
}

void hold(ScriptedFtps::Session& session) {
  // Every command but QUIT goes unanswered, which leaves the client waiting for a reply.
  while (auto line = session.line()) {
    if (line->starts_with("QUIT")) {
      session.send("221 bye\r\n");
      return;
    }
  }
}

bool drip(Stream& stream, char byte, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  // The limit is checked between sends, so at about 50 bytes a second the client always sees
  // progress but no end until the limit has passed.
  while (std::chrono::steady_clock::now() < end) {
    if (!stream.send(std::string(1, byte))) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace bq::testing
