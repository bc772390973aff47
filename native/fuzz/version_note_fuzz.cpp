// The version note of a release executable: any bytes give no version or a
// non-empty text of at most 64 bytes without NULs, found inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "updates/package_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto version = bq::updates::version_in_executable(std::span(data, size));
  if (!version) return 0;
  if (version->empty() || version->size() > bq::updates::version_note_size ||
      version->find('\0') != std::string::npos ||
      std::string_view(reinterpret_cast<const char*>(data), size).find(*version) == std::string_view::npos) {
    std::abort();
  }
  return 0;
}
