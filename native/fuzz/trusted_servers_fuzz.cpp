// The reader of "remote-hosts.json" against any file content. Checked: what
// it reads is written back in a form that reads as the same map, and writing
// that again gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "remote/trusted_servers.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "trusted servers fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto servers = bq::remote::parse_trusted_servers(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!servers) return 0;
  const std::string written = bq::remote::write_trusted_servers(*servers);
  auto again = bq::remote::parse_trusted_servers(written);
  check(again.has_value(), "the written form does not read");
  check(*again == *servers, "the written form reads as another map");
  check(bq::remote::write_trusted_servers(*again) == written, "writing twice differs");
  check(servers->empty() == (written == "{}"), "an empty map is not written as {}");
  return 0;
}
