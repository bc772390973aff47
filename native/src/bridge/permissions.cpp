#include "bridge/permissions.h"

#include <algorithm>
#include <unordered_map>

#include "bridge/command.h"

namespace bq::bridge {
namespace {

constexpr std::string_view editor_windows[] = {"main", "editor-*"};
constexpr std::string_view shared_windows[] = {"main", "editor-*", "whats-new"};

struct ServiceGrant {
  std::string_view name;
  Capability granted;
};

// The shell services: clipboard text and file dialogs for the editor windows;
// the shell's default set and eight window operations for every window.
constexpr ServiceGrant service_grants[] = {
    {"clipboard.read_text", Capability::Editor}, {"clipboard.write_text", Capability::Editor},
    {"dialog.open", Capability::Editor}, {"dialog.save", Capability::Editor},
    // application information
    {"app.version", Capability::Shared}, {"app.name", Capability::Shared},
    {"app.shell_version", Capability::Shared}, {"app.identifier", Capability::Shared},
    {"app.bundle_type", Capability::Shared}, {"app.register_listener", Capability::Shared},
    {"app.remove_listener", Capability::Shared}, {"app.supports_multiple_windows", Capability::Shared},
    // events
    {"event.listen", Capability::Shared}, {"event.unlisten", Capability::Shared},
    {"event.emit", Capability::Shared}, {"event.emit_to", Capability::Shared},
    // images
    {"image.new", Capability::Shared}, {"image.from_bytes", Capability::Shared},
    {"image.from_path", Capability::Shared}, {"image.rgba", Capability::Shared}, {"image.size", Capability::Shared},
    // menus
    {"menu.new", Capability::Shared}, {"menu.append", Capability::Shared}, {"menu.prepend", Capability::Shared},
    {"menu.insert", Capability::Shared}, {"menu.remove", Capability::Shared}, {"menu.remove_at", Capability::Shared},
    {"menu.items", Capability::Shared}, {"menu.get", Capability::Shared}, {"menu.popup", Capability::Shared},
    {"menu.create_default", Capability::Shared}, {"menu.set_as_app_menu", Capability::Shared},
    {"menu.set_as_window_menu", Capability::Shared}, {"menu.text", Capability::Shared},
    {"menu.set_text", Capability::Shared}, {"menu.is_enabled", Capability::Shared},
    {"menu.set_enabled", Capability::Shared}, {"menu.set_accelerator", Capability::Shared},
    {"menu.set_as_windows_menu_for_nsapp", Capability::Shared}, {"menu.set_as_help_menu_for_nsapp", Capability::Shared},
    {"menu.is_checked", Capability::Shared}, {"menu.set_checked", Capability::Shared},
    {"menu.set_icon", Capability::Shared},
    // paths
    {"path.resolve_directory", Capability::Shared}, {"path.resolve", Capability::Shared},
    {"path.normalize", Capability::Shared}, {"path.join", Capability::Shared}, {"path.dirname", Capability::Shared},
    {"path.extname", Capability::Shared}, {"path.basename", Capability::Shared},
    {"path.is_absolute", Capability::Shared},
    // resources
    {"resources.close", Capability::Shared},
    // tray icon
    {"tray.new", Capability::Shared}, {"tray.get_by_id", Capability::Shared}, {"tray.remove_by_id", Capability::Shared},
    {"tray.set_icon", Capability::Shared}, {"tray.set_menu", Capability::Shared},
    {"tray.set_tooltip", Capability::Shared}, {"tray.set_title", Capability::Shared},
    {"tray.set_visible", Capability::Shared}, {"tray.set_temp_dir_path", Capability::Shared},
    {"tray.set_icon_as_template", Capability::Shared}, {"tray.set_show_menu_on_left_click", Capability::Shared},
    {"tray.get_bounds", Capability::Shared},
    // web views
    {"webview.get_all", Capability::Shared}, {"webview.position", Capability::Shared},
    {"webview.size", Capability::Shared}, {"webview.toggle_devtools", Capability::Shared},
    // windows: the read-only queries and the title-bar double-click toggle
    {"window.get_all", Capability::Shared}, {"window.scale_factor", Capability::Shared},
    {"window.inner_position", Capability::Shared}, {"window.outer_position", Capability::Shared},
    {"window.inner_size", Capability::Shared}, {"window.outer_size", Capability::Shared},
    {"window.is_fullscreen", Capability::Shared}, {"window.is_minimized", Capability::Shared},
    {"window.is_maximized", Capability::Shared}, {"window.is_focused", Capability::Shared},
    {"window.is_decorated", Capability::Shared}, {"window.is_resizable", Capability::Shared},
    {"window.is_maximizable", Capability::Shared}, {"window.is_minimizable", Capability::Shared},
    {"window.is_closable", Capability::Shared}, {"window.is_visible", Capability::Shared},
    {"window.is_enabled", Capability::Shared}, {"window.title", Capability::Shared},
    {"window.current_monitor", Capability::Shared}, {"window.primary_monitor", Capability::Shared},
    {"window.monitor_from_point", Capability::Shared}, {"window.available_monitors", Capability::Shared},
    {"window.cursor_position", Capability::Shared}, {"window.theme", Capability::Shared},
    {"window.is_always_on_top", Capability::Shared}, {"window.activity_name", Capability::Shared},
    {"window.scene_identifier", Capability::Shared}, {"window.internal_toggle_maximize", Capability::Shared},
    // windows: the eight operations beyond the default set
    {"window.close", Capability::Shared}, {"window.destroy", Capability::Shared},
    {"window.minimize", Capability::Shared}, {"window.set_always_on_top", Capability::Shared},
    {"window.set_fullscreen", Capability::Shared}, {"window.set_title", Capability::Shared},
    {"window.start_dragging", Capability::Shared}, {"window.toggle_maximize", Capability::Shared},
};

Grant grant(std::string_view name, Capability granted) {
  auto windows = capability_windows(granted);
  return {std::string(name), {windows.begin(), windows.end()}};
}

std::vector<Grant> build_grants() {
  std::vector<Grant> grants;
  for (const Command& command : command_table()) grants.push_back(grant(command.name, command.granted));
  for (const ServiceGrant& service : service_grants) grants.push_back(grant(service.name, service.granted));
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
