/*
 * Speaks FTP over TLS, with commands and replies on one control socket and file contents on a new
 * passive socket for each transfer. Both are read and written through a Wire, which applies the
 * time limits; a custom BIO puts it beneath OpenSSL. Opening protects the control channel, then
 * sends PBSZ and PROT. A transfer then runs begin, the data loop and finish, which reads the final
 * reply so that the next command does not mistake it for its own. Data handshakes offer the latest
 * session that keep_session stored in the State, and a failed control read or write closes the
 * connection.
 */
#include "remote/ftp_client.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>

#include "documents/checksum.h"
#include "platform/file_system.h"
#include "platform/tcp_connect.h"

namespace bq::remote {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto wait_limit = std::chrono::seconds(20);

bool digit(char c) { return c >= '0' && c <= '9'; }

// The waits of one socket: no byte takes longer than 20 s, nothing outlasts
// `deadline`, and a paced socket keeps to its pace: once the grace has passed,
// the data it carried (not TLS's own bytes) must average the pace's bytes a
// second. Why it stopped is kept.
class Wire {
 public:
  enum class Stop { none, closed, silent, deadline, slow, failed };

  explicit Wire(const platform::Socket& socket) : socket_(socket) {}

  // Starts a new measured period and forgets why the last one stopped. A pace of zero bytes a
  // second counts as none, because paced_until() divides by it.
  void begin(Clock::time_point deadline, std::optional<TransferPace> pace = std::nullopt) {
    deadline_ = deadline;
    pace_ = pace && pace->bytes_per_second > 0 ? pace : std::nullopt;
    stop_ = Stop::none;
    failure_.clear();
    last_ = start_ = Clock::now();
    carried_ = 0;
  }
  Stop stop() const { return stop_; }

  // Bytes read; 0 at the end of the stream or once it stopped.
  std::size_t read(std::span<unsigned char> buffer) {
    // A wait may end a little short of a limit. ran_out() then leaves the stop unset and the loop
    // goes round, where going() checks the deadline and the pace again.
    for (;;) {
      if (!going()) return 0;
      auto got = platform::socket_receive(socket_, buffer, wake());
      if (got) {
        if (*got == 0) stop_ = Stop::closed;
        last_ = Clock::now();
        return stop_ == Stop::none ? *got : 0;
      }
      ran_out(got.error());
    }
  }

  // Bytes written; 0 once it stopped.
  std::size_t write(std::span<const unsigned char> bytes) {
    for (;;) {
      if (!going()) return 0;
      auto sent = platform::socket_send(socket_, bytes, wake());
      if (sent) {
        last_ = Clock::now();
        return *sent;
      }
      ran_out(sent.error());
    }
  }

  // Data carried, which moves the pace's deadline on.
  void carried(std::size_t n) { carried_ += n; }

  // What stopped it, for every reason but the deadline.
  std::string text(bool writing) const {
    switch (stop_) {
      case Stop::closed: return "The server closed the connection.";
      case Stop::silent:
        return writing ? "The server did not take the data in time." : "The server did not answer in time.";
      case Stop::slow: return too_slow_sentence(*pace_);
      case Stop::failed: return failure_;
      default: return {};
    }
  }

 private:
  Clock::time_point paced_until() const {
    if (!pace_) return Clock::time_point::max();
    // With a grace of 10 s and 1000 bytes a second, 50,000 bytes carried move the limit to 60 s
    // after the start.
    return start_ + pace_->grace + std::chrono::milliseconds(carried_ * 1000 / pace_->bytes_per_second);
  }

  bool going() {
    if (stop_ != Stop::none) return false;
    auto now = Clock::now();
    if (now >= deadline_) stop_ = Stop::deadline;
    else if (now >= paced_until()) stop_ = Stop::slow;
    return stop_ == Stop::none;
  }

  Clock::time_point wake() const { return std::min({deadline_, last_ + wait_limit, paced_until()}); }

  void ran_out(const platform::SocketStop& why) {
    if (!why.timed_out) {
      stop_ = Stop::failed;
      failure_ = why.text;
    } else if (Clock::now() >= last_ + wait_limit) {
      stop_ = Stop::silent;  // before the pace's verdict: nothing came at all
    }
  }

