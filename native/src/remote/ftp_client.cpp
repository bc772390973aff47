#include "remote/ftp_client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cctype>
#include <regex>

#include "documents/checksum.h"
#include "platform/file_system.h"
#include "platform/tcp_connect.h"

namespace bq::remote {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto wait_limit = std::chrono::seconds(20);

std::string tls_error_text() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "the connection closed during the TLS negotiation";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

bool is_address(const std::string& host) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The context's latest session, which data connections resume.
struct SessionHolder {
  SSL_SESSION* session = nullptr;
  ~SessionHolder() {
    if (session) SSL_SESSION_free(session);
  }
};

int keep_session(SSL* ssl, SSL_SESSION* session) {
  auto* holder = static_cast<SessionHolder*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (holder == nullptr) return 0;
  if (holder->session) SSL_SESSION_free(holder->session);
  holder->session = session;
  return 1;  // we keep the reference
}

}  // namespace

std::string certificate_fingerprint(std::span<const unsigned char> der) {
  auto hex = documents::sha256_hex(der);
  std::string out;
  if (!hex) return out;
  for (std::size_t i = 0; i < hex->size(); i += 2) {
    if (i > 0) out += ':';
    out += static_cast<char>(std::toupper(static_cast<unsigned char>((*hex)[i])));
    out += static_cast<char>(std::toupper(static_cast<unsigned char>((*hex)[i + 1])));
  }
  return out;
}

bool fits_control_line(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

struct FtpConnection::State {
  std::string host;
  TlsTrust trust;
  std::optional<std::string> seen;  // the last certificate a handshake saw
  SSL_CTX* context = nullptr;
  SessionHolder sessions;
  int socket = -1;
  SSL* tls = nullptr;
  std::string buffered;

  ~State() {
    if (tls) SSL_free(tls);
    platform::close_socket(socket);
    if (context) SSL_CTX_free(context);
  }

  FtpFailure fail(std::string text, int code = 0, bool tls_failure = false) const { return {code, tls_failure, false, std::move(text)}; }

  FtpResult<void> make_context() {
    context = SSL_CTX_new(TLS_client_method());
    if (!context) return std::unexpected(fail(tls_error_text(), 0, true));
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    if (trust.validate) {
      SSL_CTX_set_default_verify_paths(context);
      SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    } else {
      SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    }
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_set_app_data(context, &sessions);
    SSL_CTX_sess_set_new_cb(context, keep_session);
    return {};
  }

  // A TLS connection on `fd`, judged by the trust; resumes `resume` when given.
  FtpResult<SSL*> handshake(int fd, SSL_SESSION* resume) {
    SSL* ssl = SSL_new(context);
    if (!ssl) return std::unexpected(fail(tls_error_text(), 0, true));
    SSL_set_fd(ssl, fd);
    if (!is_address(host)) SSL_set_tlsext_host_name(ssl, host.c_str());
    if (trust.validate) {
      if (is_address(host)) X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
      else SSL_set1_host(ssl, host.c_str());
    }
    if (resume) SSL_set_session(ssl, resume);
    int status = SSL_connect(ssl);
    // The certificate is seen whatever the verdict, so a refusal can name it.
    if (X509* leaf = SSL_get1_peer_certificate(ssl)) {
      unsigned char* der = nullptr;
      int length = i2d_X509(leaf, &der);
      if (length > 0) seen = certificate_fingerprint(std::span(der, static_cast<std::size_t>(length)));
      OPENSSL_free(der);
      X509_free(leaf);
    } else if (status == 1) {
      seen.reset();
    }
    if (status != 1) {
      std::string text = tls_error_text();
      SSL_free(ssl);
      return std::unexpected(fail(text, 0, true));
    }
    if (!trust.validate && (!seen || !trust.expected || *seen != *trust.expected)) {
      SSL_free(ssl);
      return std::unexpected(fail("certificate not accepted", 0, true));
    }
    return ssl;
  }

  FtpResult<void> write_line(std::string_view line) {
    std::string text = std::string(line) + "\r\n";
    if (tls) {
      std::size_t written = 0;
      if (SSL_write_ex(tls, text.data(), text.size(), &written) != 1) return std::unexpected(fail(tls_error_text()));
      return {};
    }
    auto sent = platform::socket_write(socket, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    if (!sent) return std::unexpected(fail(sent.error()));
    return {};
  }

  FtpResult<std::string> read_line() {
    for (;;) {
      auto end = buffered.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffered.substr(0, end);
        buffered.erase(0, end + 2);
        return line;
      }
      if (buffered.size() > 64 * 1024) return std::unexpected(fail("The server sent an overlong reply line."));
      unsigned char chunk[4096];
      std::size_t n = 0;
      if (tls) {
        if (SSL_read_ex(tls, chunk, sizeof chunk, &n) != 1) {
          return std::unexpected(fail(errno == EAGAIN ? std::string("The server did not answer in time.") : tls_error_text()));
        }
      } else {
        auto got = platform::socket_read(socket, chunk);
        if (!got) return std::unexpected(fail(got.error()));
        n = *got;
      }
      if (n == 0) return std::unexpected(fail("The server closed the connection."));
      buffered.append(reinterpret_cast<const char*>(chunk), n);
    }
  }

  FtpResult<FtpReply> read_reply() {
    auto first = read_line();
    if (!first) return std::unexpected(first.error());
    if (first->size() < 3 || !std::isdigit(static_cast<unsigned char>((*first)[0])) ||
        !std::isdigit(static_cast<unsigned char>((*first)[1])) || !std::isdigit(static_cast<unsigned char>((*first)[2]))) {
      return std::unexpected(fail("The server sent a malformed reply: " + *first));
    }
    FtpReply reply{std::stoi(first->substr(0, 3)), *first};
    if (first->size() > 3 && (*first)[3] == '-') {
      const std::string close = first->substr(0, 3) + " ";
      for (;;) {
        auto line = read_line();
        if (!line) return std::unexpected(line.error());
        reply.text += "\n" + *line;
        if (line->starts_with(close)) break;
      }
    }
    return reply;
  }

  FtpResult<FtpReply> expect(FtpResult<FtpReply> reply, int code) {
    if (!reply) return reply;
    if (reply->code != code) return std::unexpected(fail(reply->text, reply->code));
    return reply;
  }

  // The data connection: PASV (EPSV over IPv6) to the control peer's address.
  FtpResult<int> open_data() {
    bool six = platform::peer_is_ipv6(socket);
    if (auto sent = write_line(six ? "EPSV" : "PASV"); !sent) return std::unexpected(sent.error());
    auto reply = expect(read_reply(), six ? 229 : 227);
    if (!reply) return std::unexpected(reply.error());
    std::smatch m;
    int port = -1;
    static const std::regex pasv(R"((\d+),(\d+),(\d+),(\d+),(\d+),(\d+))");
    static const std::regex epsv(R"(\(\|\|\|(\d+)\|\))");
    if (!six && std::regex_search(reply->text, m, pasv)) port = std::stoi(m[5]) * 256 + std::stoi(m[6]);
    if (six && std::regex_search(reply->text, m, epsv)) port = std::stoi(m[1]);
    if (port <= 0 || port > 65535) return std::unexpected(fail("The server named no data port: " + reply->text, reply->code));
    auto data = platform::connect_to_peer(socket, static_cast<std::uint16_t>(port), Clock::now() + wait_limit);
    if (!data) return std::unexpected(fail(data.error().timed_out ? std::string("The data connection timed out.") : data.error().text));
    platform::set_socket_timeouts(*data, wait_limit);
    return *data;
  }
};

FtpConnection::FtpConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}

