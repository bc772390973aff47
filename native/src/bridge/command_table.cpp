#include <algorithm>

#include "bridge/command.h"
#include "bridge/commands_encodings.h"
#include "bridge/commands_documents.h"
#include "bridge/commands_files.h"
#include "bridge/commands_large.h"
#include "bridge/commands_large_edit.h"
#include "bridge/commands_shell.h"
#include "bridge/commands_windows.h"
#include "bridge/commands_search.h"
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
    {"startup_files", Kind::Sync, startup_files},
    {"take_taskbar_copy_request", Kind::Sync, take_taskbar_copy_request},
    {"show_in_folder", Kind::Async, show_in_folder},
    {"open_url", Kind::Sync, open_url},
    {"open_about_link", Kind::Sync, open_about_link},
    {"default_apps", Kind::Sync, default_apps},
    {"build_target", Kind::Sync, build_target},
    {"association_extensions", Kind::Sync, association_extensions},
    {"register_associations", Kind::Sync, register_associations},

    // Documents, encodings and checksums
    {"open_file", Kind::Async, open_file},
    {"save_file", Kind::Async, save_file},
    {"resolve_save_destination", Kind::Async, resolve_save_destination},
    {"file_read_only", Kind::Async, file_read_only},
    {"clear_read_only", Kind::Async, clear_read_only},
    {"file_content_hash", Kind::Async, file_content_hash},
    {"file_modified_times", Kind::Async, file_modified_times},
    {"file_tab_details", Kind::Async, file_tab_details},
    {"rename_file", Kind::Async, rename_file},
    {"recycle_file", Kind::Async, recycle_file},
    {"list_dir", Kind::Async, list_dir},
    {"path_is_folder", Kind::Sync, path_is_folder},
    {"file_stamp", Kind::Async, file_stamp},
    {"compute_hashes", Kind::Async, compute_hashes},
    {"git_head_text", Kind::Async, git_head_text},
    {"encoded_character", Kind::Async, encoded_character},

    // Large files and hex editing
    {"read_page", Kind::Async, read_page},
    {"read_text_page", Kind::Async, read_text_page},
    {"large_text_line_at", Kind::Async, large_text_line_at},
    {"large_text_line_start", Kind::Async, large_text_line_start},
    {"save_text_page", Kind::Async, save_text_page},
    {"patch_bytes", Kind::Async, patch_bytes},
    {"splice_bytes", Kind::Async, splice_bytes},
    {"preview_code_page", Kind::Sync, preview_code_page},
    {"encode_hex_search_text", Kind::Sync, encode_hex_search_text},
    {"encode_hex_replacement_text", Kind::Sync, encode_hex_replacement_text},

    // Workspace search, folder compare and tools
    {"search_workspace", Kind::Async, search_workspace},
    {"workspace_files", Kind::Async, workspace_files},
    {"project_symbol_candidates", Kind::Async, project_symbol_candidates},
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
