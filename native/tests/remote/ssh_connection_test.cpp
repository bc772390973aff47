/*
 * Connects to a real sshd on the loopback address and checks each way a connection can end: an
 * unknown or changed host key, a failed sign-in, a missing SFTP service, a refused port, a silent
 * server. outcome() turns each attempt into one string, so tests compare whole results. A first
 * attempt without a trust key yields the fingerprint, which later logins pass back as trust_key.
 * Once accepted, the key is kept in remote-hosts.json, so the order of attempts within a test
 * matters.
 */
#include "remote/ssh_connection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "remote/remote_errors.h"
#include "remote/support/servers.h"
#include "support/temp_folder.h"

namespace bq::remote {
namespace {

using testing::test_account;

class SshConnection : public ::testing::Test {
 protected:
  SshConnection() : sshd_(temp_.path() + "/sshd") {}

  static std::string make(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
  }

  Login login(std::optional<std::string> password = test_account().password) const {
    Login out;
    out.server = Server{Protocol::Sftp, "127.0.0.1", sshd_.port(), test_account().user, std::nullopt};
    out.password = std::move(password);
    return out;
  }

  // XDG_CONFIG_HOME must be set before these tests run, because a std::string cannot be built from
  // the null pointer getenv returns otherwise.
  ConfigFolder config() const { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.brightquill.editor"; }
  std::string store_text() const { return testing::read_text(*config() + "/remote-hosts.json"); }

  // The exported failure of a connection, or "connected".
  std::string outcome(const Login& l, const SshTimes& times = {}) const {
    auto session = connect_sftp(config(), l, times);
    if (session) return "connected";
    return export_remote_error(std::move(session.error()));
  }

  // Connects without a trust key and cuts the fingerprint out of the refusal. It works only while
  // the store has no key for this server; after that the attempt no longer ends in
  // host-key-unknown.
  std::string trusted_key() {
    std::string unknown = outcome(login());
    const std::string prefix = "brightquill-remote:host-key-unknown:";
    EXPECT_TRUE(unknown.starts_with(prefix)) << unknown;
    return unknown.substr(prefix.size());
  }

  bq::testing::TempFolder temp_{"bq-ssh"};
  // Exists for its side effect: members are initialized in the order of declaration, so the folder
  // is made before sshd_ is constructed with its path.
  std::string made_ = make(temp_.path() + "/sshd");
  testing::Sshd sshd_;
};

TEST_F(SshConnection, NewKeyIsShownOnceStoredBeforeSignInAndAChangedKeyIsRefused) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  Login other = login();
  // A well-formed fingerprint that belongs to no key here: 32 digest bytes take 43 base64
  // characters without padding. With the 7 of "SHA256:" that gives the 50 checked below.
  other.trust_key = "SHA256:" + std::string(43, 'A');
  std::string unknown = outcome(other);
  EXPECT_TRUE(unknown.starts_with("brightquill-remote:host-key-unknown:SHA256:")) << "a trust key for another key";
  std::string fingerprint = trusted_key();
  EXPECT_EQ(unknown, "brightquill-remote:host-key-unknown:" + fingerprint);
  EXPECT_EQ(fingerprint.size(), 50u);
  EXPECT_TRUE(fingerprint.starts_with("SHA256:"));
  // Neither the refused attempts nor a wrong trust key may write the store. The check needs a
  // config folder in which no earlier connection has stored a key.
  EXPECT_FALSE(std::filesystem::exists(*config() + "/remote-hosts.json"));
  EXPECT_EQ(sshd_.log().find("userauth-request"), std::string::npos) << "no sign-in before the key is judged";

  // The right fingerprint with a wrong password: the sign-in fails, yet the key must already be in
  // the store, which proves that storing comes first.
  Login wrong = login("not the password");
  wrong.trust_key = fingerprint;
  EXPECT_EQ(outcome(wrong), "brightquill-remote:sign-in-failed:bqtest");
  std::string key = "sftp://127.0.0.1:" + std::to_string(sshd_.port());
  EXPECT_EQ(store_text(), "{\n  \"" + key + "\": \"" + fingerprint + "\"\n}");

  // This login has no trust key, so it can succeed only through the key stored by the failed
  // attempt above.
  EXPECT_EQ(outcome(login()), "connected");
  // A matching stored key: a trust key is ignored and the store is not written.
  Login again = login();
  again.trust_key = "SHA256:" + std::string(43, 'B');
  std::string before = store_text();
  EXPECT_EQ(outcome(again), "connected");
  EXPECT_EQ(store_text(), before);

