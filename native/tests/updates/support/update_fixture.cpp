/*
 * Builds what the update tests feed to the updater and records what comes back. One shared server
 * object makes a PKI by script, forks a Python HTTPS server on a root folder and learns its port
 * from the child's first output line; tests then put files under that root and sign them with the
 * openssl command. Release executables and archives are returned as byte strings, ready to be put
 * on the server. The recording host answers window and event calls by appending to lists, with a
 * lock around the events alone.
 */
#include "updates/support/update_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/temp_folder.h"

namespace bq::updates::testing {
namespace {

std::string scripts() { return std::string(BQ_SOURCE_DIR) + "/../scripts"; }

// A nonzero shell status becomes an exception, so a failed tool stops the fixture here and not
// later at a file it should have written.
void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A file that can't be opened reads as empty text, so callers can't tell it from an empty file.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the low byte first over bytes that `out` must already hold; nothing is grown. The value
// 62 in 2 bytes becomes 3e 00.
void put_le(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xff);
}

}  // namespace

std::string release_executable(std::string_view version, std::string_view rest) {
  // The note is a 12-byte header, a 12-byte name (11 letters and a zero) and 64 bytes for the
  // version, 88 in all, so `rest` starts at 64 + 56 + 88 = 208.
  constexpr std::size_t header = 64, program_header = 56, note = 12 + 12 + 64;
  std::string out(header + program_header + note, '\0');
  const char ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
  out.replace(0, sizeof ident, ident, sizeof ident);
  put_le(out, 16, 2, 2);   // an executable
  put_le(out, 18, 62, 2);  // x86-64
  put_le(out, 20, 1, 4);
  put_le(out, 32, header, 8);  // program headers
  put_le(out, 52, header, 2);
  put_le(out, 54, program_header, 2);
  // With an empty version the program header count is 0, so a reader that walks the headers finds
  // no note, although its bytes are still laid out below.
  put_le(out, 56, version.empty() ? 0 : 1, 2);
  std::size_t ph = header;
  put_le(out, ph, 4, 4);  // a note segment
  put_le(out, ph + 4, 4, 4);
  // File offset, virtual address and physical address all become 120, right behind the single
  // program header.
  for (std::size_t field : {8, 16, 24}) put_le(out, ph + field, header + program_header, 8);
  put_le(out, ph + 32, note, 8);
  put_le(out, ph + 40, note, 8);
  put_le(out, ph + 48, 4, 8);
  std::size_t at = header + program_header;
  put_le(out, at, 12, 4);
  put_le(out, at + 4, 64, 4);
  put_le(out, at + 8, 1, 4);
  out.replace(at + 12, 11, "Brightquill");
  // Both lengths are cut to 64 alike, so the replacement never shifts the bytes behind it; a
  // shorter version keeps the zeros of the initial fill after it.
  out.replace(at + 24, std::min<std::size_t>(version.size(), 64), version.substr(0, 64));
  return out + std::string(rest);
}

// Packs with -C and "." so that entries are relative to the install folder and don't carry the
// temporary folder's name. The archive is written beside the tree, not inside it, or tar would
// meet its own output.
std::string release_archive(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string tree = bq::testing::make_temp_folder("bq-release-tree");
  for (const auto& [name, content] : files) {
    std::string path = tree + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    // Tar records the mode, so the execute bit has to be set before packing. The whole relative
    // name must match; the same name in a subfolder stays a plain file.
    if (name == "brightquill") std::filesystem::permissions(path, std::filesystem::perms(0755));
  }
  run("tar czf '" + tree + ".tar.gz' -C '" + tree + "' .");
  std::string archive = read_all(tree + ".tar.gz");
  std::error_code ignored;
  std::filesystem::remove_all(tree, ignored);
  std::filesystem::remove(tree + ".tar.gz", ignored);
  return archive;
}

// The first call starts the server and later calls share it. If the constructor throws, the static
// stays unset and the next call tries again.
UpdateServer& UpdateServer::get() {
  static UpdateServer server;
  return server;
}

