#include "remote/records.h"

#include <openssl/crypto.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace bq::remote {

Login::~Login() {
  if (password) OPENSSL_cleanse(password->data(), password->size());
}

std::string trim_space(std::string_view text) {
  auto length = static_cast<std::int32_t>(text.size());
  std::int32_t start = 0;
  while (start < length) {
    std::int32_t next = start;
    UChar32 c;
    U8_NEXT(text.data(), next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  std::int32_t end = length;
  while (end > start) {
    std::int32_t previous = end;
    UChar32 c;
    U8_PREV(text.data(), 0, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::string lower_case(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::optional<std::string> validate_server(const Server& server) {
  std::string host = trim_space(server.host);
  if (host.empty() || host.find_first_of(" /@\\") != std::string::npos) {
    return "Enter the server's name or address, such as " + std::string(sample_host) + ".";
  }
  if (trim_space(server.user).empty()) return std::string("Enter the user name for the server.");
  if (server.port == 0) return std::string("Enter a port from 1 to 65535.");
  return std::nullopt;
}

}  // namespace bq::remote