FtpConnection::Transfer::~Transfer() {
  if (tls) SSL_free(tls);
}
FtpConnection::~FtpConnection() = default;

FtpResult<std::unique_ptr<FtpConnection>> FtpConnection::open(const std::string& host, std::uint16_t port,
                                                              TlsTrust trust, std::optional<std::string>& seen) {
  platform::BrokenPipeGuard guard;  // TLS writes (alerts included) use plain write()
  auto state = std::make_unique<State>();
  State& at = *state;
  at.host = host;
  at.trust = std::move(trust);
  std::unique_ptr<FtpConnection> connection;
  auto opened = [&]() -> FtpResult<void> {
    if (auto made = at.make_context(); !made) return std::unexpected(made.error());
    // Only the resolver's first address is tried.
    auto socket = platform::connect_tcp(host, port, Clock::now() + wait_limit, true);
    if (!socket) {
      FtpFailure failure = at.fail(socket.error().timed_out ? host + " did not answer in time." : socket.error().text);
      failure.lookup = socket.error().lookup;
      return std::unexpected(failure);
    }
    at.socket = *socket;
    platform::set_socket_timeouts(at.socket, wait_limit);
    if (port == 990) {
      auto ssl = at.handshake(at.socket, nullptr);
      if (!ssl) return std::unexpected(ssl.error());
      at.tls = *ssl;
      if (auto greeting = at.expect(at.read_reply(), 220); !greeting) return std::unexpected(greeting.error());
    } else {
      if (auto greeting = at.expect(at.read_reply(), 220); !greeting) return std::unexpected(greeting.error());
      if (auto sent = at.write_line("AUTH TLS"); !sent) return std::unexpected(sent.error());
      if (auto auth = at.expect(at.read_reply(), 234); !auth) return std::unexpected(auth.error());
      auto ssl = at.handshake(at.socket, nullptr);
      if (!ssl) return std::unexpected(ssl.error());
      at.tls = *ssl;
    }
    connection.reset(new FtpConnection(std::move(state)));
    if (auto pbsz = connection->command("PBSZ 0", 200); !pbsz) return std::unexpected(pbsz.error());
    if (auto prot = connection->command("PROT P", 200); !prot) return std::unexpected(prot.error());
    return {};
  }();
  seen = at.seen;  // `at` lives in `state` or in the connection until this returns
  if (!opened) return std::unexpected(opened.error());
  return connection;
}

