// Real servers for the remote tests: an OpenSSH sshd on 127.0.0.1 with a
// throw-away account, a local sftp-server over pipes, and a throw-away
// Secret Service keyring.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "remote/records.h"
#include "remote/sftp_client.h"

namespace bq::testing {

// The bytes of a text, for the calls that take bytes.
inline std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Runs a shell command; its exit status.
int shell(const std::string& command);
std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);
std::uint16_t free_port();

// The account "bqtest", made once per machine with a random password that is
// kept in a root-only file, so parallel tests agree on it.
struct TestAccount {
  std::string user = "bqtest";
  std::string password;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
};
const TestAccount& test_account();

// The account's login at 127.0.0.1:`port`.
remote::Login account_login(remote::Protocol protocol, std::uint16_t port,
                            std::optional<std::string> password = test_account().password);
// A file in `folder` owned by the account.
std::string put_account_file(const std::string& folder, const std::string& name, const std::string& content);

struct SshdOptions {
  bool sftp = true;
  std::string sftp_flags;  // added to "internal-sftp -l DEBUG3"
  std::string subsystem;   // a command that serves "sftp" in place of internal-sftp
};

// The command of a subsystem that runs hostile_sftp.py in `mode`.
std::string hostile_sftp(const std::string& mode);

class Sshd {
 public:
  // Keys, configuration and log live in `folder`.
  explicit Sshd(std::string folder, SshdOptions options = {});
  ~Sshd();
  Sshd(const Sshd&) = delete;
  Sshd& operator=(const Sshd&) = delete;

  std::uint16_t port() const { return port_; }
  std::string log() const;
  // A folder owned by the account, for files of one test.
  std::string make_user_folder(const std::string& name) const;
  // New host keys, and the server started again with them.
  void swap_host_keys();
  // An authorized client key "<folder>/<name>" made with ssh-keygen `arguments`.
  std::string make_client_key(const std::string& name, const std::string& arguments, const std::string& passphrase);
  void restart();

 private:
  void make_host_keys();
  void start();
  void stop();

  std::string folder_;
  SshdOptions options_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// Certificates made with the openssl tool in `folder`: a CA ("ca.pem"), a
// leaf it signed for 127.0.0.1, ::1 and localhost ("leaf.pem", "leaf.key"),
// and a self-signed one ("self.pem", "self.key"), one it signed for another
// name ("other.pem", "other.key"), a second one and an expired one for the
// leaf's names ("second.pem", "expired.pem", both with "leaf.key").
void make_certificates(const std::string& folder);

// vsftpd with explicit TLS (implicit on port 990 when `implicit`) and a
// protocol log, on 127.0.0.1 (on ::1 when `ipv6`).
class Vsftpd {
 public:
  // `port` 0 picks a free one.
  Vsftpd(std::string folder, const std::string& certificate, const std::string& key, bool implicit = false,
         std::uint16_t port = 0, bool ipv6 = false);
  ~Vsftpd();
  Vsftpd(const Vsftpd&) = delete;
  Vsftpd& operator=(const Vsftpd&) = delete;
  std::uint16_t port() const { return port_; }
  std::string log() const;

 private:
  std::string folder_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// pure-ftpd with TLS required, MLST/MLSD and SITE CHMOD; `flags` are added.
// Every pure-ftpd on the machine counts its users' sessions in one shared
// scoreboard, so a server with a per-user limit ("-y") runs alone: it holds a
// machine-wide lock that the other servers share.
class PureFtpd {
 public:
  PureFtpd(std::string folder, const std::string& certificate, const std::string& key,
           const std::vector<std::string>& flags = {});
  ~PureFtpd();
  PureFtpd(const PureFtpd&) = delete;
  PureFtpd& operator=(const PureFtpd&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  int lock_ = -1;
};

// A Secret Service in a private D-Bus session; the process's
// DBUS_SESSION_BUS_ADDRESS points at it while it lives.
class Keyring {
 public:
  explicit Keyring(const std::string& folder);
  ~Keyring();
  // Ends the bus and the keyring, as when the service goes away.
  void kill();
  // Stops the keyring's process: the bus still takes every call and nothing
  // answers them, until resume.
  void pause();
  void resume();

 private:
  std::string folder_;
  pid_t pid_ = -1;
  pid_t paused_ = -1;
};

// sftp-server as a child process over two pipes, optionally as another user.
class LocalSftpServer : public remote::SftpStream {
 public:
  explicit LocalSftpServer(const std::vector<std::string>& arguments, const std::string& log_path,
                           bool as_nobody = false);
  ~LocalSftpServer() override;
  Written write(std::span<const unsigned char> bytes, std::chrono::milliseconds timeout) override;
  int read(std::span<unsigned char> buffer, std::chrono::milliseconds timeout) override;
  std::string error() override { return "The server closed the connection."; }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

}  // namespace bq::testing