  const platform::Socket& socket_;
  Clock::time_point deadline_ = Clock::time_point::max();
  std::optional<TransferPace> pace_;
  Stop stop_ = Stop::none;
  std::string failure_;
  Clock::time_point last_;
  Clock::time_point start_;
  std::uint64_t carried_ = 0;
};

// TLS reads and writes go through the wire, so they wait as it says.
BIO_METHOD* wire_method() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "ftp wire");
    BIO_meth_set_write_ex(m, [](BIO* bio, const char* data, std::size_t size, std::size_t* written) -> int {
      // The Wire has done the waiting, so a result of 0 is final. Without a retry flag OpenSSL
      // reports an error instead of asking for the call again.
      BIO_clear_retry_flags(bio);
      *written =
          static_cast<Wire*>(BIO_get_data(bio))->write(std::span(reinterpret_cast<const unsigned char*>(data), size));
      return *written > 0 ? 1 : 0;
    });
    BIO_meth_set_read_ex(m, [](BIO* bio, char* data, std::size_t size, std::size_t* read) -> int {
      BIO_clear_retry_flags(bio);
      *read = static_cast<Wire*>(BIO_get_data(bio))->read(std::span(reinterpret_cast<unsigned char*>(data), size));
      return *read > 0 ? 1 : 0;
    });
    BIO_meth_set_ctrl(m, [](BIO* bio, int command, long, void*) -> long {
      // Nothing is buffered here, so a flush has no work to do, but it must still report success:
      // OpenSSL gives up a handshake whose flush returns 0.
      if (command == BIO_CTRL_FLUSH) return 1;
      if (command == BIO_CTRL_EOF) return static_cast<Wire*>(BIO_get_data(bio))->stop() == Wire::Stop::closed;
      return 0;
    });
    BIO_meth_set_create(m, [](BIO* bio) -> int {
      BIO_set_init(bio, 1);
      return 1;
    });
    return m;
  }();
  return method;
}

// OpenSSL's reason for the latest failure, with the certificate's verdict when
// that was the reason; empty when it gave none.
std::string tls_reason(SSL* ssl) {
  // The error queue belongs to the thread and keeps old entries. It is emptied once read, so that
  // this failure cannot be taken for the reason of a later one.
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return {};
  const char* reason = ERR_reason_error_string(code);
  std::string text = reason ? reason : "error " + std::to_string(ERR_GET_REASON(code));
  if (ssl && ERR_GET_REASON(code) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
    long verdict = SSL_get_verify_result(ssl);
    if (verdict != X509_V_OK) text += std::string(" (") + X509_verify_cert_error_string(verdict) + ")";
  }
  return text;
}

// The context's latest session, which data connections resume.
struct SessionHolder {
  SSL_SESSION* session = nullptr;
  ~SessionHolder() {
    if (session) SSL_SESSION_free(session);
  }
};

// OpenSSL calls this when a session is ready to be stored. Under TLS 1.3 that is when a ticket
// arrives, after the handshake and inside a later read, so the control channel's session may come
// only with its first replies.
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

