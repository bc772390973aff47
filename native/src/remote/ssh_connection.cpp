/*
 * Builds a signed-in SFTP session on libssh and adapts its channel to the byte stream SftpClient
 * speaks over. connect_sftp goes strictly in order: stored key lookup, TCP, SSH handshake, host
 * key verdict, sign-in, channel, subsystem, SFTP start. A failure at any step returns a text and
 * lets the owning handles release what was opened so far. The setup deadline covers the work up to
 * the handshake; after that each wait is bounded by the silence time, which ChannelStream puts
 * back after every write.
 */
#include "remote/ssh_connection.h"

#include <libssh/libssh.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <mutex>

#include "platform/config_files.h"
#include "platform/tcp_connect.h"
#include "remote/passwords.h"
#include "remote/remote_errors.h"

namespace bq::remote {
namespace {

using Clock = std::chrono::steady_clock;

// Ends a live connection before freeing the session, so one deleter serves a session dropped at
// any stage of the setup.
struct SessionDeleter {
  void operator()(ssh_session session) const {
    if (ssh_is_connected(session) != 0) ssh_disconnect(session);
    ssh_free(session);
  }
};
using SessionHandle = std::unique_ptr<std::remove_pointer_t<ssh_session>, SessionDeleter>;

struct ChannelDeleter {
  void operator()(ssh_channel channel) const { ssh_channel_free(channel); }
};
using ChannelHandle = std::unique_ptr<std::remove_pointer_t<ssh_channel>, ChannelDeleter>;

struct KeyDeleter {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using KeyHandle = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyDeleter>;

// libssh takes the timeout as two options that add up: 2500 ms becomes 2 seconds and 500000
// microseconds. A deadline already passed is raised to 1 ms, so neither part can be negative and
// they are not both zero.
void set_timeout(ssh_session session, std::chrono::milliseconds left) {
  if (left.count() < 1) left = std::chrono::milliseconds(1);
  long seconds = static_cast<long>(left.count() / 1000);
  long micros = static_cast<long>((left.count() % 1000) * 1000);
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &seconds);
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT_USEC, &micros);
}

// Borrows the session and channel, so both must outlive it.
class ChannelStream : public SftpStream {
 public:
  ChannelStream(ssh_session session, ssh_channel channel, std::chrono::milliseconds silence)
      : session_(session), channel_(channel), silence_(silence) {}

  // ssh_channel_write waits for room in the server's window as long as the
  // session's timeout, then answers how much it sent; the timeout is set to
  // what is left of this write's one deadline before every call.
  Written write(std::span<const unsigned char> bytes, std::chrono::milliseconds timeout) override {
    const auto deadline = Clock::now() + timeout;
    Written out = Written::All;
    while (!bytes.empty()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        out = Written::TimedOut;
        break;
      }
      set_timeout(session_, left);
      int n = ssh_channel_write(channel_, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
      // The channel's state is checked even after a count that looks good, since bytes handed to a
      // closed or ended channel will get no reply.
      if (n < 0 || ssh_channel_is_open(channel_) == 0 || ssh_channel_is_eof(channel_) != 0) {
        out = Written::Failed;
        break;
      }
      // A call may send only part of the bytes; the rest goes out in the next round under the same
      // deadline.
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    // The session's timeout is shared by other libssh calls, so every way out of the loop must
    // restore it, or they would inherit the last small remainder.
    set_timeout(session_, silence_);
    return out;
  }

  int read(std::span<unsigned char> buffer, std::chrono::milliseconds timeout) override {
    auto deadline = Clock::now() + timeout;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return 0;
      int n = ssh_channel_read_timeout(channel_, buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0,
                                       static_cast<int>(left));
      if (n > 0) return n;
      // Zero bytes can mean a quiet channel or an ended one. Only an ended one gives -1; a quiet
      // one loops until less than a millisecond is left, and then the result is 0.
      if (n < 0 || ssh_channel_is_eof(channel_) != 0 || ssh_channel_is_open(channel_) == 0) return -1;
    }
  }

  std::string error() override {
    // The closed channel is reported first, because libssh's own error text may be empty when the
    // server simply ended the stream.
    if (ssh_channel_is_eof(channel_) != 0 || ssh_channel_is_open(channel_) == 0) {
      return "The server closed the connection.";
    }
    std::string text = ssh_get_error(session_);
    return text.empty() ? "The connection to the server failed." : text;
  }

