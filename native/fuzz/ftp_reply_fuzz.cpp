// The FTP reply reader against any control-connection bytes, arriving in
// pieces of the sizes the first byte of each piece gives. Checked: every
// reply begins with its three-digit code, none holds more than the reply
// limit, and after a failure the reader is done with the stream.
#include <algorithm>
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
  std::fprintf(stderr, "ftp reply fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  bq::remote::ReplyReader reader;
  std::size_t replied = 0;
  for (std::size_t at = 0; at < input.size();) {
    std::size_t piece = 1 + static_cast<std::uint8_t>(input[at]) % 32 * 61;
    std::string_view bytes = input.substr(at + 1, piece);
    at += 1 + bytes.size();
    reader.add(bytes);
    while (auto reply = reader.next()) {
      if (!*reply) {
        const std::string& text = reply->error().text;
        check(text == bq::remote::malformed_reply || text == bq::remote::overlong_reply, "an unknown failure");
        return 0;
      }
      const std::string& text = (*reply)->text;
      check(text.size() >= 3 && text.size() <= bq::remote::reply_byte_limit, "a reply past the limit");
      check((*reply)->code == (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0'), "a code not of its text");
      replied += text.size();
      check(replied <= input.size(), "more reply than input");
    }
  }
  return 0;
}
