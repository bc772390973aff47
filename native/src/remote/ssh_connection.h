// One SSH-2 connection for one command: the host key judged against the
// trusted-server store right after the key exchange (before any sign-in), one
// sign-in with a key file or a password, and the "sftp" subsystem.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "remote/records.h"
#include "remote/sftp_client.h"
#include "remote/trusted_servers.h"

namespace bq::remote {

enum class HostKeyVerdict { Trusted, Unknown, Changed };

struct HostKeyCheck {
  std::optional<std::string> stored;
  std::optional<std::string> trust_key;
};

// The verdict on a presented key, by its "SHA256:" fingerprint: a stored key
// must match; without one only the accepted trust key passes.
HostKeyVerdict check_server_key(const HostKeyCheck& check, const std::string& fingerprint);

// The OpenSSH form of a SHA-256 digest: "SHA256:" and unpadded Base64.
std::string fingerprint_text(const unsigned char* digest, std::size_t length);

// An SFTP session on a signed-in connection; the connection ends when it goes.
class SftpSession {
 public:
  virtual ~SftpSession() = default;
  virtual SftpClient& client() = 0;
};

struct SshTimes {
  std::chrono::milliseconds setup = std::chrono::seconds(20);
  std::chrono::milliseconds silence = std::chrono::seconds(60);
  TransferPace pace;
};

std::expected<std::unique_ptr<SftpSession>, std::string> connect_sftp(const ConfigFolder& folder, const Login& login,
                                                                      const SshTimes& times = {});

}  // namespace bq::remote
