/*
 * Starts real servers as child processes, points them at configuration and keys made in a test's
 * folder, and ends them when their objects are destroyed. The network servers follow one path:
 * choose a port, spawn the server, then probe the port until it accepts or the attempt is given
 * up. They log in one machine account, which is set up on first use and shared between test
 * processes under a file lock. The keyring instead waits for a file that its session script
 * writes, and the local sftp-server talks over two pipes. Much of this needs root, such as adding
 * the account and giving files away.
 */
#include "remote/support/servers.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "remote/remote_errors.h"

namespace bq::testing {
namespace {

// Gives the child's pid as soon as the fork succeeds, so a failed exec is not seen here: the child
// then ends with status 127 and the caller finds out by waiting for it. execv does no PATH search,
// so argv[0] must be a full path. With `own_group` the child leads a new process group whose
// number is its pid, which lets end_process signal its descendants too.
pid_t spawn(const std::vector<std::string>& argv, bool own_group) {
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (own_group) ::setpgid(0, 0);
    // The pointers lead into the child's own copy of `argv`, which stays in place until execv
    // replaces the process; the list must end with a null pointer.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// Asks the process to end, waits until it has, and sets the caller's pid to -1, so a second call
// does nothing. With `group` the signal goes to the whole group, but only its leader is waited
// for.
void end_process(pid_t& pid, bool group) {
  // To kill(), 0 means the caller's own group and -1 means every process it may signal, so an
  // unset pid must never get that far.
  if (pid <= 0) return;
  ::kill(group ? -pid : pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid = -1;
}

// A completed connect is the proof that the server listens. The connection is closed at once, so a
// server sees a short, silent connection before the first real client.
bool port_open(std::uint16_t port, bool ipv6) {
  int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ok = false;
  if (ipv6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ::close(fd);
  return ok;
}

// Waits until the started server accepts on `port`; false (and the server
// ended) when it exits or takes more than five seconds.
bool listening(pid_t& pid, std::uint16_t port, bool ipv6 = false) {
  // 200 rounds with 25 ms of sleep make up the five seconds.
  for (int wait = 0; wait < 200; ++wait) {
    if (port_open(port, ipv6)) return true;
    int status = 0;
    // This also reaps a server that has exited, for example because its port was taken. Its number
    // may then be used again by the system, so `pid` is cleared to keep end_process from
    // signalling a stranger.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // The process is still alive here but never accepted, so it has to be ended before the caller
  // tries another port.
  end_process(pid, false);
  return false;
}

}  // namespace

// std::system gives a wait status, not an exit code: after "exit 3" it is 768 on Linux, and
// WEXITSTATUS turns that into 3. A command that did not exit by itself gives -1.
int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A missing file reads as an empty text, not as an error. test_account and Keyring rely on this to
// see that a file has not been made yet.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces what the file held. The stream closes on return, so the text has been handed to the
// system before a server is started that reads it.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Binds to port 0, which makes the kernel choose an unused port, and reads the choice back with
// getsockname. The socket is closed before the return, so another process can take the port in the
// meantime; that is why the servers retry with a new one.
std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // getsockname reads this as the room available and writes back the length used.
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The static local runs the setup once per process, even with several threads; if the setup
// throws, the next call tries again. Between processes the file lock does the same job: the first
// one sets the password and the later ones read it.
const TestAccount& test_account() {
  static const TestAccount account = [] {
    TestAccount out;
    const std::string secret = "/var/tmp/brightquill-bqtest-password";
    // The lock covers everything from the account lookup to the rename of the password file, so
    // two processes can't both set a password.
    int lock = ::open("/var/tmp/brightquill-bqtest.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ::flock(lock, LOCK_EX);
    // The exit status is not needed, as the lookup further down decides whether there is an
    // account.
    if (::getpwnam(out.user.c_str()) == nullptr) shell("useradd -m -s /bin/sh " + out.user + " 2>/dev/null");
    out.password = read_text(secret);
    // Empty means that no password has been stored on this machine yet. An account that exists
    // without the file gets a new password too.
    if (out.password.empty()) {
      out.password = remote::random_hex(12);
      // The account gets the password before the file does. If chpasswd fails, nothing is stored
      // and a later run starts over instead of reading a password that does not work.
      if (shell("echo '" + out.user + ":" + out.password + "' | chpasswd") != 0) {
        throw std::runtime_error("chpasswd failed");
      }
      // The text goes to a side file that is then renamed over the real name, so the real name
      // holds either nothing or the whole password, even if the process dies halfway.
      write_text(secret + ".new", out.password);
      ::chmod((secret + ".new").c_str(), 0600);
      ::rename((secret + ".new").c_str(), secret.c_str());
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    // Looked up again because the account may have been added just now. getpwnam returns storage
    // that a later call may overwrite, so the numbers are copied out.
    const passwd* entry = ::getpwnam(out.user.c_str());
    if (entry == nullptr) throw std::runtime_error("no test account");
    out.uid = entry->pw_uid;
    out.gid = entry->pw_gid;
    return out;
  }();
  return account;
}

// An empty optional gives a login without a password, while leaving the argument out gives the
// account's real one.
remote::Login account_login(remote::Protocol protocol, std::uint16_t port, std::optional<std::string> password) {
  remote::Login out;
  out.server = remote::Server{protocol, "127.0.0.1", port, test_account().user, std::nullopt};
  out.password = std::move(password);
  return out;
}

// The file is written by the test process and then handed to the account, which therefore may
// change it over SFTP or FTP. An existing file of that name is replaced.
std::string put_account_file(const std::string& folder, const std::string& name, const std::string& content) {
  std::string path = folder + "/" + name;
  write_text(path, content);
  ::chown(path.c_str(), test_account().uid, test_account().gid);
  return path;
}

// The order matters: the account must exist before sshd runs with an AllowUsers line that names
// it, and the host keys must exist before start() writes a configuration that points to them.
Sshd::Sshd(std::string folder, SshdOptions options) : folder_(std::move(folder)), options_(std::move(options)) {
  test_account();
  ::mkdir("/run/sshd", 0755);
  // sshd reads the authorized keys as the account, so the folders must let it through.
  ::chmod(folder_.c_str(), 0755);
  ::chmod(std::filesystem::path(folder_).parent_path().c_str(), 0755);
  // Starts with no authorized key, so public key logins fail until make_client_key adds one.
  write_text(folder_ + "/authorized_keys", "");
  make_host_keys();
  start();
}

Sshd::~Sshd() { stop(); }

// The old files are removed first because ssh-keygen asks before it overwrites a key, and no one
// is there to answer.
void Sshd::make_host_keys() {
  for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
    std::string path = folder_ + "/hk_" + type;
    ::unlink(path.c_str());
    ::unlink((path + ".pub").c_str());
    shell(std::string("ssh-keygen -q -t ") + type + " -N '' -f " + path);
  }
}

// Writes the configuration and starts sshd, trying up to 20 ports. The text is built once with a
// mark in place of the port, since the port is all that changes between attempts.
void Sshd::start() {
  std::string config = "ListenAddress 127.0.0.1:%PORT%\n";
  for (const char* type : {"ed25519", "ecdsa", "rsa"}) config += "HostKey " + folder_ + "/hk_" + type + "\n";
  config += "PidFile " + folder_ +
            "/pid\n"
            "UsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
            "StrictModes no\nAllowUsers bqtest\nPermitRootLogin no\nLogLevel DEBUG3\n"
            "AuthorizedKeysFile " +
            folder_ + "/authorized_keys\n";
  // A command of the caller's wins over the built-in server. With `sftp` false and no command
  // there is no Subsystem line, so sshd refuses requests for sftp.
  if (!options_.subsystem.empty()) {
    config += "Subsystem sftp " + options_.subsystem + "\n";
  } else if (options_.sftp) {
    config += "Subsystem sftp internal-sftp -l DEBUG3 " + options_.sftp_flags + "\n";
  }
  for (int attempt = 0; attempt < 20; ++attempt) {
    // The first attempt of a restart keeps the earlier port, so the address a client has stored
    // stays valid. A new port is chosen only on the first start or after a failed attempt, so
    // callers should read port() again after a restart.
    if (attempt > 0 || port_ == 0) port_ = free_port();
    std::string text = config;
    // 6 is the length of "%PORT%".
    text.replace(text.find("%PORT%"), 6, std::to_string(port_));
    write_text(folder_ + "/sshd_config", text);
    // -D keeps sshd in the foreground. Without it the spawned process would fork and exit, and
    // `pid_` would no longer name the server. -E appends to the log, so log() still has the lines
    // from before a restart.
    pid_ = spawn({"/usr/sbin/sshd", "-D", "-f", folder_ + "/sshd_config", "-E", folder_ + "/sshd.log"}, false);
    if (listening(pid_, port_)) return;
  }
  throw std::runtime_error("sshd did not start: " + log());
}

// Fits SshdOptions::subsystem, which start() places after "Subsystem sftp".
std::string hostile_sftp(const std::string& mode) {
  return "/usr/bin/python3 " + std::string(BQ_SOURCE_DIR) + "/tests/remote/support/hostile_sftp.py " + mode;
}

void Sshd::stop() { end_process(pid_, false); }

void Sshd::restart() {
  stop();
  start();
}

// sshd loads its host keys when it starts, so it is stopped first. As start() tries the old port
// first, a client normally meets the same address with different keys.
void Sshd::swap_host_keys() {
  stop();
  make_host_keys();
  start();
}

std::string Sshd::log() const { return read_text(folder_ + "/sshd.log"); }

// The account owns the new folder but not its parent, which must stay open to it for passing
// through, so the parent's mode is set again.
std::string Sshd::make_user_folder(const std::string& name) const {
  std::string path = folder_ + "/" + name;
  ::mkdir(path.c_str(), 0755);
  ::chown(path.c_str(), test_account().uid, test_account().gid);
  ::chmod(folder_.c_str(), 0755);
  return path;
}

// `arguments` goes into the command unquoted, so it can hold several options such as "-t ed25519".
// `passphrase` stands in single quotes: an empty one makes an unencrypted key, and it must not
// contain a single quote itself.
std::string Sshd::make_client_key(const std::string& name, const std::string& arguments,
                                  const std::string& passphrase) {
  std::string path = folder_ + "/" + name;
  shell("ssh-keygen -q " + arguments + " -N '" + passphrase + "' -f " + path);
  // Appending keeps earlier keys authorized. sshd reads the file at each login, so no restart is
  // needed.
  std::ofstream(folder_ + "/authorized_keys", std::ios::app) << read_text(path + ".pub");
  return path;
}

// "set -e" stops at the first command that fails, which then gives the exception below. One
// request, leaf.csr, is signed three times, so leaf.pem, second.pem and expired.pem share a key
// and names but are different certificates. The last gets -1 days, which puts its end date in the
// past.
void make_certificates(const std::string& folder) {
  const std::string f = folder + "/";
  std::string script =
      "set -e; cd " + folder +
      ";"
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=bq-test-ca 2>/dev/null;"
      "openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj /CN=localhost 2>/dev/null;"
      "printf 'subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n' > leaf.ext;"
      "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out leaf.pem -days 2 -extfile leaf.ext "
      "2>/dev/null;"
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.pem -days 2 -subj /CN=localhost "
      "-addext subjectAltName=IP:127.0.0.1 2>/dev/null;"
      "openssl req -newkey rsa:2048 -nodes -keyout other.key -out other.csr -subj /CN=elsewhere 2>/dev/null;"
      "printf 'subjectAltName=DNS:elsewhere.example\\n' > other.ext;"
      "openssl x509 -req -in other.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out other.pem -days 2 -extfile "
      "other.ext "
      "2>/dev/null;"
      "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out second.pem -days 3 -extfile "
      "leaf.ext "
      "2>/dev/null;"
      "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out expired.pem -days -1 -extfile "
      "leaf.ext "
      "2>/dev/null";
  if (shell(script) != 0) throw std::runtime_error("openssl could not make the certificates");
}

// The server runs with the given certificate and key, and both passive ports and listening port
// change with each attempt. The folder "empty" is there for vsftpd's secure_chroot_dir, which has
// to exist.
Vsftpd::Vsftpd(std::string folder, const std::string& certificate, const std::string& key, bool implicit,
               std::uint16_t port, bool ipv6)
    : folder_(std::move(folder)) {
  test_account();
  ::mkdir((folder_ + "/empty").c_str(), 0555);
  for (int attempt = 0; attempt < 20; ++attempt) {
    // `implicit` wins over a given `port`; only without both is a free one chosen.
    port_ = implicit ? 990 : port != 0 ? port : free_port();
    // Start of a range of up to 21 ports for passive data connections: 50000 gives 50000 to 50020,
    // while 65530 is cut off at 65535.
    std::uint16_t low = free_port();
    // The lines for IPv6 come last because they set listen and listen_ipv6 anew, and the later
    // value counts. background=NO keeps the spawned process as the server, so `pid_` stays right.
    std::string config =
        "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port_) +
        "\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\nchmod_enable=YES\nssl_enable=YES\n"
        "rsa_cert_file=" +
        certificate + "\nrsa_private_key_file=" + key +
        "\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES\nrequire_ssl_reuse=YES\npasv_enable=YES\n"
        "pasv_address=127.0.0.1\npasv_min_port=" +
        std::to_string(low) + "\npasv_max_port=" + std::to_string(low + 20 > 65535 ? 65535 : low + 20) +
        "\nsecure_chroot_dir=" + folder_ +
        "/empty\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\nbackground=NO\nlog_ftp_protocol=YES\n"
        "xferlog_enable=YES\nxferlog_std_format=NO\nvsftpd_log_file=" +
        folder_ + "/vsftpd.log\n" + (implicit ? "implicit_ssl=YES\n" : "") +
        (ipv6 ? "listen=NO\nlisten_ipv6=YES\nlisten_address6=::1\n" : "");
    write_text(folder_ + "/vsftpd.conf", config);
    pid_ = spawn({"/usr/sbin/vsftpd", folder_ + "/vsftpd.conf"}, false);
    if (listening(pid_, port_, ipv6)) return;
    // A fixed port would be the same in the next attempt, so trying again is left out.
    if (implicit || port != 0) break;
  }
  // A throw from a constructor skips the destructor, but no server is left over: listening() has
  // already ended or reaped the one from each failed attempt.
  throw std::runtime_error("vsftpd did not start");
}

Vsftpd::~Vsftpd() { end_process(pid_, false); }

std::string Vsftpd::log() const { return read_text(folder_ + "/vsftpd.log"); }

// Takes the machine-wide lock first, which may block until other servers are gone, and only then
// starts the server. The lock is held until the destructor.
PureFtpd::PureFtpd(std::string folder, const std::string& certificate, const std::string& key,
                   const std::vector<std::string>& flags) {
  test_account();
  // Finds the limit only when "-y" is an argument of its own, followed by its value as the next
  // one. Written together as one argument it would not be seen, and the server would take the
  // shared lock.
  bool counts_sessions = std::find(flags.begin(), flags.end(), "-y") != flags.end();
  // O_CLOEXEC keeps the descriptor out of the server process, so closing it here is enough to
  // release the lock.
  lock_ = ::open("/var/tmp/brightquill-pure-ftpd-sessions.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
  if (lock_ >= 0) ::flock(lock_, counts_sessions ? LOCK_EX : LOCK_SH);
  const std::string pem = folder + "/pure-ftpd.pem";
  // The server is given a single PEM file, so the key and the certificate are joined in it.
  write_text(pem, read_text(key) + read_text(certificate));
  ::chmod(pem.c_str(), 0600);
  for (int attempt = 0; attempt < 20; ++attempt) {
    port_ = free_port();
    std::uint16_t low = free_port();
    std::vector<std::string> argv = {"/opt/brightquill-test/pure-ftpd/usr/sbin/pure-ftpd",
                                     "-S",
                                     "127.0.0.1," + std::to_string(port_),
                                     "-l",
                                     "unix",
                                     "-Y",
                                     "2",
                                     "-2",
                                     pem,
                                     "-p",
                                     std::to_string(low) + ":" + std::to_string(low + 20 > 65535 ? 65535 : low + 20),
                                     "-f",
                                     "none",
                                     "-E",
                                     "-A"};
    // Removes by position, so "-A" must stay the last entry of the list above.
    argv.erase(argv.end() - 1);  // no chroot: the tests use absolute paths
    argv.insert(argv.end(), flags.begin(), flags.end());
    pid_ = spawn(argv, false);
    if (listening(pid_, port_)) return;
  }
  // The destructor does not run after the throw, so the lock is released here; otherwise this
  // process would go on blocking others.
  if (lock_ >= 0) ::close(lock_);
  throw std::runtime_error("pure-ftpd did not start");
}

PureFtpd::~PureFtpd() {
  // The server ends before the lock is released, so a server with a session limit can't start
  // while this one still counts in the scoreboard.
  end_process(pid_, false);
  if (lock_ >= 0) ::close(lock_);
}

// The script unlocks the keyring, stores the bus address and then becomes a long sleep, because
// dbus-run-session closes the bus when its command ends. The address is moved into place whole, so
// the loop below never reads half of it. The own group lets kill() reach the shell and the bus as
// well.
Keyring::Keyring(const std::string& folder) : folder_(folder) {
  std::string address_file = folder + "/bus-address";
  std::string script =
      "eval \"$(printf testpw | gnome-keyring-daemon --unlock --components=secrets)\"; echo "
      "\"$DBUS_SESSION_BUS_ADDRESS\" > " +
      address_file + ".new; mv " + address_file + ".new " + address_file + "; exec sleep 100000";
  pid_ = spawn({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script}, true);
  // 400 rounds of 25 ms wait about ten seconds.
  for (int wait = 0; wait < 400; ++wait) {
    std::string address = read_text(address_file);
    if (!address.empty()) {
      while (!address.empty() && address.back() == '\n') address.pop_back();
      ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  throw std::runtime_error("the keyring did not start");
}

Keyring::~Keyring() { kill(); }

// resume() comes first because a stopped process does not act on SIGTERM until it is continued.
// Calling this again, as the destructor does after a test's own call, has no effect.
void Keyring::kill() {
  resume();
  end_process(pid_, true);
}

// Asks the bus for the process instead of using `pid_`, which is only the session's launcher. The
// call depends on the bus address that the constructor put into the environment.
void Keyring::pause() {
  // The process that owns the Secret Service name, as the bus knows it.
  const std::string answer = folder_ + "/keyring-owner";
  std::string text;
  auto at = std::string::npos;
  for (int wait = 0; wait < 400 && at == std::string::npos; ++wait) {
    if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));  // the name comes a moment late
    shell(
        "gdbus call --address \"$DBUS_SESSION_BUS_ADDRESS\" --dest org.freedesktop.DBus --object-path "
        "/org/freedesktop/DBus --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets > " +
        answer + " 2>/dev/null");
    text = read_text(answer);
    at = text.find("uint32 ");
  }
  ::unlink(answer.c_str());
  if (at == std::string::npos) throw std::runtime_error("no keyring process: " + text);
  // The answer looks like "(uint32 4242,)". "uint32 " is found at 1 and is 7 long, so the number
  // starts at 8, and stol stops at the comma with 4242.
  paused_ = static_cast<pid_t>(std::stol(text.substr(at + 7)));
  ::kill(paused_, SIGSTOP);
}

// Does nothing unless a process is paused, so it can be called at any time.
void Keyring::resume() {
  if (paused_ <= 0) return;
  ::kill(paused_, SIGCONT);
  paused_ = -1;
}

// The child reads from `to` and writes to `from`. O_CLOEXEC drops the four original pipe ends at
// exec, while the copies made by dup2 stay open as 0 and 1. If the child kept the writing end of
// its own input, it would never see that input end.
LocalSftpServer::LocalSftpServer(const std::vector<std::string>& arguments, const std::string& log_path,
                                 bool as_nobody) {
  int to[2];
  int from[2];
  if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(to[0], 0);
    ::dup2(from[1], 1);
    // With -e the sftp-server logs to its standard error, which is this file; earlier content is
    // kept.
    int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(log, 2);
    std::vector<std::string> argv;
    // setpriv changes the user and then executes the server in the same process, so `pid_` names
    // the server in both cases.
    if (as_nobody) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.push_back("/usr/lib/openssh/sftp-server");
    argv.push_back("-e");
    argv.push_back("-l");
    argv.push_back("DEBUG3");
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(to[0]);
  ::close(from[1]);
  // Only the parent's ends are left open on this side, so a read reports the end of the stream
  // once the server has exited.
  to_ = to[1];
  from_ = from[0];
}

// Closing the pipes is what makes the server end, as it sees the end of its input. It has to come
// before waitpid, which would otherwise wait forever.
LocalSftpServer::~LocalSftpServer() {
  ::close(to_);
  ::close(from_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

// The deadline is fixed once, so a text that goes out in several pieces shares one time limit.
// Empty input gives All at once.
LocalSftpServer::Written LocalSftpServer::write(std::span<const unsigned char> bytes,
                                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!bytes.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{to_, POLLOUT, 0};
    if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) == 0) return Written::TimedOut;
    ssize_t n = ::write(to_, bytes.data(), bytes.size());
    // An interrupted write sent nothing, so it is tried again within the time that is left.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Written::Failed;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return Written::All;
}

// Gives the number of bytes, which may be less than the buffer holds, 0 when the time runs out,
// and -1 for an error or the end of the stream. read() itself reports the end as 0, so it is
// turned into -1 to keep it apart from a timeout.
int LocalSftpServer::read(std::span<unsigned char> buffer, std::chrono::milliseconds timeout) {
  pollfd wait{from_, POLLIN, 0};
  int ready = ::poll(&wait, 1, static_cast<int>(timeout.count()));
  if (ready == 0) return 0;
  ssize_t n = ::read(from_, buffer.data(), buffer.size());
  return n > 0 ? static_cast<int>(n) : -1;
}

}  // namespace bq::testing
