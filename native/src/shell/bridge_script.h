// The script interface injected into every page at document start.
#pragma once

#include <string>
#include <string_view>

namespace bq::shell {

// `label` is the window's label, written into the script as a JSON string.
std::string bridge_script(std::string_view label_json);

inline constexpr std::string_view close_requested_event = "brightquill://close-requested";
inline constexpr std::string_view message_handler_name = "brightquill";

}  // namespace bq::shell
