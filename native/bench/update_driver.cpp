// A whole-process driver of the update download and signature check, so that
// bench/updates.sh times them the way it times curl and openssl:
//   update_driver download <site> <version>          the release download of a portable copy
//   update_driver verify <file> <signature> <pin.pem>  the signature check with its hash
// download prints the saved file's size or the failure sentence; verify prints
// the signer's subject and the file's SHA-256.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "updates/download.h"
#include "updates/signature.h"

namespace {

class QuietHost : public bq::updates::UpdateHost {
 public:
  void emit_to_all(std::string_view, const nlohmann::ordered_json&) override {}
  void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}
  bool has_window(std::string_view) override { return false; }
  std::expected<void, std::string> focus_window(std::string_view) override { return {}; }
  std::expected<void, std::string> build_window(const bq::updates::WindowBuild&) override { return {}; }
  std::expected<bq::updates::WindowState, std::string> window_state(std::string_view) override { return {}; }
  std::expected<void, std::string> change_window(std::string_view, bq::updates::WindowChange, int, int) override {
    return {};
  }
  void show_warning(std::string_view, std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: update_driver download <site> <version> | verify <file> <signature> <pin.pem>\n");
    return 2;
  }
  std::string mode = argv[1];
  if (mode == "download") {
    bq::updates::Updates updates;
    QuietHost host;
    bq::updates::UpdateSettings settings{"com.brightquill.editor", "1.0.0", argv[2], "", ""};
    auto ready = bq::updates::download_installer(updates, host, settings, argv[3]);
    // An unsigned release ends at the signature check; its size shows the transfer was whole.
    if (!ready) {
      std::printf("%s\n", ready.error().c_str());
      return 0;
    }
    std::printf("%ju\n", static_cast<std::uintmax_t>(std::filesystem::file_size(ready->path)));
    return 0;
  }
  if (mode == "verify" && argc >= 5) {
    std::ifstream in(argv[4]);
    std::stringstream pem;
    pem << in.rdbuf();
    auto verified = bq::updates::verify_signature(argv[2], argv[3], pem.str());
    if (!verified) {
      std::printf("%s\n", verified.error().c_str());
      return 1;
    }
    std::printf("%s\n%s\n", verified->subject.c_str(), verified->sha256.c_str());
    return 0;
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
