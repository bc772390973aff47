/*
 * Hands files, folders and URIs to the desktop through GIO and finds the user's data and
 * configuration folders. Plain paths are first turned into file URIs, and launched programs get a
 * launch context built from the process's given environment. Showing a file tries the file
 * manager's bus service first and falls back to opening the folder. GLib errors end up as one
 * failure sentence.
 */
#include "platform/desktop.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "platform/errors.h"
#include "platform/os_failure.h"
#include "platform/process.h"

namespace bq::platform {
namespace {

// Gives up one reference; the object itself lives on while others hold it.
template <class T>
struct GObjectRelease {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectRelease<T>>;

// Strings allocated by GLib have to go back through g_free, not delete.
struct GFreeRelease {
  void operator()(void* memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFreeRelease>;

struct GErrorRelease {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorRelease>;

// A GError's message as the failure sentence.
std::unexpected<std::string> failure(GError* error) {
  // Takes ownership of the error, which may be null. The message is copied into `reason` before
  // the error is freed on return.
  GErrorPtr owned(error);
  std::string reason =
      owned && owned->message != nullptr && owned->message[0] != '\0' ? owned->message : "no handler answered";
  return std::unexpected(open_failure_text(reason));
}

// "scheme:" as RFC 3986 writes it: a letter, then letters, digits, "+", "-", ".".
bool has_uri_scheme(const std::string& target) {
  // Only the form is checked, so "mailto:x" passes, and so does a relative file name such as
  // "notes:1". "my notes:1" fails on the space.
  auto colon = target.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (!g_ascii_isalpha(target[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = target[i];
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string file_uri(const std::string& path) {
  // A relative path is resolved against the current directory, and characters a URI cannot hold
  // are escaped, a space as %20.
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GText uri(g_file_get_uri(file.get()));
  return uri ? std::string(uri.get()) : std::string();
}

std::optional<std::string> xdg_folder(const char* variable, const char* home_relative) {
  // A relative value is ignored, as the XDG base directory rules ask. Any result therefore starts
  // with "/" and is never empty, which callers rely on when they look at its last character.
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return std::string(value);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::nullopt;
  std::string folder(home);
  if (folder.back() != '/') folder += '/';
  return folder + home_relative;
}

// Settings entries for default applications: GNOME (older and newer names),
// KDE Plasma, Xfce, Cinnamon, MATE and LXQt.
constexpr const char* default_apps_entries[] = {
    "gnome-default-apps-panel.desktop",      "org.gnome.Settings-default-apps-panel.desktop",
    "kcm_componentchooser.desktop",          "xfce4-mime-settings.desktop",
    "cinnamon-settings-default.desktop",     "mate-default-applications-properties.desktop",
    "lxqt-config-file-associations.desktop",
};

constexpr int file_manager_timeout_ms = 10'000;

// Programs GIO starts get the environment this process was given.
GObjectPtr<GAppLaunchContext> launch_context() {
  GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  for (const auto& [name, given] : own_environment()) {
    // A variable without a given value is removed from the child's environment instead of being
    // passed on as this process has it now.
    if (given) g_app_launch_context_setenv(context.get(), name.c_str(), given->c_str());
    else g_app_launch_context_unsetenv(context.get(), name.c_str());
  }
  return context;
}

}  // namespace

std::string open_failure_text(const std::string& reason) {
  return fmt::format("The system could not open the target ({}).", reason);
}

std::expected<void, std::string> open_with_default_handler(const std::string& target) {
  std::string uri = (!target.empty() && target[0] != '/' && has_uri_scheme(target)) ? target : file_uri(target);
  if (uri.empty()) return failure(nullptr);
  GError* error = nullptr;
  // The temporary context lives until the whole call expression ends, so its raw pointer stays
  // valid during the launch.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), launch_context().get(), &error)) return failure(error);
  return {};
}

std::expected<void, std::string> show_in_file_manager(const std::string& path, const std::string& folder) {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  // Owns a connection error so that it is freed; a missing bus is not reported, since the folder
  // can still be opened.
  GErrorPtr bus_error(error);
  if (bus) {
    std::string uri = file_uri(path);
    // The "^as" format reads a C array up to its null entry, so the terminator is required.
    const char* uris[] = {uri.c_str(), nullptr};
    // GLib requires the error location to be null when a call starts.
    error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                    "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, file_manager_timeout_ms, nullptr, &error);
    GErrorPtr call_error(error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return {};
    }
  }
  // Reached without a bus and also when the call failed or timed out after 10 seconds, so the
  // caller sees an error only if this fallback fails as well.
  return open_with_default_handler(folder);
}

std::expected<void, std::string> open_default_apps_settings() {
  GObjectPtr<GDesktopAppInfo> chosen;
  for (const char* id : default_apps_entries) {
    GObjectPtr<GDesktopAppInfo> entry(g_desktop_app_info_new(id));
    if (!entry) continue;
    // With a null argument GIO compares the entry with the current desktop. The first installed
    // entry meant for it wins; otherwise the first installed one of any desktop is kept. If the
    // KDE entry is installed but not shown here and the Xfce one is, Xfce replaces it.
    if (g_desktop_app_info_get_show_in(entry.get(), nullptr)) {
      chosen = std::move(entry);
      break;
    }
    if (!chosen) chosen = std::move(entry);
  }
  if (!chosen) return std::unexpected(std::string("This desktop has no settings for default applications."));
  GError* error = nullptr;
  if (!g_app_info_launch(G_APP_INFO(chosen.get()), nullptr, launch_context().get(), &error)) return failure(error);
  return {};
}

std::optional<std::string> content_type_for_extension(const std::string& extension) {
  // The guess rests on the name alone, so the extension must bring its dot: ".txt" gives
  // "file.txt", while "txt" would give "filetxt".
  std::string name = "file" + extension;
  gboolean uncertain = FALSE;
  GText type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
  if (!type || g_content_type_is_unknown(type.get())) return std::nullopt;
  return std::string(type.get());
}

std::optional<std::string> user_applications_folder() {
  auto data = xdg_folder("XDG_DATA_HOME", ".local/share");
  if (!data) return std::nullopt;
  if (data->back() != '/') *data += '/';
  return *data + "applications";
}

std::optional<std::string> user_config_folder() { return xdg_folder("XDG_CONFIG_HOME", ".config"); }

std::expected<void, std::string> create_folders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // The error code is tested and not the return value, because create_directories also answers
  // false when the folder already exists.
  if (error) return std::unexpected(os_error_text(error.value()));
  return {};
}

}  // namespace bq::platform
