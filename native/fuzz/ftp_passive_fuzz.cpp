// The data ports of 227 and 229 replies in any text: no input may crash or
// take more than linear time, and a port found is written in the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "remote/ftp_client.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "ftp passive fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  if (auto port = bq::remote::passive_port(reply)) {
    check(*port > 0, "port 0");
    check(reply.find(std::to_string(*port % 256)) != std::string_view::npos, "a port not in the reply");
    check(reply.find(',') != std::string_view::npos, "a port without its numbers");
  }
  if (auto port = bq::remote::extended_passive_port(reply)) {
    check(*port > 0, "port 0");
    check(reply.find(std::to_string(*port)) != std::string_view::npos, "a port not in the reply");
    check(reply.find('(') != std::string_view::npos && reply.find(')') != std::string_view::npos,
          "a port outside brackets");
  }
  return 0;
}