 private:
  ssh_session session_;
  ssh_channel channel_;
  std::chrono::milliseconds silence_;
};

// Owns the whole chain. The members must stay in this order: stream_ takes raw pointers from
// session_ and channel_, and client_ keeps a reference to stream_, so each is built after what it
// uses.
class LibsshSession : public SftpSession {
 public:
  LibsshSession(SessionHandle session, ChannelHandle channel, const SshTimes& times)
      : session_(std::move(session)),
        channel_(std::move(channel)),
        stream_(session_.get(), channel_.get(), times.silence),
        client_(stream_, times.silence, times.pace) {}
  ~LibsshSession() override {
    // A channel belongs to its session, so it has to be freed while the session still exists.
    channel_.reset();
    session_.reset();
  }
  SftpClient& client() override { return client_; }

 private:
  SessionHandle session_;
  ChannelHandle channel_;
  ChannelStream stream_;
  SftpClient client_;
};

// None when the key cannot be fetched or hashed. The hash buffer is allocated by libssh and must
// go back through its own cleaning call, after the text has been made from it.
std::optional<std::string> server_fingerprint(ssh_session session) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session, &key) != SSH_OK) return std::nullopt;
  KeyHandle held(key);
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return std::nullopt;
  std::string out = fingerprint_text(hash, length);
  ssh_clean_pubkey_hash(&hash);
  return out;
}

// Records that the loader asked for a passphrase: the key is encrypted.
int note_passphrase_asked(const char*, char*, size_t, int, int, void* asked) {
  *static_cast<bool*>(asked) = true;
  // A failure makes the import give up instead of trying an empty passphrase; load_key then reads
  // the flag to learn why.
  return -1;
}

struct KeyLoad {
  KeyHandle key;
  std::string error;  // empty with a key; "passphrase" for an encrypted key without one
};

// Three results: a key, "passphrase" when the caller should ask for one, or a sentence for the
// user. A wrong passphrase gives the sentence, since one was supplied and asking was not the
// problem.
KeyLoad load_key(const std::string& path, const std::optional<std::string>& passphrase) {
  auto text = platform::read_whole_file(path);
  if (!text) return {nullptr, "Could not read the key file: " + text.error().text()};
  bool asked = false;
  ssh_key key = nullptr;
  int status = ssh_pki_import_privkey_base64(text->c_str(), passphrase ? passphrase->c_str() : nullptr,
                                             note_passphrase_asked, &asked, &key);
  // Wiped before the status is looked at, so the private key's text does not stay in this buffer
  // on any path.
  OPENSSL_cleanse(text->data(), text->size());
  if (status == SSH_OK && key != nullptr) return {KeyHandle(key), {}};
  if (asked && !passphrase) return {nullptr, "passphrase"};
  return {nullptr, std::string("Could not read the key file: ") +
                       (passphrase ? "it is not a private key this program can read, or the passphrase is wrong."
                                   : "it is not a private key this program can read.")};
}

}  // namespace

