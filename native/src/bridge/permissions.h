// Which window may call which command: the resolved grants of the configuration.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bq::bridge {

// The two capabilities a name is granted by: the editor windows' ("main",
// "editor-*") and the one shared with the "whats-new" window.
enum class Capability { Editor, Shared };

// The label patterns a capability admits.
std::span<const std::string_view> capability_windows(Capability capability);

struct Grant {
  std::string command;
  std::vector<std::string_view> windows;  // label patterns ("*" matches any run)
};

// One entry per command name the configuration grants.
std::span<const Grant> resolved_grants();

// "*" matches any run of characters; everything else matches itself.
bool label_matches(std::string_view pattern, std::string_view label);

// True when `window` may call `command`.
bool admit(std::string_view window, std::string_view command);

// "Command <name> not allowed by ACL"
std::string refusal_text(std::string_view command);

// The permission identifiers of an application command ("allow-open-file", "deny-open-file").
std::string allow_permission(std::string_view command);
std::string deny_permission(std::string_view command);

}  // namespace bq::bridge
