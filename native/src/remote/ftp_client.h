// A small FTP client for FTPS: one control connection protected by TLS
// (explicit "AUTH TLS", or implicit on port 990), passive data connections to
// the control connection's own peer, protected by TLS that resumes the
// control connection's session, and every wait bounded. Each failure carries
// the reply code when the server answered.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

typedef struct ssl_st SSL;

namespace bq::remote {

struct FtpFailure {
  int code = 0;      // the reply code, 0 without a reply
  bool tls = false;     // the TLS negotiation failed
  bool lookup = false;  // the host name was not resolved (empty text: to no address)
  std::string text;
};

template <class T>
using FtpResult = std::expected<T, FtpFailure>;

struct FtpReply {
  int code = 0;
  std::string text;  // every line, joined by "\n"
};

// How certificates are judged: by the system's store and the host name, or
// pinned to a fingerprint (none: every certificate fails after being seen).
struct TlsTrust {
  bool validate = true;
  std::optional<std::string> expected;
};

// The SHA-256 of a DER certificate as 32 upper-case pairs joined by ":".
std::string certificate_fingerprint(std::span<const unsigned char> der);

// A text that may stand on a control line: no CR, LF or NUL.
bool fits_control_line(std::string_view text);

class FtpConnection {
 public:
  // Connects (20 s), protects the control connection and reads the greeting.
  // `seen` receives the fingerprint of the last certificate a handshake saw.
  static FtpResult<std::unique_ptr<FtpConnection>> open(const std::string& host, std::uint16_t port, TlsTrust trust,
                                                        std::optional<std::string>& seen);
  ~FtpConnection();
  FtpConnection(const FtpConnection&) = delete;
  FtpConnection& operator=(const FtpConnection&) = delete;

  // Sends one command and reads its reply; a code other than `expected` fails.
  FtpResult<FtpReply> command(std::string_view line, int expected);
  FtpResult<void> sign_in(std::string_view user, std::string_view password);
  // A transfer over a passive data connection: `command` (RETR, LIST, MLSD,
  // STOR) with the data read up to `limit` bytes, or `upload` written.
  FtpResult<std::string> download(std::string_view command, std::uint64_t limit);
  FtpResult<void> upload(std::string_view command, std::span<const unsigned char> bytes);
  void quit();

  struct State;

 private:
  struct Transfer {
    platform::File socket;
    SSL* tls = nullptr;
    Transfer(platform::File s, SSL* t) : socket(std::move(s)), tls(t) {}
    Transfer(Transfer&& other) noexcept : socket(std::move(other.socket)), tls(other.tls) { other.tls = nullptr; }
    Transfer& operator=(Transfer&&) = delete;
    ~Transfer();
  };

  explicit FtpConnection(std::unique_ptr<State> state);
  FtpResult<Transfer> begin(std::string_view command);
  FtpResult<void> finish(Transfer& transfer);
  std::unique_ptr<State> state_;
};

}  // namespace bq::remote
