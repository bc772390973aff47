#include "bridge/permissions.h"

#include <algorithm>
#include <unordered_map>

#include "bridge/command.h"

namespace bq::bridge {
namespace {

constexpr std::string_view editor_windows[] = {"main", "editor-*"};
constexpr std::string_view shared_windows[] = {"main", "editor-*", "whats-new"};

// The shell services granted to the editor windows: clipboard text, file dialogs and the paper to print on.
constexpr std::string_view editor_services[] = {
    "clipboard.read_text", "clipboard.write_text", "dialog.open", "dialog.save", "print.page", "print.page_setup",
};

// The shell services granted to every window: the shell's default set and
// eight window operations.
constexpr std::string_view shared_services[] = {
    // application information
    "app.version", "app.name", "app.shell_version", "app.identifier", "app.bundle_type", "app.register_listener",
    "app.remove_listener", "app.supports_multiple_windows",
    // events
    "event.listen", "event.unlisten", "event.emit", "event.emit_to",
    // images
    "image.new", "image.from_bytes", "image.from_path", "image.rgba", "image.size",
    // menus
    "menu.new", "menu.append", "menu.prepend", "menu.insert", "menu.remove", "menu.remove_at", "menu.items",
    "menu.get", "menu.popup", "menu.create_default", "menu.set_as_app_menu", "menu.set_as_window_menu",
    "menu.text", "menu.set_text", "menu.is_enabled", "menu.set_enabled", "menu.set_accelerator",
    "menu.set_as_windows_menu_for_nsapp", "menu.set_as_help_menu_for_nsapp", "menu.is_checked",
    "menu.set_checked", "menu.set_icon",
    // paths
    "path.resolve_directory", "path.resolve", "path.normalize", "path.join", "path.dirname", "path.extname",
    "path.basename", "path.is_absolute",
    // resources
    "resources.close",
    // tray icon
    "tray.new", "tray.get_by_id", "tray.remove_by_id", "tray.set_icon", "tray.set_menu", "tray.set_tooltip",
    "tray.set_title", "tray.set_visible", "tray.set_temp_dir_path", "tray.set_icon_as_template",
    "tray.set_show_menu_on_left_click", "tray.get_bounds",
    // web views
    "webview.get_all", "webview.position", "webview.size", "webview.toggle_devtools",
    // windows: the read-only queries and the title-bar double-click toggle
    "window.get_all", "window.scale_factor", "window.inner_position", "window.outer_position",
    "window.inner_size", "window.outer_size", "window.is_fullscreen", "window.is_minimized",
    "window.is_maximized", "window.is_focused", "window.is_decorated", "window.is_resizable",
    "window.is_maximizable", "window.is_minimizable", "window.is_closable", "window.is_visible",
    "window.is_enabled", "window.title", "window.current_monitor", "window.primary_monitor",
    "window.monitor_from_point", "window.available_monitors", "window.cursor_position", "window.theme",
    "window.is_always_on_top", "window.activity_name", "window.scene_identifier",
    "window.internal_toggle_maximize",
    // windows: the eight operations beyond the default set
    "window.close", "window.destroy", "window.minimize", "window.set_always_on_top", "window.set_fullscreen",
    "window.set_title", "window.start_dragging", "window.toggle_maximize",
};

Grant grant(std::string_view name, Capability granted) {
  auto windows = capability_windows(granted);
  return {std::string(name), {windows.begin(), windows.end()}};
}

std::vector<Grant> build_grants() {
  std::vector<Grant> grants;
  for (const Command& command : command_table()) grants.push_back(grant(command.name, command.granted));
  for (std::string_view service : editor_services) grants.push_back(grant(service, Capability::Editor));
  for (std::string_view service : shared_services) grants.push_back(grant(service, Capability::Shared));
  return grants;
}

const std::vector<Grant>& grants() {
  static const std::vector<Grant> table = build_grants();
  return table;
}

const std::unordered_map<std::string_view, const Grant*>& index() {
  static const auto map = [] {
    std::unordered_map<std::string_view, const Grant*> m;
    for (const Grant& g : grants()) m.emplace(g.command, &g);
    return m;
  }();
  return map;
}

}  // namespace

std::span<const std::string_view> capability_windows(Capability capability) {
  if (capability == Capability::Editor) return editor_windows;
  return shared_windows;
}

std::span<const Grant> resolved_grants() { return grants(); }

bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with backtracking to the last "*".
  std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool admit(std::string_view window, std::string_view command) {
  auto it = index().find(command);
  if (it == index().end()) return false;
  const auto& windows = it->second->windows;
  return std::any_of(windows.begin(), windows.end(), [&](std::string_view p) { return label_matches(p, window); });
}

std::string refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

namespace {
std::string permission_suffix(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}
}  // namespace

std::string allow_permission(std::string_view command) { return "allow-" + permission_suffix(command); }
std::string deny_permission(std::string_view command) { return "deny-" + permission_suffix(command); }

}  // namespace bq::bridge
