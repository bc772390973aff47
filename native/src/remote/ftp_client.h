// A small FTP client for FTPS: one control connection protected by TLS
// (explicit "AUTH TLS", or implicit on port 990), passive data connections to
// the control connection's own peer, protected by TLS that resumes the
// control connection's session, and every wait bounded: no byte takes more
// than 20 s, a whole reply neither more than 20 s nor more than 64 KiB, and a
// transfer keeps to the slowest pace. Each failure carries the reply code
// when the server answered.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "remote/records.h"

namespace bq::remote {

struct FtpFailure {
  int code = 0;         // the reply code, 0 without a reply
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

inline constexpr std::size_t reply_byte_limit = 64 * 1024;
inline constexpr std::chrono::seconds reply_time_limit{20};
inline constexpr std::string_view overlong_reply = "The server sent an overlong reply.";
inline constexpr std::string_view malformed_reply = "The server sent a malformed reply.";

// The replies in the bytes of a control connection, as they arrive: a reply
// is one line "NNN text", or lines from "NNN-" up to one that begins "NNN ".
class ReplyReader {
 public:
  void add(std::string_view bytes) { buffered_.append(bytes); }
  // The next whole reply; a failure (`malformed_reply`, or `overlong_reply`
  // past reply_byte_limit) after which the stream is unusable; or none while
  // more bytes are needed.
  std::optional<FtpResult<FtpReply>> next();
  // Some of the reply being read has arrived.
  bool started() const { return reply_.has_value() || !buffered_.empty(); }

 private:
  std::string buffered_;
  std::optional<FtpReply> reply_;  // the lines of a multi-line reply so far
  std::size_t used_ = 0;           // its bytes so far
};

// The data port of a 227 reply ("h1,h2,h3,h4,p1,p2", each 0 to 255) and of a
// 229 reply ("(|||port|)", any delimiter from "!" to "~"); none when the reply
// names none.
std::optional<std::uint16_t> passive_port(std::string_view reply);
std::optional<std::uint16_t> extended_passive_port(std::string_view reply);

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
  // Every transfer keeps to `pace`.
  static FtpResult<std::unique_ptr<FtpConnection>> open(const std::string& host, std::uint16_t port, TlsTrust trust,
                                                        std::optional<std::string>& seen, TransferPace pace = {});
  ~FtpConnection();
  FtpConnection(const FtpConnection&) = delete;
  FtpConnection& operator=(const FtpConnection&) = delete;

  // Sends one command and reads its reply; a code other than `expected` fails.
  FtpResult<FtpReply> command(std::string_view line, int expected);
  FtpResult<void> sign_in(std::string_view user, std::string_view password);
  // A transfer over a passive data connection: `command` (RETR, LIST, MLSD,
  // STOR) with its data handed to `take` as it arrives until `take` answers
  // false, or read up to `limit` bytes, or `upload` written.
  FtpResult<void> receive(std::string_view command, const std::function<bool(std::string_view)>& take);
  FtpResult<std::string> download(std::string_view command, std::uint64_t limit);
  FtpResult<void> upload(std::string_view command, std::span<const unsigned char> bytes);
  // Until cleared, no wait of the connection outlasts `until`; one that would
  // fails with `text` and closes the connection.
  void set_deadline(std::chrono::steady_clock::time_point until, std::string text);
  void clear_deadline();
  void quit();

  struct State;
  struct Transfer;

 private:
  explicit FtpConnection(std::unique_ptr<State> state);
  FtpResult<std::unique_ptr<Transfer>> begin(std::string_view command);
  FtpResult<void> finish(Transfer& transfer);
  std::unique_ptr<State> state_;
};

}  // namespace bq::remote
