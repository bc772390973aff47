// The script interface injected into every page at document start: the text
// of web/src/shell/bridgeScript.js with the window's own values filled in.
#pragma once

#include <string>
#include <string_view>

namespace bq::shell {

// `label_json` is the window's label and `key_json` its page key, each written
// into the script as a JSON string.
std::string bridge_script(std::string_view label_json, std::string_view key_json);

inline constexpr std::string_view page_origin = "brightquill://localhost/";
inline constexpr std::string_view close_requested_event = "brightquill://close-requested";
// Sent with the identifier of an Edit command chosen in the web view's own context menu.
inline constexpr std::string_view edit_command_event = "brightquill://edit-command";
inline constexpr std::string_view message_handler_name = "brightquill";

// Raw-body commands are posted to this path of the page origin followed by the
// command's name, with their JSON arguments as the body and the page key in
// this header.
inline constexpr std::string_view byte_route_path = "/.bytes/";
inline constexpr std::string_view page_key_header = "X-Brightquill-Key";

}  // namespace bq::shell
