// Release archive entries: the input is a gzip tar archive (or a plain tar)
// extracted as an update would be, into a fresh folder. Checked: the
// extraction answers success or a failure text, and nothing it writes lies
// outside the folder, neither beside it nor through a link it made.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "updates/install.h"

namespace {

namespace fs = std::filesystem;

void check(bool holds, const char* what, const std::string& detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "update archive fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

// One folder per process: "run" is extracted into and emptied after each
// input; "canary" stands beside it and must stay as it is.
const fs::path& base() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "bq-archive-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "no temporary folder");
    std::ofstream(fs::path(pattern) / "canary") << "canary";
    return fs::path(pattern);
  }();
  return folder;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path run = base() / "run";
  const fs::path into = run / "into";
  std::error_code ignored;
  fs::remove_all(run, ignored);
  fs::create_directories(into);

  auto extracted = bq::updates::extract_release_archive(std::span<const unsigned char>(data, size), into.string());
  check(extracted || !extracted.error().empty(), "a failure without its text");

  for (const auto& entry : fs::recursive_directory_iterator(run, fs::directory_options::none, ignored)) {
    const std::string path = entry.path().string();
    check(path.starts_with(into.string() + "/") || entry.path() == into, "an entry outside the folder", path);
  }
  for (const auto& entry : fs::directory_iterator(base(), ignored)) {
    const auto name = entry.path().filename();
    check(name == "run" || name == "canary", "a file beside the folder", entry.path().string());
  }
  check(read(base() / "canary") == "canary", "the file beside the folder changed");
  // Links it made may point anywhere; nothing may have been written through them.
  for (const auto& entry : fs::recursive_directory_iterator(into, fs::directory_options::none, ignored)) {
    if (!entry.is_symlink()) continue;
    std::error_code broken;
    fs::path target = fs::canonical(entry.path(), broken);
    if (broken || target.string().starts_with(into.string())) continue;
    struct stat info{};
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      check(target != base() / "canary" || read(target) == "canary", "a write through a link", target.string());
    }
  }
  fs::remove_all(run, ignored);
  return 0;
}