  sshd_.swap_host_keys();
  std::string changed = outcome(login());
  ASSERT_TRUE(changed.starts_with("brightquill-remote:host-key-changed:SHA256:")) << changed;
  // Passes back the very fingerprint the server now presents. The answer must stay the same
  // refusal, since trust_key counts only for a server without a stored key.
  Login insisting = login();
  insisting.trust_key = changed.substr(std::string("brightquill-remote:host-key-changed:").size());
  EXPECT_EQ(outcome(insisting), changed) << "a changed key is never trusted through trustKey";
}

TEST_F(SshConnection, KeyFilesSignInAndTellAnEncryptedKeyApart) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  std::string fingerprint = trusted_key();
  // With a key file set, the password field carries the passphrase of that key, so std::nullopt
  // means that none was given.
  auto with_key = [&](const std::string& key_file, std::optional<std::string> password) {
    Login l = login(std::move(password));
    l.trust_key = fingerprint;
    l.server.key_file = key_file;
    return outcome(l);
  };
  struct Case {
    std::string name;
    std::string arguments;
    std::string passphrase;
  };
  // The cases cross key types with containers: the OpenSSH format, which ssh-keygen writes by
  // default, the older PEM and PKCS8. An empty passphrase marks a key that must sign in without
  // any secret.
  const Case cases[] = {
      {"openssh_ed25519", "-t ed25519", ""},
      {"pem_rsa", "-t rsa -b 2048 -m PEM", ""},
      {"pem_ec", "-t ecdsa -m PEM", ""},
      {"pkcs8_rsa", "-t rsa -b 2048 -m PKCS8", ""},
      {"openssh_rsa_encrypted", "-t rsa -b 2048", "secret words"},
      {"pkcs8_ec_encrypted", "-t ecdsa -m PKCS8", "secret words"},
  };
  for (const Case& c : cases) {
    std::string path = sshd_.make_client_key(c.name, c.arguments, c.passphrase);
    if (c.passphrase.empty()) {
      EXPECT_EQ(with_key(path, std::nullopt), "connected") << c.name;
    } else {
      // The last part tells the caller which secret to ask for: "passphrase" for the key file
      // here, "password" for the account below.
      EXPECT_EQ(with_key(path, std::nullopt), "brightquill-remote:password-needed:passphrase") << c.name;
      EXPECT_EQ(with_key(path, c.passphrase), "connected") << c.name;
    }
  }
  EXPECT_NE(sshd_.log().find("rsa-sha2-512"), std::string::npos) << "RSA keys sign with SHA-2";

  // A key file of spaces means a password sign-in.
  EXPECT_EQ(with_key("   ", test_account().password), "connected");
  EXPECT_EQ(with_key("  ", std::nullopt), "brightquill-remote:password-needed:password");
  EXPECT_EQ(with_key(temp_.path() + "/missing", std::nullopt),
            "Could not read the key file: No such file or directory (os error 2)");

  // A key the server does not know: refused, and no password attempt follows.
  std::string stranger = temp_.path() + "/stranger";
  testing::shell("ssh-keygen -q -t ed25519 -N '' -f " + stranger);
  // The log already holds the password sign-in from above, so only what is added after this point
  // may be searched.
  std::string before = sshd_.log();
  EXPECT_EQ(with_key(stranger, test_account().password), "brightquill-remote:sign-in-failed:bqtest");
  std::string after = sshd_.log().substr(before.size());
  EXPECT_EQ(after.find("method password"), std::string::npos) << after;
}

TEST_F(SshConnection, ServerWithoutSftpIsNamed) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  // A second server with a folder and port of its own, while sshd_ keeps running. Being new to the
  // store, it needs its own round of asking for the fingerprint.
  testing::Sshd plain(make(temp_.path() + "/plain"), {.sftp = false});
  Login l = login();
  l.server.port = plain.port();
  std::string unknown = outcome(l);
  l.trust_key = unknown.substr(std::string("brightquill-remote:host-key-unknown:").size());
  EXPECT_TRUE(outcome(l).starts_with("The server has no SFTP service: ")) << outcome(l);
}

TEST_F(SshConnection, RefusedPortAndSilentServer) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  Login refused = login();
  refused.server.port = testing::free_port();
  // The message must repeat the host as typed, spaces included. "Connection refused" shows that
  // the address was still understood.
  refused.server.host = " 127.0.0.1 ";
  EXPECT_EQ(outcome(refused), "Could not connect to  127.0.0.1 : Connection refused (os error 111)");

  // Nothing ever accepts on this socket. The kernel still completes the TCP connection from the
  // backlog, so the client connects and then waits for a greeting that does not come.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::listen(listener, 4);
  // The socket was bound to port 0, so the port the system chose has to be read back.
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  Login silent = login();
  silent.server.port = ntohs(address.sin_port);
  silent.server.host = " 127.0.0.1";
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(outcome(silent), " 127.0.0.1 did not answer in time.");
  auto took = std::chrono::steady_clock::now() - started;
  // The default wait is about 20 s. The lower bound rules out an early failure that carries the
  // same words, the upper one a second full wait.
  EXPECT_GE(took, std::chrono::milliseconds(19800));
  EXPECT_LT(took, std::chrono::seconds(23));
  ::close(listener);
}

}  // namespace
}  // namespace bq::remote
