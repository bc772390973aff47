// What the update code needs of the program around it: its settings, events
// to the windows, the What's New window's operations and a warning box. The
// shell implements it; tests give their own.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace bq::updates {

struct UpdateSettings {
  std::string product;                // the per-user folders' name ("com.brightquill.editor")
  std::string version;                // the running version
  std::string site;                   // the product site's HTTPS address, ending in "/"
  std::string publisher_subject;      // the signer's subject, in the reversed X.500 form
  std::string publisher_certificate;  // PEM: the one certificate a signature must chain to
};

// A window to build.
struct WindowBuild {
  std::string label;
  std::string page;  // an application page ("whats-new.html?check&theme=dark")
  std::string title;
  int width = 0, height = 0;  // logical inner size
  bool resizable = false;     // also maximizable and minimizable
  std::optional<std::pair<int, int>> min_size;
  std::optional<std::string> owner;  // the label of the window that owns it
};

// What a window tells about itself: its scale factor, physical inner size and
// whether it is resizable.
struct WindowState {
  double scale_factor = 1;
  int width = 0, height = 0;
  bool resizable = false;
};

enum class WindowChange {
  Unmaximize,
  SetResizable,    // flag
  SetMaximizable,  // flag
  SetMinimizable,  // flag
  RemoveMinSize,
  SetMinSize,    // width, height
  SetInnerSize,  // width, height (logical)
  Center,
};

class UpdateHost {
 public:
  virtual ~UpdateHost() = default;
  // Sends an event to every window (from any thread).
  virtual void emit_to_all(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  // Sends an event to one window (from any thread).
  virtual void emit_to(std::string_view window, std::string_view event, const nlohmann::ordered_json& payload) = 0;

  // Window operations; each fails with the shell's description.
  virtual bool has_window(std::string_view label) = 0;
  // Unminimizes window `label` (false when it could not) and gives it the focus.
  virtual std::expected<void, std::string> focus_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> build_window(const WindowBuild& build) = 0;
  virtual std::expected<WindowState, std::string> window_state(std::string_view label) = 0;
  virtual std::expected<void, std::string> change_window(std::string_view label, WindowChange change, int a = 0,
                                                         int b = 0) = 0;

  // A warning box with one OK button, waited for (main thread).
  virtual void show_warning(std::string_view title, std::string_view text) = 0;
};

}  // namespace bq::updates
