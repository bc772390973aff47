/*
 * Builds the structured errors, and cleans the text of failures before it leaves a command.
 * remote_error puts the process token behind the prefix, and export_remote_error accepts only that
 * pair as its own, so both must use the same init_error_token.
 */
#include "remote/remote_errors.h"

#include <vector>

#include "documents/checksum.h"
#include "platform/random.h"

namespace bq::remote {

std::string random_hex(std::size_t count) {
  if (count == 0) return {};
  std::vector<unsigned char> bytes(count);
  platform::random_bytes(bytes);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (unsigned char byte : bytes) {
    // High half first: the byte 0x3F gives "3f".
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
  }
  return out;
}

const std::string& init_error_token() {
  // A local static is initialised once, even when threads arrive together.
  static const std::string token = random_hex(16);
  return token;
}

std::string remote_error(std::string_view code, std::string_view detail) {
  std::string out(remote_error_prefix);
  out += init_error_token();
  out += code;
  out += ':';
  out += detail;
  return out;
}

std::string remote_error_owned(std::string_view code, std::string&& detail) {
  std::string out = remote_error(code, detail);
  detail.clear();
  return out;
}

std::expected<void, std::string> check_remote_stamp(std::span<const unsigned char> current, std::string_view expected,
                                                    std::string_view path) {
  auto stamp = documents::sha256_hex(current);
  if (!stamp) return std::unexpected(std::move(stamp.error()));
  if (*stamp != expected) return std::unexpected(remote_error("changed-on-server", path));
  return {};
}

std::string strip_remote_prefix(std::string_view text) {
  std::string out(text);
  // One pass is not enough: "brightquill-brightquill-remote:remote:" loses its inner prefix, and
  // the rest joins into a new one that the second pass deletes.
  for (;;) {
    std::string next;
    next.reserve(out.size());
    std::size_t from = 0;
    bool found = false;
    for (std::size_t at; (at = out.find(remote_error_prefix, from)) != std::string::npos;) {
      next.append(out, from, at - from);
      from = at + remote_error_prefix.size();
      found = true;
    }
    if (!found) return out;
    next.append(out, from, std::string::npos);
    out = std::move(next);
  }
}

std::string export_remote_error(std::string&& text) {
  std::string own = std::string(remote_error_prefix) + init_error_token();
  if (text.starts_with(own)) {
    // The detail may quote foreign text, so it is stripped too; only the leading prefix is put
    // back.
    return std::string(remote_error_prefix) + strip_remote_prefix(std::string_view(text).substr(own.size()));
  }
  return strip_remote_prefix(text);
}

}  // namespace bq::remote
