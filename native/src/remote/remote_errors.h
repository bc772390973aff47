// Failures that need the user's decision travel as structured errors: the
// prefix, this process's token, a code, ":" and a detail. Only the export step
// at the command boundary removes the token, so no other text (a server's
// reply, say) can pass for one.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace bq::remote {

inline constexpr std::string_view remote_error_prefix = "brightquill-remote:";

// `count` random bytes as 2 * count lower-case hexadecimal digits.
std::string random_hex(std::size_t count);

// The per-process token (32 hexadecimal digits), made on first use.
const std::string& init_error_token();

std::string remote_error(std::string_view code, std::string_view detail);
std::string remote_error_owned(std::string_view code, std::string&& detail);

// Nothing when the bytes' SHA-256 is `expected`; else "changed-on-server"
// naming `path`, or the hash's failure.
std::expected<void, std::string> check_remote_stamp(std::span<const unsigned char> current, std::string_view expected,
                                                    std::string_view path);

// The text that leaves a command: an own structured error without its token,
// any other text with every prefix deleted.
std::string export_remote_error(std::string&& text);

// Deletes the prefix until none is left, so pieces cannot join into a new one.
std::string strip_remote_prefix(std::string_view text);

}  // namespace bq::remote
