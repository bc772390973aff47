// A scripted FTPS server in the test process, for what real servers never
// do: endless or dripping replies, 60,000-character lines, connections that
// end in the middle. Every control connection runs the test's script on a
// thread of its own; the server ends with the object.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "remote/records.h"

namespace bq::testing {

// The fingerprint a pinned login needs for the certificate in `pem`.
std::string fingerprint_of(const std::string& pem);

class ScriptedFtps {
 public:
  class Session;
  using Script = std::function<void(Session&)>;

  // Listens on `address` ("127.0.0.1" or "::1").
  ScriptedFtps(const std::string& certificate, const std::string& key, Script script,
               const std::string& address = "127.0.0.1");
  ~ScriptedFtps();
  ScriptedFtps(const ScriptedFtps&) = delete;
  ScriptedFtps& operator=(const ScriptedFtps&) = delete;
  std::uint16_t port() const { return port_; }
  // Every command line the sessions received, in order.
  std::vector<std::string> commands() const;

 private:
  friend class Session;
  void accept_loop();
  void note(const std::string& line);

  SSL_CTX* context_ = nullptr;
  Script script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> ending_{false};
  std::thread acceptor_;
  mutable std::mutex lock_;
  std::vector<std::string> commands_;
  std::vector<int> sockets_;
  std::vector<std::thread> sessions_;
};

// One connection (control or data), plain until start_tls().
class Stream {
 public:
  Stream(int socket, SSL_CTX* context) : socket_(socket), context_(context) {}
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  // False once the client has gone.
  bool send(std::string_view bytes);
  // The next line without its line break; none once the client has gone.
  std::optional<std::string> line();
  bool start_tls();
  // Reads up to `size` bytes from the socket itself (under any TLS); 0 at the end.
  std::size_t read_raw(std::size_t size);
  // Ends the connection: with TLS's close_notify first when `notify`.
  void close(bool notify = true);
  int socket() const { return socket_; }

 private:
  int socket_;
  SSL_CTX* context_;
  SSL* tls_ = nullptr;
  std::string buffered_;
};

class ScriptedFtps::Session : public Stream {
 public:
  Session(ScriptedFtps& server, int socket) : Stream(socket, server.context_), server_(server) {}
  ~Session();
  // Signs anyone in and answers AUTH, PBSZ, PROT, USER, PASS, TYPE, PWD
  // ("/srv"), CWD and, with a data listener, PASV and EPSV, until a command
  // whose verb is one of `verbs`; that command's line, or none once the
  // client has gone. Other commands are answered 502.
  std::optional<std::string> serve_until(std::initializer_list<std::string_view> verbs);
  // The data connection of the latest PASV or EPSV, protected.
  std::unique_ptr<Stream> accept_data();

 private:
  ScriptedFtps& server_;
  int data_listener_ = -1;
};

// A login for `server` with its certificate `pem` pinned, so each command is one connection.
remote::Login scripted_login(const ScriptedFtps& server, const std::string& pem, const std::string& host = "127.0.0.1");
// Reads commands until the client goes (or says QUIT, answered 221).
void hold(ScriptedFtps::Session& session);
// Sends `byte` every 20 ms for `limit`; false once the client went.
bool drip(Stream& stream, char byte, std::chrono::seconds limit);

}  // namespace bq::testing