UpdateServer::UpdateServer() : dir_(bq::testing::make_temp_folder("bq-update-server")) {
  root_ = dir_ + "/root";
  pki_ = dir_ + "/pki";
  std::filesystem::create_directories(root_);
  run(scripts() + "/update_pki.sh " + pki_);
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  // The child's standard output becomes the pipe, and both original ends are closed, so the pipe
  // ends when the server does.
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::string script = scripts() + "/update_server.py";
    std::string cert = pki_ + "/tls-leaf.pem", key = pki_ + "/tls-leaf.key";
    execlp("python3", "python3", script.c_str(), root_.c_str(), cert.c_str(), key.c_str(), nullptr);
    // Reached only when exec fails. _exit skips the exit handlers and buffered output copied from
    // the parent.
    _exit(127);
  }
  // The parent's write end has to go before the read loop; otherwise a child that dies early would
  // never give end of file and the loop would hang.
  close(out[1]);
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // Empty or non-numeric text gives 0, so a child that ended before printing a port is caught by
  // the next check.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("the update server did not start");
  ::setenv("SSL_CERT_FILE", (pki_ + "/tls-ca.pem").c_str(), 1);
  // The server ends with the test program.
  static int pid = pid_;
  // atexit takes a plain function, so the handler can't capture members and uses static copies.
  // This one is built before the handler is registered and therefore destroyed after it has run.
  static std::string dir = dir_;
  std::atexit([] {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  });
}

std::string UpdateServer::site(std::string_view scenario) const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/" + std::string(scenario) + "/";
}

void UpdateServer::put(std::string_view path, std::string_view content) const {
  std::string full = root_path(path);
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream(full, std::ios::binary | std::ios::trunc) << content;
}

void UpdateServer::sign(std::string_view path, std::string_view signer, std::string_view options) const {
  std::string full = root_path(path);
  std::string name(signer);
  // The file must be put before it is signed, and signed again if its content changes. -binary
  // keeps openssl from converting line ends, so the signature covers the exact bytes served.
  run("openssl cms -sign -binary -outform DER -in '" + full + "' -out '" + full + ".p7s' -signer '" + pki_ + "/" +
      name + ".pem' -inkey '" + pki_ + "/" + name + ".key' " + std::string(options));
}

std::string UpdateServer::certificate(std::string_view name) const {
  return read_all(pki_ + "/" + std::string(name) + ".pem");
}

std::vector<std::string> UpdateServer::requests() const {
  std::vector<std::string> lines;
  std::ifstream in(root_ + "/requests.log");
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

UpdateSettings UpdateServer::settings(std::string_view scenario, std::string_view version) const {
  return UpdateSettings{"com.brightquill.editor", std::string(version), site(scenario),
                        "CN=Brightquill, O=Tavrin LLC, L=Portland, S=Oregon, C=US", certificate("publisher-ca")};
}

void RecordingHost::emit_to_all(std::string_view event, const nlohmann::ordered_json& payload) {
  std::lock_guard hold(lock_);
  events_.push_back({"", std::string(event), payload});
}

void RecordingHost::emit_to(std::string_view window, std::string_view event, const nlohmann::ordered_json& payload) {
  std::lock_guard hold(lock_);
  events_.push_back({std::string(window), std::string(event), payload});
}

bool RecordingHost::has_window(std::string_view label) {
  return std::find(windows.begin(), windows.end(), label) != windows.end();
}

std::expected<void, std::string> RecordingHost::focus_window(std::string_view label) {
  changes.push_back("Focus " + std::string(label));
  return {};
}

// A built window counts as open from here on, so a later has_window finds its label.
std::expected<void, std::string> RecordingHost::build_window(const WindowBuild& build) {
  built.push_back(build);
  windows.push_back(build.label);
  return {};
}

std::expected<WindowState, std::string> RecordingHost::window_state(std::string_view) { return state; }

std::expected<void, std::string> RecordingHost::change_window(std::string_view, WindowChange change, int a, int b) {
  // Indexed by the enumerator's value, so the list has to keep the order of WindowChange.
  static const char* names[] = {"Unmaximize",    "SetResizable", "SetMaximizable", "SetMinimizable",
                                "RemoveMinSize", "SetMinSize",   "SetInnerSize",   "Center"};
  std::string text = names[static_cast<int>(change)];
  // Two changes read a and b as a size and three read a as a flag, so SetResizable with 0 gives
  // "SetResizable off"; the others ignore both.
  if (change == WindowChange::SetMinSize || change == WindowChange::SetInnerSize) {
    text += " " + std::to_string(a) + "x" + std::to_string(b);
  } else if (change == WindowChange::SetResizable || change == WindowChange::SetMaximizable ||
             change == WindowChange::SetMinimizable) {
    text += a ? " on" : " off";
  }
  changes.push_back(text);
  return {};
}

void RecordingHost::show_warning(std::string_view title, std::string_view text) {
  warnings.push_back(std::string(title) + "|" + std::string(text));
}

// Returns a copy made under the lock, so callers such as stages can loop over it without holding
// the lock.
std::vector<Event> RecordingHost::events() {
  std::lock_guard hold(lock_);
  return events_;
}

std::vector<std::string> RecordingHost::stages() {
  std::vector<std::string> out;
  for (const auto& event : events()) {
    if (event.name == "brightquill-update-progress") out.push_back(event.payload["stage"]);
  }
  return out;
}

}  // namespace bq::updates::testing
