// The GTK 3 + WebKitGTK shell: windows with web views, the page scheme, the
// command bridge and events. Every GTK and WebKit call runs on the main thread.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/application.h"
#include "app/config.h"
#include "app/drawing.h"
#include "bridge/command.h"
#include "platform/appearance.h"

namespace bq::shell {

struct ShellOptions {
  bool automation = false;  // started by WebDriver
  app::Drawing drawing = app::Drawing::Compositor;
};

class GtkShell final : public app::ShellPort {
 public:
  GtkShell(app::Application& app, ShellOptions options);
  ~GtkShell() override;

  // Creates the web context and window "main".
  std::expected<void, std::string> create_main_window();
  // Switches off the native decorations of window "main".
  std::expected<void, std::string> undecorate_main();
  // Runs the event loop until the last window has closed.
  void run();

  // ShellPort (any thread).
  void emit_to_all(std::string_view event, const bridge::Json& payload) override;
  void emit_to(std::string_view window, std::string_view event, const bridge::Json& payload) override;
  std::vector<std::string> window_labels() override;
  bool present(std::string_view label) override;
  void close(std::string_view label) override;
  std::optional<InnerSize> inner_size(std::string_view label) override;
  std::expected<void, std::string> open_editor_window(std::string_view label, int width, int height,
                                                      std::optional<std::pair<int, int>> position) override;
  std::vector<Placement> placements() override;
  bool has_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> build_window(const updates::WindowBuild& build) override;
  std::expected<updates::WindowState, std::string> window_state(std::string_view label) override;
  std::expected<void, std::string> change_window(std::string_view label, updates::WindowChange change, int a,
                                                 int b) override;
  void show_warning(std::string_view title, std::string_view text) override;

  // Creates a window of the given configuration (main thread).
  std::expected<void, std::string> create_window(const app::WindowConfig& config, std::string label);
  std::expected<void, std::string> create_window(const app::WindowConfig& config, std::string label, int width,
                                                 int height);

  struct Window {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    // Sent by the script injected into the top frame with every call; subframes
    // do not get that script, so they cannot send it.
    std::string page_key;
    // The window manager's maximize and minimize buttons.
    bool maximizable = true, minimizable = true;
  };

  // Shell services answered by the shell itself ("window.close", "dialog.open"...).
  using Reply = bridge::Reply;
  using Answer = std::function<void(Reply)>;
  // True when `name` is a service the shell answers.
  bool handle_service(Window& window, const std::string& name, const bridge::Args& args, Answer& answer);

 private:
  void follow_color_scheme();
  friend struct ShellCallbacks;
  friend struct ServiceCall;
  void on_message(Window& window, JSCValue* value, WebKitScriptMessageReply* reply);
  // A raw-body command posted to the byte route by the page of one window.
  void on_bytes_request(WebKitURISchemeRequest* request, std::string_view command);
  void emit_now(std::string_view window, std::string_view event, const std::string& payload_json);
  void on_window_destroyed(const std::string& label);
  Window* find(std::string_view label);
  std::optional<std::string> next_dialog_answer();

  app::Application& app_;
  ShellOptions options_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  bool main_destroyed_ = false;
  // GTK (and so the pages' prefers-color-scheme) follows the desktop's light or dark preference.
  std::unique_ptr<platform::ColorSchemeWatch> color_scheme_;
};

}  // namespace bq::shell
