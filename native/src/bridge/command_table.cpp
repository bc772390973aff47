#include <algorithm>

#include "bridge/command.h"
#include "bridge/commands_app.h"
#include "bridge/commands_documents.h"
#include "bridge/commands_large.h"
#include "bridge/commands_themes.h"
#include "bridge/commands_tools.h"
#include "bridge/commands_updates.h"
#include "bridge/commands_remote.h"
#include "bridge/commands_workspace.h"

namespace bq::bridge {
namespace {

constexpr Kind S = Kind::Sync;
constexpr Kind A = Kind::Async;
constexpr Capability editor = Capability::Editor;
constexpr Capability shared = Capability::Shared;

// One row per command: name, kind, handler, the windows it is granted to and
// its argument keys ("?" marks an optional one).
// clang-format off
constexpr Command table[] = {
    // Shell, windows and start-up files (app)
    {"open_editor_window", A, open_editor_window, editor, {"tabs", "x?", "y?"}},
    {"take_window_tabs", S, take_window_tabs, editor, {}},
    {"send_tabs_to_window", S, send_tabs_to_window, editor, {"target", "tabs"}},
    {"editor_window_at", S, editor_window_at, editor, {"x", "y"}},
    {"set_window_backdrop", S, set_window_backdrop, editor, {"dark?"}},
    {"startup_files", S, startup_files, editor, {}},
    {"take_taskbar_copy_request", S, take_taskbar_copy_request, editor, {}},
    {"show_in_folder", A, show_in_folder, editor, {"path"}},
    {"open_url", S, open_url, editor, {"url"}},
    {"open_about_link", S, open_about_link, editor, {"site"}},
    {"default_apps", S, default_apps, editor, {}},
    {"build_target", S, build_target, editor, {}},
    {"association_extensions", S, association_extensions, editor, {}},
    {"register_associations", S, register_associations, editor, {"extensions"}},
    {"launch_windows_program", A, launch_windows_program, editor, {"command"}},

    // Documents, encodings and checksums (documents)
    {"open_file", A, open_file, editor, {"path", "encoding?"}},
    {"save_file", A, save_file, editor,
     {"path", "text", "expected?", "encoding?", "backup?", "expectedHash?", "recreate?"}},
    {"save_files", A, save_files, editor, {"files"}},
    {"resolve_save_destination", A, resolve_save_destination, editor, {"path"}},
    {"file_read_only", A, file_read_only, editor, {"path"}},
    {"clear_read_only", A, clear_read_only, editor, {"path", "expected"}},
    {"file_content_hash", A, file_content_hash, editor, {"path", "expected"}},
    {"file_modified_times", A, file_modified_times, editor, {"paths"}},
    {"file_tab_details", A, file_tab_details, editor, {"path"}},
    {"rename_file", A, rename_file, editor, {"path", "name", "expected"}},
    {"recycle_file", A, recycle_file, editor, {"path", "expected"}},
    {"list_dir", A, list_dir, editor, {"path"}},
    {"path_is_folder", S, path_is_folder, editor, {"path"}},
    {"file_stamp", A, file_stamp, editor, {"path"}},
    {"read_file_tail", A, read_file_tail, editor, {"path", "expected", "offset", "known", "encoding"}},
    {"compute_hashes", A, compute_hashes, editor, {"source", "algorithm?"}},
    {"git_head_text", A, git_head_text, editor, {"path", "encoding?"}},
    {"encoded_character", A, encoded_character, editor, {"prefix", "character", "encoding"}},
    {"preview_code_page", S, preview_code_page, editor, {"bytes", "encoding"}},
    {"encode_hex_search_text", S, encode_hex_search_text, editor, {"text", "encoding"}},
    {"encode_hex_replacement_text", S, encode_hex_replacement_text, editor, {"text", "encoding"}},

    // Large files and hex editing (large)
    {"read_page", A, read_page, editor, {"path", "offset", "length"}},
    {"read_text_page", A, read_text_page, editor, {"path", "offset", "expected", "encoding"}},
    {"large_text_line_at", A, large_text_line_at, editor, {"path", "expected", "encoding", "offset"}},
    {"large_text_line_start", A, large_text_line_start, editor, {"path", "expected", "encoding", "line"}},
    {"save_text_page", A, save_text_page, editor,
     {"path", "offset", "expected", "encoding", "text", "backup?", "expectedHash?"}},
    {"patch_bytes", A, patch_bytes, editor, {"path", "offset", "bytes", "expected", "previous?", "backup?"}},
    {"splice_bytes", A, splice_bytes, editor, {"path", "offset", "remove", "insert", "expected", "backup?"}},
    {"replace_large_text", A, replace_large_text, editor, {"path", "request"}},
    {"find_large_text_regex", A, find_large_text_regex, editor, {"path", "query"}},
    {"discard_multiline_snapshot", A, discard_multiline_snapshot, editor, {"paths"}},
    {"find_bytes", A, find_bytes, editor,
     {"path", "expected", "pattern", "cursor", "backwards", "inclusive", "textEncoding?"}},
    {"find_ascii_regex", A, find_ascii_regex, editor, {"path", "expected", "query", "cursor", "backwards", "inclusive"}},
    {"replace_hex_matches", A, replace_hex_matches, editor,
     {"path", "expected", "query", "start", "replacement", "confirmedCount?", "backup?"}},
    {"compare_binary", A, compare_binary, editor, {"left", "right"}},

    // Workspace search, folder compare and tools (workspace)
    {"search_workspace", A, search_workspace, editor,
     {"root", "query", "regex", "caseSensitive", "scope?", "legacyPaths?"}},
    {"workspace_files", A, workspace_files, editor, {"root", "targets?"}},
    {"project_symbol_candidates", A, project_symbol_candidates, editor, {"root", "targets?"}},
    {"cancel_workspace_search", S, cancel_workspace_search, editor, {"requestId"}},
    {"preview_workspace_replacement", A, preview_workspace_replacement, editor,
     {"root", "query", "replacement", "regex", "caseSensitive", "legacyPaths?", "scope?"}},
    {"stage_replacement", A, stage_replacement, editor,
     {"text", "query", "replacement", "regex", "caseSensitive", "wholeWord?", "acrossLines?", "specialReplacement?"}},
    {"compare_folders", A, compare_folders, editor, {"left", "right", "options", "requestId"}},
    {"copy_folder_files", A, copy_folder_files, editor, {"left", "right", "items"}},
    {"run_external_tool", A, run_external_tool, editor, {"command", "requestId"}},
    {"run_dos_command", A, run_dos_command, editor, {"command", "requestId"}},

    // Remote files (remote)
    {"remote_list", A, remote_list, editor, {"login", "path"}},
    {"remote_open", A, remote_open, editor, {"login", "path", "encoding?"}},
    {"remote_save", A, remote_save, editor, {"login", "path", "text", "encoding", "expected?", "force"}},
    // These two ask the keyring, which may take long to answer: never on the window's thread.
    {"remote_has_password", A, remote_has_password, editor, {"server"}},
    {"remote_forget", A, remote_forget, editor, {"server"}},

    // Updates, what's new and themes (updates)
    {"check_for_update", A, check_for_update, shared, {"theme"}},
    {"download_update", A, download_update, shared, {"later?"}},
    {"postpone_update", S, postpone_update, shared, {}},
    {"update_progress", S, update_progress, shared, {}},
    {"whats_new", S, whats_new, shared, {}},
    {"fit_whats_new", S, fit_whats_new, shared, {"height", "notes"}},
    {"open_whats_new", A, open_whats_new, editor, {"check?"}},
    {"read_themes", A, read_themes, editor, {}},
    {"read_theme_package", A, read_theme_package, editor, {"path"}},
    {"save_theme", S, save_theme, editor, {"name", "text"}},
    {"themes_folder", S, themes_folder, editor, {}},
    {"themes_stamp", A, themes_stamp, editor, {}},
    {"open_themes_folder", S, open_themes_folder, editor, {}},
};
// clang-format on

}  // namespace

std::span<const Command> command_table() { return table; }

const Command* find_command(std::string_view name) {
  auto it = std::find_if(std::begin(table), std::end(table), [&](const Command& c) { return c.name == name; });
  return it == std::end(table) || it->handler == nullptr ? nullptr : &*it;
}

Json bytes_to_json(std::span<const unsigned char> bytes) {
  Json out = Json::array();
  for (unsigned char b : bytes) out.push_back(b);
  return out;
}

}  // namespace bq::bridge
