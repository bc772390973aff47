/*
 * Checks which window may call which command, using both single questions to admit and the whole
 * list from resolved_grants. A grant pairs a command name with window label patterns, and
 * label_matches shows how such a pattern is compared with a label. The count, the two name lists
 * and the registered command table are checked against each other, so a change to the grants has
 * to be made in step here. The last test also covers how permission names are built from command
 * names.
 */
#include "bridge/permissions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "bridge/command.h"

namespace bq::bridge {
namespace {

// Refusal is the default: a command without a grant is refused even for "main", and names are
// matched with case. "editor" is refused even for app.version, which "whats-new" may call, because
// the pattern "editor-*" needs the hyphen. "xmain" shows that a label must match from its first
// character.
TEST(Permissions, WindowsAndCommands) {
  struct Case {
    std::string_view window, command;
    bool allowed;
  };
  const Case cases[] = {
      {"whats-new", "open_file", false},
      {"editor-3", "open_file", true},
      {"main", "open_file", true},
      {"editor", "open_file", false},
      {"editor", "app.version", false},
      {"editor-", "open_file", true},  // "editor-*" matches an empty run too
      {"whats-new", "window.close", true},
      {"whats-new", "window.minimize", true},
      {"whats-new", "window.start_dragging", true},
      {"whats-new", "app.version", true},
      {"whats-new", "dialog.open", false},
      {"whats-new", "clipboard.read_text", false},
      {"whats-new", "check_for_update", true},
      {"editor-27", "fit_whats_new", true},
      {"main", "Open_File", false},
      {"main", "no_such_command", false},
      {"xmain", "open_file", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admit(c.window, c.command), c.allowed) << c.window << " " << c.command;
  }
  EXPECT_EQ(refusal_text("open_file"), "Command open_file not allowed by ACL");
}

TEST(Permissions, ResolvedTableHasOneEntryPerGrantedName) {
  auto grants = resolved_grants();
  // The total is the sum of the two lists in the next test: 78 names for the editor windows plus
  // 106 shared ones. Adding or removing a grant changes this number and one of those lists.
  EXPECT_EQ(grants.size(), 184u);
  // The set drops repeated names, so equal sizes mean that no command is granted twice.
  std::set<std::string> names;
  for (const auto& g : grants) names.insert(g.command);
  EXPECT_EQ(names.size(), grants.size());
  // Every registered command is granted to the editor windows.
  for (const auto& command : command_table()) {
    // A command added to the table without a grant fails here by name. The reverse is not checked,
    // since a grant may exist for a name that is not in the table.
    EXPECT_TRUE(admit("main", command.name)) << command.name;
    EXPECT_TRUE(admit("editor-1", command.name)) << command.name;
  }
}

TEST(Permissions, ResolvedGrantsStayTheManifest) {
  // The product's permission manifest: every granted name (built or not) and the windows it is granted to.
  const std::vector<std::string> editor_windows = {"main", "editor-*"};
  // The order of the patterns matters, because the lists are compared as vectors.
  const std::vector<std::string> shared_windows = {"main", "editor-*", "whats-new"};
  // These names are refused to the "whats-new" window. Moving a name to the shared list opens it
  // to that window, so the choice of list is the permission itself.
  const std::vector<std::string_view> editor = {
      "association_extensions",
      "build_target",
      "cancel_workspace_search",
      "clear_read_only",
      "clipboard.read_text",
      "clipboard.write_text",
      "compare_binary",
      "compare_folders",
      "compute_hashes",
      "copy_folder_files",
      "default_apps",
      "dialog.open",
      "dialog.save",
      "discard_multiline_snapshot",
      "editor_window_at",
      "encode_hex_replacement_text",
      "encode_hex_search_text",
      "encoded_character",
      "file_content_hash",
      "file_modified_times",
      "file_read_only",
      "file_stamp",
      "file_tab_details",
      "find_ascii_regex",
      "find_bytes",
      "find_large_text_regex",
      "git_head_text",
      "large_text_line_at",
      "large_text_line_start",
      "launch_windows_program",
      "list_dir",
      "open_about_link",
      "open_editor_window",
      "open_file",
      "open_themes_folder",
      "open_url",
      "open_whats_new",
      "patch_bytes",
      "path_is_folder",
      "preview_code_page",
      "preview_workspace_replacement",
      "print.page",
      "print.page_setup",
      "project_symbol_candidates",
      "read_file_tail",
      "read_page",
      "read_text_page",
      "read_theme_package",
      "read_themes",
      "recycle_file",
      "register_associations",
      "remote_forget",
      "remote_has_password",
      "remote_list",
      "remote_open",
      "remote_save",
      "rename_file",
      "replace_hex_matches",
      "replace_large_text",
      "resolve_save_destination",
      "run_dos_command",
      "run_external_tool",
      "save_file",
      "save_files",
      "save_text_page",
      "save_theme",
      "search_workspace",
      "send_tabs_to_window",
      "set_window_backdrop",
      "show_in_folder",
      "splice_bytes",
      "stage_replacement",
      "startup_files",
      "take_taskbar_copy_request",
      "take_window_tabs",
      "themes_folder",
      "themes_stamp",
      "workspace_files",
  };
  // These names are open to the "whats-new" window as well as the editor windows.
  const std::vector<std::string_view> shared = {
      "app.bundle_type",
      "app.identifier",
      "app.name",
      "app.register_listener",
      "app.remove_listener",
      "app.shell_version",
      "app.supports_multiple_windows",
      "app.version",
      "check_for_update",
      "download_update",
      "event.emit",
      "event.emit_to",
      "event.listen",
      "event.unlisten",
      "fit_whats_new",
      "image.from_bytes",
      "image.from_path",
      "image.new",
      "image.rgba",
      "image.size",
      "menu.append",
      "menu.create_default",
      "menu.get",
      "menu.insert",
      "menu.is_checked",
      "menu.is_enabled",
      "menu.items",
      "menu.new",
      "menu.popup",
      "menu.prepend",
      "menu.remove",
      "menu.remove_at",
      "menu.set_accelerator",
      "menu.set_as_app_menu",
      "menu.set_as_help_menu_for_nsapp",
      "menu.set_as_window_menu",
      "menu.set_as_windows_menu_for_nsapp",
      "menu.set_checked",
      "menu.set_enabled",
      "menu.set_icon",
      "menu.set_text",
      "menu.text",
      "path.basename",
      "path.dirname",
      "path.extname",
      "path.is_absolute",
      "path.join",
      "path.normalize",
      "path.resolve",
      "path.resolve_directory",
      "postpone_update",
      "resources.close",
      "tray.get_bounds",
      "tray.get_by_id",
      "tray.new",
      "tray.remove_by_id",
      "tray.set_icon",
      "tray.set_icon_as_template",
      "tray.set_menu",
      "tray.set_show_menu_on_left_click",
      "tray.set_temp_dir_path",
      "tray.set_title",
      "tray.set_tooltip",
      "tray.set_visible",
      "update_progress",
      "webview.get_all",
      "webview.position",
      "webview.size",
      "webview.toggle_devtools",
      "whats_new",
      "window.activity_name",
      "window.available_monitors",
      "window.close",
      "window.current_monitor",
      "window.cursor_position",
      "window.destroy",
      "window.get_all",
      "window.inner_position",
      "window.inner_size",
      "window.internal_toggle_maximize",
      "window.is_always_on_top",
      "window.is_closable",
      "window.is_decorated",
      "window.is_enabled",
      "window.is_focused",
      "window.is_fullscreen",
      "window.is_maximizable",
      "window.is_maximized",
      "window.is_minimizable",
      "window.is_minimized",
      "window.is_resizable",
      "window.is_visible",
      "window.minimize",
      "window.monitor_from_point",
      "window.outer_position",
      "window.outer_size",
      "window.primary_monitor",
      "window.scale_factor",
      "window.scene_identifier",
      "window.set_always_on_top",
      "window.set_fullscreen",
      "window.set_title",
      "window.start_dragging",
      "window.theme",
      "window.title",
      "window.toggle_maximize",
  };
  // Keyed by name, so neither the order of the lists above nor the order of the resolved grants
  // affects the comparison. A name placed in both lists by mistake would end up with the shared
  // windows, since that loop runs second.
  std::map<std::string, std::vector<std::string>> expected;
  for (std::string_view name : editor) expected[std::string(name)] = editor_windows;
  for (std::string_view name : shared) expected[std::string(name)] = shared_windows;
  std::map<std::string, std::vector<std::string>> resolved;
  for (const auto& grant : resolved_grants()) {
    // A repeated grant would overwrite the earlier one here without notice; the size check in the
    // previous test is what catches it.
    resolved[grant.command] = std::vector<std::string>(grant.windows.begin(), grant.windows.end());
  }
  // Equality works both ways: a missing grant, an extra grant and a changed window list each fail.
  EXPECT_EQ(resolved, expected);
}

// A star matches a run of characters that may be empty, and the pattern has to cover the whole
// label.
TEST(Permissions, LabelPatterns) {
  EXPECT_TRUE(label_matches("editor-*", "editor-1"));
  EXPECT_TRUE(label_matches("*", ""));
  // The first star takes "xx" and the second takes "yy", which leaves "c" for the end of the
  // pattern. The next label has no final "c" and fails.
  EXPECT_TRUE(label_matches("a*b*c", "axxbyyc"));
  EXPECT_FALSE(label_matches("a*b*c", "axxbyy"));
  // Without a star the match is exact, so a longer label that merely starts with the pattern is
  // refused.
  EXPECT_FALSE(label_matches("main", "main2"));
  // The permission name is the prefix plus the command name with its underscores turned into
  // hyphens.
  EXPECT_EQ(allow_permission("take_taskbar_copy_request"), "allow-take-taskbar-copy-request");
  EXPECT_EQ(deny_permission("open_file"), "deny-open-file");
}

}  // namespace
}  // namespace bq::bridge
