// The message a second launch sends to the running copy: its working folder and
// its arguments, executable path first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/utf8.h"

namespace bq::app {

inline constexpr std::uint32_t forward_kind = 1543;         // NUL-separated
inline constexpr std::uint32_t legacy_forward_kind = 1542;  // "|"-separated

struct Forwarded {
  std::string working_folder;
  std::vector<std::string> arguments;  // executable path first
};

// UTF-8: the working folder, then NUL and each argument; no terminating NUL.
// Bytes that are not valid UTF-8 become U+FFFD.
std::string encode_forwarding(std::string_view working_folder, const std::vector<std::string>& arguments);

// Reads a message of either kind; any other kind is ignored.
std::optional<Forwarded> decode_forwarding(std::uint32_t kind, std::string_view data);

// Replaces each maximal invalid UTF-8 sequence with U+FFFD.
using documents::lossy_utf8;

}  // namespace bq::app
