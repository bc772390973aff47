// Files and folders dropped from the file manager onto a window. WebKit gives
// the page no paths, so the shell takes drags that carry a URI list before
// WebKit sees them and tells that window's page; other drags (text inside
// the panes) stay WebKit's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/gtk_shell.h"

namespace bq::shell {

inline constexpr std::string_view files_dragging_event = "brightquill://files-dragging";
inline constexpr std::string_view files_dropped_event = "brightquill://files-dropped";

// The local paths of a URI list; URIs other than file:// are left out.
std::vector<std::string> dropped_paths(const std::vector<std::string>& uris);

// Connects the drag handlers of `window`'s web view, ahead of WebKit's own.
void connect_file_drops(GtkShell& shell, GtkShell::Window& window);

}  // namespace bq::shell
