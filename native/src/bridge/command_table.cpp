#include <algorithm>

#include "bridge/command.h"
#include "bridge/commands_windows.h"
#include "bridge/commands_workspace.h"

namespace bq::bridge {
namespace {

constexpr Command table[] = {
    // Shell, windows and start-up files
    {"open_editor_window", Kind::Async, open_editor_window},
    {"take_window_tabs", Kind::Sync, take_window_tabs},
    {"send_tabs_to_window", Kind::Sync, send_tabs_to_window},
    {"editor_window_at", Kind::Sync, editor_window_at},
    {"set_window_backdrop", Kind::Sync, set_window_backdrop},

    // Documents, encodings and checksums

    // Large files and hex editing

    // Workspace search, folder compare and tools
    {"cancel_workspace_search", Kind::Sync, cancel_workspace_search},

    // Remote files

    // Updates and themes
};

}  // namespace

std::span<const Command> command_table() { return table; }

const Command* find_command(std::string_view name) {
  auto it = std::find_if(std::begin(table), std::end(table), [&](const Command& c) { return c.name == name; });
  return it == std::end(table) ? nullptr : &*it;
}

Json bytes_to_json(std::span<const unsigned char> bytes) {
  Json out = Json::array();
  for (unsigned char b : bytes) out.push_back(b);
  return out;
}

}  // namespace bq::bridge