bool fits_control_line(std::string_view text) {
  // A line break inside an argument would end the command and start another. The length 3 is
  // spelled out because a view made from the literal alone would stop before its NUL.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Takes one whole reply from the buffered bytes, or gives nullopt when more are needed. A reply
// that opens with "220-" is gathered in reply_, across calls if need be, until a line with the
// same code and a space: "220-Hi", "more" and "220 Ready" come back as one reply with code 220 and
// three lines of text. Bytes behind it stay buffered for the next call.
std::optional<FtpResult<FtpReply>> ReplyReader::next() {
  auto failed = [&](std::string_view text) {
    buffered_.clear();
    reply_.reset();
    used_ = 0;
    return std::optional<FtpResult<FtpReply>>(std::unexpected(FtpFailure{0, false, false, std::string(text)}));
  };
  for (;;) {
    auto end = buffered_.find("\r\n");
    if (end == std::string::npos) {
      // The unfinished line counts along with the bytes already taken for this reply, so a server
      // that never ends its line cannot make the buffer grow without bound.
      if (used_ + buffered_.size() > reply_byte_limit) return failed(overlong_reply);
      return std::nullopt;
    }
    used_ += end + 2;
    if (used_ > reply_byte_limit) return failed(overlong_reply);
    std::string line = buffered_.substr(0, end);
    buffered_.erase(0, end + 2);
    if (!reply_) {
      if (line.size() < 3 || !digit(line[0]) || !digit(line[1]) || !digit(line[2])) return failed(malformed_reply);
      FtpReply first{(line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'), line};
      if (line.size() > 3 && line[3] == '-') {
        reply_ = std::move(first);
        continue;
      }
      used_ = 0;
      return first;
    }
    reply_->text += "\n" + line;
    // The gathered text begins with the first line, so its first three characters are the opening
    // code. A line such as "226 x" within a 220 reply is therefore just more text.
    if (line.size() > 3 && line.compare(0, 3, reply_->text, 0, 3) == 0 && line[3] == ' ') {
      FtpReply done = std::move(*reply_);
      reply_.reset();
      used_ = 0;
      return done;
    }
  }
}

// Finds the first run of six comma-separated numbers, wherever the server's wording puts it, and
// makes the port of the last two: 19 and 137 give 19 * 256 + 137 = 5001. The reply code is tried
// first and rejected, as no comma follows it. The four host numbers are parsed but not used, since
// open_data connects to the control peer. Port 0 does not count, and the search goes on.
std::optional<std::uint16_t> passive_port(std::string_view reply) {
  // One number of up to three digits at `at`, not followed by another digit.
  auto number = [&](std::size_t& at) -> std::optional<int> {
    std::size_t from = at;
    int value = 0;
    while (at < reply.size() && digit(reply[at]) && at - from < 3) value = value * 10 + (reply[at++] - '0');
    if (at == from || (at < reply.size() && digit(reply[at])) || value > 255) return std::nullopt;
    return value;
  };
  for (std::size_t start = 0; start < reply.size(); ++start) {
    if (!digit(reply[start]) || (start > 0 && digit(reply[start - 1]))) continue;
    std::size_t at = start;
    int values[6] = {};
    int k = 0;
    for (; k < 6; ++k) {
      if (k > 0 && (at >= reply.size() || reply[at++] != ',')) break;
      auto value = number(at);
      if (!value) break;
      values[k] = *value;
    }
    if (k == 6 && values[4] * 256 + values[5] > 0) return static_cast<std::uint16_t>(values[4] * 256 + values[5]);
  }
  return std::nullopt;
}

// Reads the port out of a form such as "(|||6446|)". The delimiter may be any printable character
// but a digit or a space, and must be the same in all four places. A parenthesis that does not fit
// is passed over, so "(ok) (|||6446|)" still gives 6446.
std::optional<std::uint16_t> extended_passive_port(std::string_view reply) {
  for (std::size_t open = reply.find('('); open != std::string_view::npos; open = reply.find('(', open + 1)) {
    std::size_t at = open + 1;
    if (at + 3 > reply.size()) break;
    char d = reply[at];
    if (d < '!' || d > '~' || digit(d) || reply[at + 1] != d || reply[at + 2] != d) continue;
    at += 3;
    std::size_t from = at;
    long port = 0;
    while (at < reply.size() && digit(reply[at]) && at - from < 5) port = port * 10 + (reply[at++] - '0');
    if (at == from || at + 1 >= reply.size() || reply[at] != d || reply[at + 1] != ')') continue;
    if (port > 0 && port <= 65535) return static_cast<std::uint16_t>(port);
  }
  return std::nullopt;
}

struct FtpConnection::State {
  std::string host;
  TlsTrust trust;
  std::optional<std::string> seen;  // the last certificate a handshake saw
  SSL_CTX* context = nullptr;
  // The context points here through its app data. ~State frees the context in its body, before
  // this member is destroyed.
  SessionHolder sessions;
  platform::Socket socket;
  std::unique_ptr<Wire> wire;
  SSL* tls = nullptr;
  ReplyReader replies;
  std::optional<Clock::time_point> until;  // set_deadline's
  std::string until_text;
  TransferPace pace;

  ~State() {
    drop();
    if (context) SSL_CTX_free(context);
  }

  FtpFailure fail(std::string text, int code = 0, bool tls_failure = false) const {
    return {code, tls_failure, false, std::move(text)};
  }

  // Closes the control connection; later commands fail at once.
  void drop() {
    if (tls) SSL_free(tls);
    tls = nullptr;
    socket.close();
  }

  // The end of a wait that begins now and may take `limit`.
  Clock::time_point deadline_in(Clock::duration limit) const {
    Clock::time_point at = Clock::now() + limit;
    return until ? std::min(at, *until) : at;
  }

  bool past_until() const { return until && Clock::now() >= *until; }

  FtpResult<void> make_context() {
    context = SSL_CTX_new(TLS_client_method());
    if (!context) return std::unexpected(fail("The TLS layer could not start: " + tls_reason(nullptr), 0, true));
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    if (trust.validate) {
      SSL_CTX_set_default_verify_paths(context);
      SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    } else {
      // OpenSSL now lets any certificate through, and handshake() compares the fingerprint with
      // the expected one before it hands the connection out.
      SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    }
    // The new-session callback runs only with client caching on. The context's own store stays
    // unused, as SessionHolder keeps the one session that is offered again.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_set_app_data(context, &sessions);
    SSL_CTX_sess_set_new_cb(context, keep_session);
    return {};
  }

  // A TLS connection over `line`, judged by the trust; resumes `resume` when given.
  FtpResult<SSL*> handshake(Wire& line, SSL_SESSION* resume) {
    ERR_clear_error();
    SSL* ssl = SSL_new(context);
    BIO* bio = ssl ? BIO_new(wire_method()) : nullptr;
    if (!bio) {
      if (ssl) SSL_free(ssl);
      return std::unexpected(fail("The TLS layer could not start: " + tls_reason(nullptr), 0, true));
    }
    BIO_set_data(bio, &line);
    SSL_set_bio(ssl, bio, bio);
    // TLS server names cannot be IP addresses, so an address goes without one. When validating, it
    // is matched against the certificate's IP entries rather than its host names.
    if (!platform::is_ip_address(host)) SSL_set_tlsext_host_name(ssl, host.c_str());
    if (trust.validate) {
      if (platform::is_ip_address(host)) X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
      else SSL_set1_host(ssl, host.c_str());
    }
    // Some FTP servers refuse a data connection that does not resume the control channel's
    // session.
    if (resume) SSL_set_session(ssl, resume);
    line.begin(deadline_in(wait_limit));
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
      // A connection that closed or went quiet is no verdict on the certificate.
      bool verdict = line.stop() == Wire::Stop::none;
      std::string text = handshake_failure(line, ssl);
      SSL_free(ssl);
      return std::unexpected(fail(text, 0, verdict));
    }
    // With validation off, the fingerprint decides, for data connections as well as the control
    // one. A missing expected value is a refusal too; open() passes `seen` back, so the caller
    // still learns which certificate was offered.
    if (!trust.validate && (!seen || !trust.expected || *seen != *trust.expected)) {
      SSL_free(ssl);
      return std::unexpected(fail("certificate not accepted", 0, true));
    }
    return ssl;
  }

  std::string handshake_failure(const Wire& line, SSL* ssl) {
    switch (line.stop()) {
      case Wire::Stop::closed: ERR_clear_error(); return "The server closed the connection during the TLS negotiation.";
      case Wire::Stop::silent:
      case Wire::Stop::deadline: ERR_clear_error(); return past_until() ? until_text : "The TLS negotiation timed out.";
      case Wire::Stop::failed: ERR_clear_error(); return "The TLS negotiation failed: " + line.text(false);
      default: {
        std::string reason = tls_reason(ssl);
        return reason.empty() ? "The TLS negotiation failed." : "The TLS negotiation failed: " + reason + ".";
      }
    }
  }

  // Why a TLS or plain read or write of `line` failed.
  std::string io_failure(const Wire& line, SSL* ssl, bool writing) {
    // The Wire's reason goes before OpenSSL's, which would only say that a read or write failed. A
    // deadline may be set_deadline's, reported in its own words, or the limit of this one step; a
    // reply that outlasts the latter is reported as overlong.
    if (line.stop() == Wire::Stop::deadline) {
      ERR_clear_error();
      return past_until() ? until_text
                          : std::string(writing ? "The server did not take the data in time." : overlong_reply);
    }
    if (line.stop() != Wire::Stop::none) {
      ERR_clear_error();
      return line.text(writing);
    }
    if (ssl && SSL_get_error(ssl, 0) == SSL_ERROR_ZERO_RETURN) {
      ERR_clear_error();
      return "The server closed the connection.";
    }
    std::string reason = ssl ? tls_reason(ssl) : std::string();
    return reason.empty() ? "The TLS connection failed." : "The TLS connection failed: " + reason + ".";
  }

  FtpResult<void> write_line(std::string_view line) {
    if (!socket.is_open()) return std::unexpected(fail("The connection to the server is closed."));
    std::string text = std::string(line) + "\r\n";
    // One deadline covers the whole line, so a server that takes a few bytes at a time cannot
    // stretch it. After a failure the server may hold half a command, and the connection is
    // dropped rather than used again.
    wire->begin(deadline_in(wait_limit));
    std::span<const unsigned char> rest(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    while (!rest.empty()) {
      std::size_t written = 0;
      if (tls) {
        if (SSL_write_ex(tls, rest.data(), rest.size(), &written) != 1) written = 0;
      } else {
        written = wire->write(rest);
      }
      if (written == 0) {
        std::string why = io_failure(*wire, tls, true);
        drop();
        return std::unexpected(fail(why));
      }
      rest = rest.subspan(written);
    }
    return {};
  }

  FtpResult<FtpReply> read_reply() {
    if (!socket.is_open()) return std::unexpected(fail("The connection to the server is closed."));
    wire->begin(deadline_in(reply_time_limit));
    for (;;) {
      // Buffered bytes are tried before the socket, because an earlier read may already have
      // brought this reply. Waiting first could then time out for nothing.
      if (auto reply = replies.next()) {
        if (!*reply) drop();
        return *reply;
      }
      unsigned char chunk[4096];
      std::size_t n = 0;
      if (tls) {
        if (SSL_read_ex(tls, chunk, sizeof chunk, &n) != 1) n = 0;
      } else {
        n = wire->read(chunk);
      }
      if (n == 0) {
        std::string why = io_failure(*wire, tls, false);
        drop();
        return std::unexpected(fail(why));
      }
      replies.add(std::string_view(reinterpret_cast<const char*>(chunk), n));
    }
  }

  FtpResult<FtpReply> expect(FtpResult<FtpReply> reply, int code) {
    if (!reply) return reply;
    if (reply->code != code) return std::unexpected(fail(reply->text, reply->code));
    return reply;
  }

  // The data connection: PASV (EPSV over IPv6) to the control peer's address.
  FtpResult<platform::Socket> open_data() {
    // A PASV reply has room for an IPv4 address only, so an IPv6 peer needs EPSV. Just the port is
    // taken from either, which also works when a server behind address translation reports its
    // inner address.
    bool six = platform::peer_is_ipv6(socket);
    if (auto sent = write_line(six ? "EPSV" : "PASV"); !sent) return std::unexpected(sent.error());
    auto reply = expect(read_reply(), six ? 229 : 227);
    if (!reply) return std::unexpected(reply.error());
    auto port = six ? extended_passive_port(reply->text) : passive_port(reply->text);
    if (!port) return std::unexpected(fail(std::string(malformed_reply), reply->code));
    auto data = platform::connect_to_peer(socket, *port, deadline_in(wait_limit));
    if (!data) {
      if (past_until()) return std::unexpected(fail(until_text));
      return std::unexpected(
          fail(data.error().timed_out ? std::string("The data connection timed out.") : data.error().text));
    }
    return std::move(*data);
  }
};

struct FtpConnection::Transfer {
  platform::Socket socket;
  // Must come after `socket`, which it refers to. The BIO in turn holds this Wire's address, so a
  // Transfer stays in one place on the heap and cannot be copied.
  Wire wire;
  SSL* tls = nullptr;
  explicit Transfer(platform::Socket data) : socket(std::move(data)), wire(socket) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (tls) SSL_free(tls);
  }
};

FtpConnection::FtpConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}

FtpConnection::~FtpConnection() = default;

FtpResult<std::unique_ptr<FtpConnection>> FtpConnection::open(const std::string& host, std::uint16_t port,
                                                              TlsTrust trust, std::optional<std::string>& seen,
                                                              TransferPace pace) {
  auto state = std::make_unique<State>();
  State& at = *state;
  at.host = host;
  at.trust = std::move(trust);
  at.pace = pace;
  std::unique_ptr<FtpConnection> connection;
  // The steps run in a lambda so that each early return still reaches the assignment to `seen`
  // below. A refused certificate has to be known to the caller too.
  auto opened = [&]() -> FtpResult<void> {
    if (auto made = at.make_context(); !made) return std::unexpected(made.error());
    // Only the resolver's first address is tried.
    auto socket = platform::connect_tcp(host, port, Clock::now() + wait_limit, true);
    if (!socket) {
      FtpFailure failure = at.fail(socket.error().timed_out ? host + " did not answer in time." : socket.error().text);
      failure.lookup = socket.error().lookup;
      return std::unexpected(failure);
    }
    at.socket = std::move(*socket);
    at.wire = std::make_unique<Wire>(at.socket);
    // On port 990 TLS starts at once and the greeting arrives encrypted. On other ports the
    // greeting and AUTH TLS travel in the clear, and the handshake follows the 234 reply.
    if (port == 990) {
      auto ssl = at.handshake(*at.wire, nullptr);
      if (!ssl) return std::unexpected(ssl.error());
      at.tls = *ssl;
      if (auto greeting = at.expect(at.read_reply(), 220); !greeting) return std::unexpected(greeting.error());
    } else {
      if (auto greeting = at.expect(at.read_reply(), 220); !greeting) return std::unexpected(greeting.error());
      if (auto sent = at.write_line("AUTH TLS"); !sent) return std::unexpected(sent.error());
      if (auto auth = at.expect(at.read_reply(), 234); !auth) return std::unexpected(auth.error());
      // Nothing may come before the server's side of the handshake; what did would pass for protected.
      if (at.replies.started()) return std::unexpected(at.fail(std::string(malformed_reply)));
      auto ssl = at.handshake(*at.wire, nullptr);
      if (!ssl) return std::unexpected(ssl.error());
      at.tls = *ssl;
    }
    connection.reset(new FtpConnection(std::move(state)));
    // The protocol wants PBSZ before PROT, with size 0 for TLS. PROT P must succeed, because
    // begin() makes a TLS handshake on each data connection and has no unencrypted path.
    if (auto pbsz = connection->command("PBSZ 0", 200); !pbsz) return std::unexpected(pbsz.error());
    if (auto prot = connection->command("PROT P", 200); !prot) return std::unexpected(prot.error());
    return {};
  }();
  seen = at.seen;  // `at` lives in `state` or in the connection until this returns
  if (!opened) return std::unexpected(opened.error());
  return connection;
}

FtpResult<FtpReply> FtpConnection::command(std::string_view line, int expected) {
  if (auto sent = state_->write_line(line); !sent) return std::unexpected(sent.error());
  return state_->expect(state_->read_reply(), expected);
}

FtpResult<void> FtpConnection::sign_in(std::string_view user, std::string_view password) {
  if (auto sent = state_->write_line("USER " + std::string(user)); !sent) return std::unexpected(sent.error());
  auto reply = state_->read_reply();
  if (!reply) return std::unexpected(reply.error());
  // The password goes out only when asked for; a server may answer USER with 230 straight away.
  // Other codes, such as 332 for an account, become failures with the server's own text.
  if (reply->code == 331) {
    if (auto sent = state_->write_line("PASS " + std::string(password)); !sent) return std::unexpected(sent.error());
    reply = state_->read_reply();
    if (!reply) return std::unexpected(reply.error());
  }
  if (reply->code != 230) return std::unexpected(state_->fail(reply->text, reply->code));
  return {};
}

void FtpConnection::set_deadline(Clock::time_point until, std::string text) {
  state_->until = until;
  state_->until_text = std::move(text);
}

void FtpConnection::clear_deadline() { state_->until.reset(); }

// A passive data connection for `command`, protected once the server accepts it.
FtpResult<std::unique_ptr<FtpConnection::Transfer>> FtpConnection::begin(std::string_view command) {
  // The order matters: the server must be listening and connected to before the command is sent,
  // and it starts its side of TLS only once it has accepted the command with 150 or 125.
  auto data = state_->open_data();
  if (!data) return std::unexpected(data.error());
  auto transfer = std::make_unique<Transfer>(std::move(*data));
  if (auto sent = state_->write_line(command); !sent) return std::unexpected(sent.error());
  auto start = state_->read_reply();
  if (!start) return std::unexpected(start.error());
  if (start->code != 150 && start->code != 125) return std::unexpected(state_->fail(start->text, start->code));
  auto ssl = state_->handshake(transfer->wire, state_->sessions.session);
  if (!ssl) return std::unexpected(ssl.error());
  transfer->tls = *ssl;
  // From here on the data moves at its pace, within the connection's deadline.
  transfer->wire.begin(state_->until.value_or(Clock::time_point::max()), state_->pace);
  return transfer;
}

// Closes the data connection and reads the transfer's final reply.
FtpResult<void> FtpConnection::finish(Transfer& transfer) {
  // The data connection ends before the reply is read, because a server may hold back its final
  // reply until then and the read would wait in vain.
  SSL_free(transfer.tls);
  transfer.tls = nullptr;
  transfer.socket.close();
  auto done = state_->read_reply();
  if (!done) return std::unexpected(done.error());
  if (done->code != 226 && done->code != 250) return std::unexpected(state_->fail(done->text, done->code));
  return {};
}

FtpResult<void> FtpConnection::receive(std::string_view command, const std::function<bool(std::string_view)>& take) {
  auto transfer = begin(command);
  if (!transfer) return std::unexpected(transfer.error());
  SSL* ssl = (*transfer)->tls;
  unsigned char chunk[65536];
  std::optional<FtpFailure> broken;
  bool taken = true;
  for (;;) {
    std::size_t n = 0;
    if (SSL_read_ex(ssl, chunk, sizeof chunk, &n) != 1) {
      // The end of the data: the server's close_notify, or the connection closed.
      int why = SSL_get_error(ssl, 0);
      Wire::Stop stop = (*transfer)->wire.stop();
      // A connection that closes without a close_notify also counts as the end of the data. The
      // final reply that finish() demands then tells whether the server considers the transfer
      // complete.
      if (why != SSL_ERROR_ZERO_RETURN && stop != Wire::Stop::closed) {
        broken = state_->fail(state_->io_failure((*transfer)->wire, ssl, false));
      }
      // A close without notice leaves an entry in the thread's error queue, which the next call on
      // the control connection could take for its own.
      ERR_clear_error();
      break;
    }
    (*transfer)->wire.carried(n);
    if (!take(std::string_view(reinterpret_cast<const char*>(chunk), n))) {
      taken = false;
      break;
    }
  }
  if (!broken && taken) SSL_shutdown(ssl);
  auto finished = finish(**transfer);
  // Stopping early is the caller's choice and counts as success, even if the server answers the
  // cut transfer with an error. A broken read outranks the final reply, which has been read in
  // either case.
  if (!taken) return {};
  if (broken) return std::unexpected(*broken);
  return finished;
}

FtpResult<std::string> FtpConnection::download(std::string_view command, std::uint64_t limit) {
  std::string bytes;
  // The chunk that crosses the limit is kept, so a result longer than `limit` tells the caller
  // that the data was too large. With a limit of 100,000 and chunks of 16,384 bytes, the seventh
  // brings 114,688 and ends the transfer.
  auto received = receive(command, [&](std::string_view chunk) {
    bytes.append(chunk);
    return bytes.size() <= limit;
  });
  if (bytes.size() > limit) return bytes;
  if (!received) return std::unexpected(received.error());
  return bytes;
}

FtpResult<void> FtpConnection::upload(std::string_view command, std::span<const unsigned char> bytes) {
  auto transfer = begin(command);
  if (!transfer) return std::unexpected(transfer.error());
  SSL* ssl = (*transfer)->tls;
  while (!bytes.empty()) {
    // One TLS record at a time, so the pace counts record by record.
    std::size_t written = 0;
    if (SSL_write_ex(ssl, bytes.data(), std::min<std::size_t>(bytes.size(), 16384), &written) != 1) {
      // The reason is read before the SSL is freed, as io_failure needs it. No close_notify is
      // sent, since that would present the cut-off data as a complete upload.
      FtpFailure broken = state_->fail(state_->io_failure((*transfer)->wire, ssl, true));
      SSL_free(ssl);
      (*transfer)->tls = nullptr;
      return std::unexpected(broken);
    }
    (*transfer)->wire.carried(written);
    bytes = bytes.subspan(written);
  }
  // Our close_notify ends the upload; the server's answers it before the socket closes.
  if (SSL_shutdown(ssl) == 0) SSL_shutdown(ssl);
  // The second shutdown may fail if the server simply closes. That does not fail the upload, which
  // finish() judges by the final reply.
  ERR_clear_error();
  return finish(**transfer);
}

void FtpConnection::quit() { (void)command("QUIT", 221); }

}  // namespace bq::remote