FtpResult<FtpReply> FtpConnection::command(std::string_view line, int expected) {
  platform::BrokenPipeGuard guard;  // TLS writes (alerts included) use plain write()
  if (auto sent = state_->write_line(line); !sent) return std::unexpected(sent.error());
  return state_->expect(state_->read_reply(), expected);
}

FtpResult<void> FtpConnection::sign_in(std::string_view user, std::string_view password) {
  platform::BrokenPipeGuard guard;  // TLS writes (alerts included) use plain write()
  if (auto sent = state_->write_line("USER " + std::string(user)); !sent) return std::unexpected(sent.error());
  auto reply = state_->read_reply();
  if (!reply) return std::unexpected(reply.error());
  if (reply->code == 331) {
    if (auto sent = state_->write_line("PASS " + std::string(password)); !sent) return std::unexpected(sent.error());
    reply = state_->read_reply();
    if (!reply) return std::unexpected(reply.error());
  }
  if (reply->code != 230) return std::unexpected(state_->fail(reply->text, reply->code));
  return {};
}

// A passive data connection for `command`, protected once the server accepts it.
FtpResult<FtpConnection::Transfer> FtpConnection::begin(std::string_view command) {
  auto data = state_->open_data();
  if (!data) return std::unexpected(data.error());
  Transfer transfer{platform::File(*data), nullptr};
  if (auto sent = state_->write_line(command); !sent) return std::unexpected(sent.error());
  auto start = state_->read_reply();
  if (!start) return std::unexpected(start.error());
  if (start->code != 150 && start->code != 125) return std::unexpected(state_->fail(start->text, start->code));
  auto ssl = state_->handshake(*data, state_->sessions.session);
  if (!ssl) return std::unexpected(ssl.error());
  transfer.tls = *ssl;
  return transfer;
}

// Closes the data connection and reads the transfer's final reply.
FtpResult<void> FtpConnection::finish(Transfer& transfer) {
  SSL_free(transfer.tls);
  transfer.tls = nullptr;
  transfer.socket.close();
  auto done = state_->read_reply();
  if (!done) return std::unexpected(done.error());
  if (done->code != 226 && done->code != 250) return std::unexpected(state_->fail(done->text, done->code));
  return {};
}

FtpResult<std::string> FtpConnection::download(std::string_view command, std::uint64_t limit) {
  platform::BrokenPipeGuard guard;  // TLS writes (alerts included) use plain write()
  auto transfer = begin(command);
  if (!transfer) return std::unexpected(transfer.error());
  SSL* ssl = transfer->tls;
  std::string bytes;
  unsigned char chunk[65536];
  std::optional<FtpFailure> broken;
  for (;;) {
    std::size_t n = 0;
    if (SSL_read_ex(ssl, chunk, sizeof chunk, &n) != 1) {
      int why = SSL_get_error(ssl, 0);
      if (why != SSL_ERROR_ZERO_RETURN && why != SSL_ERROR_SYSCALL) broken = state_->fail(tls_error_text());
      ERR_clear_error();
      break;
    }
    bytes.append(reinterpret_cast<const char*>(chunk), n);
    if (bytes.size() > limit) break;
  }
  SSL_shutdown(ssl);
  auto finished = finish(*transfer);
  if (bytes.size() > limit) return bytes;
  if (broken) return std::unexpected(*broken);
  if (!finished) return std::unexpected(finished.error());
  return bytes;
}

FtpResult<void> FtpConnection::upload(std::string_view command, std::span<const unsigned char> bytes) {
  platform::BrokenPipeGuard guard;  // TLS writes (alerts included) use plain write()
  auto transfer = begin(command);
  if (!transfer) return std::unexpected(transfer.error());
  SSL* ssl = transfer->tls;
  while (!bytes.empty()) {
    std::size_t written = 0;
    if (SSL_write_ex(ssl, bytes.data(), std::min<std::size_t>(bytes.size(), 65536), &written) != 1) {
      FtpFailure broken = state_->fail(tls_error_text());
      SSL_free(ssl);
      transfer->tls = nullptr;
      return std::unexpected(broken);
    }
    bytes = bytes.subspan(written);
  }
  // Our close_notify ends the upload; the server's answers it before the socket closes.
  if (SSL_shutdown(ssl) == 0) SSL_shutdown(ssl);
  ERR_clear_error();
  return finish(*transfer);
}

void FtpConnection::quit() { (void)command("QUIT", 221); }

}  // namespace bq::remote
