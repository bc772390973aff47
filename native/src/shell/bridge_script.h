// The script interface injected into every page at document start.
#pragma once

#include <string>
#include <string_view>

namespace bq::shell {

// `label_json` is the window's label and `key_json` its page key, each written
// into the script as a JSON string.
std::string bridge_script(std::string_view label_json, std::string_view key_json);

inline constexpr std::string_view close_requested_event = "brightquill://close-requested";
inline constexpr std::string_view message_handler_name = "brightquill";

}  // namespace bq::shell