std::string fingerprint_text(const unsigned char* digest, std::size_t length) {
  // A 32-byte digest needs 44 characters, and the extra one is for the NUL that EVP_EncodeBlock
  // writes. After the resize to 44, dropping the single "=" leaves 43.
  std::string base64(4 * ((length + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, static_cast<int>(length));
  base64.resize(static_cast<std::size_t>(n));
  while (!base64.empty() && base64.back() == '=') base64.pop_back();
  return "SHA256:" + base64;
}

HostKeyVerdict check_server_key(const HostKeyCheck& check, const std::string& fingerprint) {
  // A stored key decides alone. With A stored and B presented the verdict is Changed even if
  // trust_key is B, so accepting a new key for a known server requires removing the old entry
  // first.
  if (check.stored) return *check.stored == fingerprint ? HostKeyVerdict::Trusted : HostKeyVerdict::Changed;
  return check.trust_key && *check.trust_key == fingerprint ? HostKeyVerdict::Trusted : HostKeyVerdict::Unknown;
}

std::expected<std::unique_ptr<SftpSession>, std::string> connect_sftp(const ConfigFolder& folder, const Login& login,
                                                                      const SshTimes& times) {
  const Server& server = login.server;
  const std::string target = credential_target(server);
  auto stored = lookup_trusted_server(folder, server);
  if (!stored) return std::unexpected(stored.error());
  HostKeyCheck check{*stored, login.trust_key};
  const std::string host = trim_space(server.host);
  const std::string user = trim_space(server.user);

  // One deadline for TCP and handshake together: with the default 20 seconds, a TCP connect that
  // took 15 leaves 5 for ssh_connect.
  const auto deadline = Clock::now() + times.setup;
  auto late = [&] { return std::unexpected(server.host + " did not answer in time."); };
  auto socket = platform::connect_tcp(host, server.port, deadline);
  if (!socket) {
    if (socket.error().timed_out) return late();
    return std::unexpected("Could not connect to " + server.host + ": " + socket.error().text);
  }

  SessionHandle session(ssh_new());
  if (!session) {
    return std::unexpected("Could not connect to " + server.host + ": the SSH client could not start.");
  }
  int no = 0;
  unsigned int port = server.port;
  // Stops libssh from reading the user's and system's SSH configuration files, which could change
  // the host, port or user set here.
  ssh_options_set(session.get(), SSH_OPTIONS_PROCESS_CONFIG, &no);
  ssh_options_set(session.get(), SSH_OPTIONS_HOST, host.c_str());
  ssh_options_set(session.get(), SSH_OPTIONS_PORT, &port);
  ssh_options_set(session.get(), SSH_OPTIONS_USER, user.c_str());
  // release gives up the socket's ownership; otherwise both the socket object and the session
  // would close the same descriptor.
  socket_t fd = static_cast<socket_t>(socket->release());
  ssh_options_set(session.get(), SSH_OPTIONS_FD, &fd);  // the session closes it from here on
  set_timeout(session.get(), std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  if (ssh_connect(session.get()) != SSH_OK) {
    // libssh reports a timeout like any other error, so the clock decides. With a 20-second setup,
    // a failure at 19.9 seconds counts as late, while one at 3 seconds keeps libssh's text.
    if (Clock::now() + std::chrono::milliseconds(200) >= deadline) return late();
    return std::unexpected("Could not connect to " + server.host + ": " + ssh_get_error(session.get()));
  }

  auto fingerprint = server_fingerprint(session.get());
  if (!fingerprint) {
    return std::unexpected("Could not connect to " + server.host + ": the server's host key could not be read.");
  }
  // This must come before any password or key is used. Both refusals carry the presented
  // fingerprint, so the caller can show it.
  switch (check_server_key(check, *fingerprint)) {
    case HostKeyVerdict::Unknown:
      return std::unexpected(remote_error_owned("host-key-unknown", std::move(*fingerprint)));
    case HostKeyVerdict::Changed:
      return std::unexpected(remote_error_owned("host-key-changed", std::move(*fingerprint)));
    case HostKeyVerdict::Trusted: break;
  }
  // With nothing stored, a Trusted verdict means trust_key equals the presented fingerprint, so
  // exactly that key is saved. If it cannot be saved, the connection ends here.
  if (!check.stored && login.trust_key) {
    if (auto kept = set_trusted_server(folder, server, login.trust_key); !kept) return std::unexpected(kept.error());
  }
  set_timeout(session.get(), times.silence);

  Login secrets;  // the password text, wiped when it goes
  // A password in the login wins over the saved credential. The same value serves as the key
  // file's passphrase or as the account password, depending on the branch below.
  secrets.password = login.password ? login.password : read_credential(target);
  int outcome;
  if (server.key_file && !trim_space(*server.key_file).empty()) {
    KeyLoad loaded = load_key(*server.key_file, secrets.password);
    if (loaded.error == "passphrase") return std::unexpected(remote_error("password-needed", "passphrase"));
    if (!loaded.key) return std::unexpected(loaded.error);
    outcome = ssh_userauth_publickey(session.get(), nullptr, loaded.key.get());
  } else {
    if (!secrets.password) return std::unexpected(remote_error("password-needed", "password"));
    outcome = ssh_userauth_password(session.get(), nullptr, secrets.password->c_str());
  }
  // A partial success means the server wants a further method; only one is tried here, so it
  // counts as a refusal.
  if (outcome == SSH_AUTH_DENIED || outcome == SSH_AUTH_PARTIAL) {
    return std::unexpected(remote_error("sign-in-failed", user));
  }
  if (outcome != SSH_AUTH_SUCCESS) return std::unexpected(std::string(ssh_get_error(session.get())));
  // Runs only after the server has accepted the sign-in, so a mistyped password is not remembered.
  // It gets the login as passed in, not the credential read above.
  if (auto remembered = remember_password(login); !remembered) return std::unexpected(remembered.error());

  // Declared after the session, so an early return destroys the channel first.
  ChannelHandle channel(ssh_channel_new(session.get()));
  if (!channel || ssh_channel_open_session(channel.get()) != SSH_OK) {
    return std::unexpected(std::string(ssh_get_error(session.get())));
  }
  if (ssh_channel_request_subsystem(channel.get(), "sftp") != SSH_OK) {
    return std::unexpected("The server has no SFTP service: " + std::string(ssh_get_error(session.get())));
  }
  auto out = std::make_unique<LibsshSession>(std::move(session), std::move(channel), times);
  if (auto started = out->client().start(); !started) {
    return std::unexpected("The server has no SFTP service: " + started.error());
  }
  return std::unique_ptr<SftpSession>(std::move(out));
}

}  // namespace bq::remote
