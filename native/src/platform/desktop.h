// What the editor asks of the desktop: opening files, folders and addresses in
// their default handlers, showing a file in the file manager, the
// default-applications settings, the type the desktop gives a file extension,
// and the per-user folders that hold application entries and associations.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace bq::platform {

// "The system could not open the target ({reason})." with the desktop's own
// reason (GIO's message). The one place on this side that names the facility.
std::string open_failure_text(const std::string& reason);

// Opens a file or folder path, or an address with a scheme ("https:",
// "mailto:"), in the desktop's default handler for it. Does not wait for the
// handler; never goes through a shell.
std::expected<void, std::string> open_with_default_handler(const std::string& target);

// Shows `path` in the file manager (its folder opened, the item selected);
// when no file manager answers, opens `folder` instead.
std::expected<void, std::string> show_in_file_manager(const std::string& path, const std::string& folder);

// Opens the desktop's settings for default applications, the first of the
// known settings entries that exists (one meant for the current desktop first).
std::expected<void, std::string> open_default_apps_settings();

// The content type the desktop gives files named "*<extension>"; none when it
// does not know the extension.
std::optional<std::string> content_type_for_extension(const std::string& extension);

// $XDG_DATA_HOME/applications and $XDG_CONFIG_HOME (HOME-based defaults).
// None when neither the variable nor HOME gives an absolute folder.
std::optional<std::string> user_applications_folder();
std::optional<std::string> user_config_folder();

// Creates `path` and its missing parents; the system error text on failure.
std::expected<void, std::string> create_folders(const std::string& path);

}  // namespace bq::platform
