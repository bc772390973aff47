// The real parts of the update tests: a per-run PKI made with the openssl
// command, a loopback HTTPS server, signed releases on it, and a host that
// records events and window changes.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "updates/update_host.h"

namespace bq::updates::testing {

// A release executable as far as an update reads one: a 64-bit ELF header,
// one note segment holding the version note of `version` (nothing when it is
// empty), then `rest`.
std::string release_executable(std::string_view version, std::string_view rest = "");

// The gzip tar archive of an install folder that holds `files` (name and
// content; an executable file for the name "brightquill").
std::string release_archive(const std::vector<std::pair<std::string, std::string>>& files);

// The server and its certificates, started once per test program; the tests'
// HTTPS client trusts its CA through SSL_CERT_FILE.
class UpdateServer {
 public:
  static UpdateServer& get();

  // The site address of a scenario ("https://127.0.0.1:<port>/<scenario>/").
  std::string site(std::string_view scenario) const;
  // Writes `content` at `path` under the server's root ("<scenario>/whats-new.html").
  void put(std::string_view path, std::string_view content) const;
  // Signs the file at `path` with the certificate `signer` ("signer",
  // "expired-signer", ...) into `path` + ".p7s", with more openssl `options`.
  void sign(std::string_view path, std::string_view signer, std::string_view options = "") const;
  std::string root_path(std::string_view path) const { return root_ + "/" + std::string(path); }
  std::string certificate(std::string_view name) const;  // PEM text of "<name>.pem"
  // The request lines logged so far ("<path>\t<User-Agent>").
  std::vector<std::string> requests() const;

  // Settings for `scenario`, trusting the publisher CA.
  UpdateSettings settings(std::string_view scenario, std::string_view version = "1.2.3") const;

 private:
  UpdateServer();
  std::string dir_, root_, pki_;
  int port_ = 0;
  int pid_ = -1;
};

struct Event {
  std::string window;  // empty: every window
  std::string name;
  nlohmann::ordered_json payload;
};

class RecordingHost : public UpdateHost {
 public:
  void emit_to_all(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view window, std::string_view event, const nlohmann::ordered_json& payload) override;
  bool has_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> build_window(const WindowBuild& build) override;
  std::expected<WindowState, std::string> window_state(std::string_view label) override;
  std::expected<void, std::string> change_window(std::string_view label, WindowChange change, int a, int b) override;
  void show_warning(std::string_view title, std::string_view text) override;

  std::vector<Event> events();
  // The "stage" of every progress event, in order.
  std::vector<std::string> stages();

  std::vector<std::string> windows{"main"};
  std::vector<WindowBuild> built;
  std::vector<std::string> changes;  // "SetInnerSize 460x160", "Center", ...
  WindowState state{1, 460, 280, false};
  std::vector<std::string> warnings;

 private:
  std::mutex lock_;
  std::vector<Event> events_;
};

}  // namespace bq::updates::testing
