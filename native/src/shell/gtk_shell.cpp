/*
 * Runs the editor's windows as GTK toplevels, each around a WebKit view whose pages come from
 * embedded assets over a custom scheme. create_main_window comes first, since it builds the web
 * context that create_window needs, and run then keeps the main loop going until the last window
 * is gone. Pages call in through script messages or byte requests; both are checked for origin,
 * page key and permission before they are dispatched, and the answers return on the main thread.
 * Events travel the other way as evaluated script. The window map belongs to the main thread, so
 * methods such as emit_to and present hop there before they read it.
 */
#include "shell/gtk_shell.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include "app/lifecycle.h"
#include "bridge/assets.h"
#include "bridge/dispatcher.h"
#include "bridge/permissions.h"
#include "bridge/raw_body.h"
#include "platform/random.h"
#include "platform/user_dirs.h"
#include "shell/bridge_script.h"
#include "shell/file_drops.h"
#include "shell/main_thread.h"
#include "shell/page_ready.h"
#include "shell/printing.h"
#include "shell/services.h"
#include "shell/startup_trace.h"

namespace bq::shell {

// Shown in place of WebKit's own error page, which would run without the page's
// policy and build its HTML from the failed address.
constexpr std::string_view failed_page_text = "Brightquill could not show this page.";
// Set on a view while it loads the page above (an about:blank document).
constexpr const char* failed_page_mark = "brightquill-failed-page";

namespace {

// 128 random bits as hexadecimal.
std::expected<std::string, std::string> new_page_key() {
  // A failing random source becomes an error value, which makes create_window give up before it
  // has built anything.
  unsigned char bytes[16];
  try {
    platform::random_bytes(bytes);
  } catch (const std::exception& error) {
    return std::unexpected(std::string("no random source for the page key: ") + error.what());
  }
  std::string key;
  // The padding keeps leading zeros: byte 10 becomes "0a", so 16 bytes make 32 characters whatever
  // their values.
  for (unsigned char b : bytes) key += fmt::format("{:02x}", b);
  return key;
}

// Compares without stopping at the first difference.
bool same_key(std::string_view given, std::string_view key) {
  // An empty key matches nothing, not even an empty `given`.
  if (given.size() != key.size() || key.empty()) return false;
  unsigned char difference = 0;
  // Differing bits pile up over the whole length: '1' (0x31) against '3' (0x33) leaves 0x02, and
  // no later equal byte can clear it.
  for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ key[i]);
  return difference == 0;
}

// Finishes `request` with `status` and `body`, which the response keeps until WebKit
// has read it.
template <class Body>
void finish_request(WebKitURISchemeRequest* request, guint status, const std::string& media_type, Body body,
                    const std::optional<std::string>& policy = std::nullopt) {
  // WebKit reads the stream after this function has returned, so the body moves to the heap. The
  // GBytes points into it without a copy and deletes it when the last reference goes. Body needs
  // no more than data() and size(), so strings and byte containers both fit.
  auto* holder = new Body(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      holder->data(), holder->size(), [](gpointer p) { delete static_cast<Body*>(p); }, holder);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, media_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", media_type.c_str());
  // As a response header the policy is in force before any of the page's markup is parsed.
  if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The response holds the stream and the stream holds the bytes, so giving up the local
  // references leaves the body alive until WebKit is done with it.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_with_text(WebKitURISchemeRequest* request, guint status, std::string text) {
  finish_request(request, status, "text/plain; charset=utf-8", std::move(text));
}

// The request's body as text; an empty body is an empty argument object.
std::expected<std::string, std::string> request_body(WebKitURISchemeRequest* request) {
  // The stream comes with a reference of its own, which has to be released on the success and the
  // failure path alike. A request without a body has no stream at all.
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  std::string body;
  if (stream == nullptr) return "{}";
  char buffer[16384];
  GError* error = nullptr;
  gssize read = 0;
  // A read gives 0 at the end and -1 on failure. Both end the loop, so `read` is looked at again
  // below to tell a complete body from a broken one.
  while ((read = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error)) > 0) {
    body.append(buffer, static_cast<std::size_t>(read));
  }
  g_object_unref(stream);
  if (read < 0) {
    std::string text = std::string("malformed message: the body could not be read: ") + error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  if (body.empty()) return "{}";
  return body;
}

// Looks at the address the view shows now, not at the one it was created with. A view that has no
// address yet counts as foreign.
bool shows_our_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && std::string_view(uri).starts_with(page_origin);
}

constexpr std::string_view foreign_page_text = "Calls are accepted from the editor's own pages only.";

}  // namespace

// Signal handlers with the plain function signatures GTK and WebKit call. Each gets what it needs
// through the `data` pointer and passes the real work to the GtkShell.
struct ShellCallbacks {
  // Holds a label instead of a Window pointer: a signal can arrive after the window has left the
  // map, and find then gives null where a stored pointer would dangle.
  struct MessageTarget {
    GtkShell* shell;
    std::string label;
  };

  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    bool ours = uri.rfind(page_origin, 0) == 0;
    std::string_view route = path ? path : "/";
    // Byte routes are tried before the assets, and what follows the prefix is the name of the
    // command to run.
    if (ours && route.starts_with(byte_route_path)) {
      static_cast<GtkShell*>(data)->on_bytes_request(request, route.substr(byte_route_path.size()));
      return;
    }
    // An address of this scheme outside the page origin is not looked up among the assets; it ends
    // as "not found" like an unknown path.
    auto served = ours ? bridge::serve_asset(bridge::embedded_assets(), route) : std::nullopt;
    if (!served) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", path ? path : "");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    finish_request(request, 200, served->media_type, std::move(served->bytes), served->policy);
  }

  static gboolean message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* target = static_cast<MessageTarget*>(data);
    GtkShell::Window* window = target->shell->find(target->label);
    // The page can still send while its window is being taken down. The reply has to be answered
    // here as well, or the page's promise would stay open.
    if (window == nullptr) {
      webkit_script_message_reply_return_error_message(reply, "The window is closing.");
      return TRUE;
    }
    target->shell->on_message(*window, value, reply);
    return TRUE;
  }

  static gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
    // FALSE leaves responses to WebKit's default. The other decision types are navigations and new
    // windows, which share the class that the cast below expects.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // Each accepting branch asks for a navigation action, so a request for a new window falls
    // through to the refusal at the end even when its address is one of the editor's own.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
        std::string_view(uri).rfind(page_origin, 0) == 0) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // The live preview's frame shows its page through srcdoc (sandboxed, no scripts).
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
        std::string_view(uri) == "about:srcdoc") {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // The mark is good for one navigation. load_failed sets it just before loading its text, whose
    // about:blank address would otherwise be refused below; clearing it here means a later
    // about:blank is refused again.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && g_object_get_data(G_OBJECT(view), failed_page_mark)) {
      g_object_set_data(G_OBJECT(view), failed_page_mark, nullptr);
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Other origins never load inside the editor.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // TRUE keeps WebKit from putting up its own error page. Navigations that decide_policy refuses
  // also end here, as interrupted loads, so following a link to another origin does not replace
  // the editor with the failure text.
  static gboolean load_failed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError* error, gpointer) {
    // A load that was stopped or replaced leaves the page as it is.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
      return TRUE;
    }
    // Set before the load starts, because decide_policy looks for the mark when that load asks for
    // permission.
    g_object_set_data(G_OBJECT(view), failed_page_mark, GINT_TO_POINTER(1));
    webkit_web_view_load_plain_text(view, std::string(failed_page_text).c_str());
    return TRUE;
  }

  // Null refuses the view that window.open or a link with a new target asks for.
  static GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // FALSE lets GTK destroy the window at once; TRUE keeps it open until something destroys it
  // later.
  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* target = static_cast<MessageTarget*>(data);
    GtkShell::Window* window = target->shell->find(target->label);
    if (window == nullptr) return FALSE;
    const char* uri = webkit_web_view_get_uri(window->view);
    bool page_running =
        uri != nullptr && std::string_view(uri).rfind(page_origin, 0) == 0 && !webkit_web_view_is_loading(window->view);
    // Without a loaded page of ours, for example while loading or on the failure text, no script
    // could answer the event and the window could not be closed. GTK then closes it directly.
    if (!page_running) return FALSE;
    // The page decides: its close-requested handlers, or the bridge script, destroy the window.
    target->shell->emit_now(target->label, close_requested_event, "null");
    return TRUE;
  }

  struct EditCommandTarget {
    GtkShell* shell;
    std::string label;
    std::string command;
  };

  static void free_edit_target(gpointer data, GClosure*) { delete static_cast<EditCommandTarget*>(data); }

  static void run_edit_command(GSimpleAction*, GVariant*, gpointer data) {
    auto* target = static_cast<EditCommandTarget*>(data);
    // The payload is JSON text, so the command Copy travels as "Copy" with its quotes.
    target->shell->emit_now(target->label, edit_command_event, bridge::Json(target->command).dump());
  }

  // The web view's own menu keeps only Cut, Copy, Paste and Select all, each
  // running the page's Edit command of that name (the page's enabled rules
  // decide, so Copy with nothing selected copies the caret's line as the
  // Edit menu does).
  static gboolean context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                               gpointer data) {
    auto* target = static_cast<MessageTarget*>(data);
    struct Kept {
      WebKitContextMenuAction stock;
      const char* name;
      const char* label;
      const char* command;
    };
    static constexpr Kept kept[] = {
        {WEBKIT_CONTEXT_MENU_ACTION_CUT, "cut", "Cut", "Cut"},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY, "copy", "Copy", "Copy"},
        {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "paste", "Paste", "Paste"},
        {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "select-all", "Select all", "Select all"},
    };
    // The table is the outer loop, so the items keep its order however WebKit sorted them. An
    // entry is offered only when WebKit's menu had it: a menu with Copy but no Cut yields no Cut.
    std::vector<const Kept*> offered;
    for (const Kept& k : kept) {
      for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
        if (webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)) != k.stock) continue;
        offered.push_back(&k);
        // One match is enough; a stock item listed twice still gives one entry.
        break;
      }
    }
    // This drops WebKit's items. `offered` points into the static table and not at them, so it
    // stays valid.
    webkit_context_menu_remove_all(menu);
    // TRUE suppresses the menu, so that no empty popup appears.
    if (offered.empty()) return TRUE;
    for (const Kept* k : offered) {
      GSimpleAction* action = g_simple_action_new(k->name, nullptr);
      // Each action owns its own target through the closure's destroy function. The menu can
      // therefore be used after this handler has returned.
      g_signal_connect_data(action, "activate", G_CALLBACK(run_edit_command),
                            new EditCommandTarget{target->shell, target->label, k->command}, free_edit_target,
                            GConnectFlags(0));
      webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), k->label, nullptr));
      // The menu item keeps its own reference to the action.
      g_object_unref(action);
    }
    return FALSE;
  }

  static void destroyed(GtkWidget*, gpointer data) {
    auto* target = static_cast<MessageTarget*>(data);
    target->shell->on_window_destroyed(target->label);
  }

  // The page zooms its own text; the web view's zoom stays at 1.
  static void pin_zoom(WebKitWebView* view, GParamSpec*, gpointer) {
    // Setting the level notifies again and re-enters this handler. The second pass finds 1.0 and
    // stops, which the comparison ensures.
    if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
  }

  static void free_target(gpointer data, GClosure*) { delete static_cast<MessageTarget*>(data); }

  // An automation session is given the existing main view instead of a new one, or null once that
  // window is gone.
  static WebKitWebView* automation_view(WebKitAutomationSession*, gpointer data) {
    auto* shell = static_cast<GtkShell*>(data);
    GtkShell::Window* main = shell->find("main");
    return main ? main->view : nullptr;
  }

  static void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(app::product_name).c_str());
    webkit_application_info_set_version(info, 2026, 12, 16);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), data);
  }
};

GtkShell::GtkShell(app::Application& app, ShellOptions options) : app_(app), options_(options) {}

GtkShell::~GtkShell() {
  // The context is still null when create_main_window failed early or was not called.
  if (context_) g_object_unref(context_);
}

// The Window sits behind a unique_ptr, so the pointer stays good while other windows are added. It
// ends when on_window_destroyed erases the entry, so don't keep it across turns of the main loop.
GtkShell::Window* GtkShell::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

namespace {

// The spell checker's language: the locale's language and region from LANG ("de_DE.UTF-8" gives "de_DE").
void enable_spell_checking(WebKitWebContext* context) {
  std::string language = "en_US";
  if (const char* lang = g_getenv("LANG")) {
    std::string given(lang);
    // Encoding and modifier are cut off: "sr_RS@latin" gives "sr_RS". "C.UTF-8" gives "C", which
    // names no language, so en_US stays, as it does when LANG is unset or shorter than two
    // characters.
    given = given.substr(0, given.find_first_of(".@"));
    if (given.size() >= 2 && given != "C" && given != "POSIX") language = given;
  }
  const gchar* languages[] = {language.c_str(), nullptr};
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, languages);
}

}  // namespace

std::expected<void, std::string> GtkShell::create_main_window() {
  // Checked before anything is written to disk or created, so a failure here leaves no trace.
  if (auto checked = check_service_grants(); !checked) return checked;
  auto data_folder = platform::local_data_folder(app::identifier);
  if (!data_folder) return std::unexpected("no per-user data folder (HOME is not set)");
  std::string web_data = *data_folder + "/webdata";
  std::string web_cache = *data_folder + "/webcache";
  // The mode is set on creation only, so an existing folder is closed to others too.
  for (const std::string& folder : {web_data, web_cache}) {
    g_mkdir_with_parents(folder.c_str(), 0700);
    g_chmod(folder.c_str(), 0700);
  }
  // Half the disk per origin: recovery drafts of large documents must not hit WebKit's 1 GiB default.
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", web_data.c_str(), "base-cache-directory",
                                      web_cache.c_str(), "origin-storage-ratio", 0.5, nullptr);
  // The context takes its own reference to the manager, which is why the local one can be dropped
  // two steps later.
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  trace_step("web-context");
  g_object_unref(manager);
  // The scheme has to be known before create_window loads the first page through it. `this` is
  // passed without ownership, so the shell must outlive the requests it serves.
  webkit_web_context_register_uri_scheme(context_, "brightquill", ShellCallbacks::serve, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, "brightquill");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "brightquill");
  // Runs before the first window is made, so that window can already be drawn in the right colors.
  follow_color_scheme();
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(ShellCallbacks::automation_started), this);
  }
  if (auto made = create_window(app::main_window, "main"); !made) return made;
  // Loading the dictionaries takes a while on the main thread; the first frame does not wait for it.
  after_page_ready(find("main")->view, [context = context_] {
    enable_spell_checking(context);
    trace_step("spell-checking");
  });
  return {};
}

void GtkShell::follow_color_scheme() {
  gboolean own = FALSE;
  // Read before the watch first writes the same setting. Afterwards the property holds what the
  // watch chose, and the user's own value could not be recovered.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &own, nullptr);
  color_scheme_ = std::make_unique<platform::ColorSchemeWatch>([own](platform::ColorScheme scheme) {
    // With `own` TRUE, a Light scheme gives FALSE, and a scheme that is neither Dark nor Light
    // goes back to TRUE.
    gboolean dark = scheme == platform::ColorScheme::Dark ? TRUE : scheme == platform::ColorScheme::Light ? FALSE : own;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  });
}

std::expected<void, std::string> GtkShell::create_window(const app::WindowConfig& config, std::string label) {
  return create_window(config, std::move(label), config.width, config.height);
}

// The steps that can fail, the label check and the page key, come before the first GTK or WebKit
// object is made, so an early return has nothing to release. The window enters the map last, when
// it is complete. Has to run on the main thread.
std::expected<void, std::string> GtkShell::create_window(const app::WindowConfig& config, std::string label, int width,
                                                         int height) {
  if (find(label)) return std::unexpected("a window labelled " + label + " exists already");
  auto window = std::make_unique<Window>();
  window->label = label;
  auto key = new_page_key();
  if (!key) return std::unexpected(key.error());
  window->page_key = std::move(*key);
  // This reference belongs to the Window and is released in on_window_destroyed.
  window->content = webkit_user_content_manager_new();

  // Both values go in as JSON string literals, quotes included, so a quote or backslash in a label
  // cannot break the script.
  std::string script = bridge_script(bridge::Json(label).dump(), bridge::Json(window->page_key).dump());
  // Injection at document start makes the bridge available before the page's own scripts run.
  // Restricting it to the top frame keeps the page key out of subframes.
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(window->content, user_script);
  webkit_user_script_unref(user_script);

  // Each connection gets a target of its own, because free_target deletes it with its closure.
  // Sharing one between signals would free it more than once.
  auto* target = new ShellCallbacks::MessageTarget{this, label};
  // Connected before the handler is registered, so no message can come in unheard. The part after
  // the colons has to equal message_handler_name, or the messages would reach nobody.
  g_signal_connect_data(window->content, "script-message-with-reply-received::brightquill",
                        G_CALLBACK(ShellCallbacks::message), target, ShellCallbacks::free_target, GConnectFlags(0));
  // The name is passed by data() alone, so message_handler_name has to be null-terminated.
  webkit_user_content_manager_register_script_message_handler_with_reply(window->content, message_handler_name.data(),
                                                                         nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Otherwise WebKit's default: its compositor, on OpenGL.
  if (options_.drawing == app::Drawing::Cpu) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  bool automated = options_.automation;
  // The context, the content manager and the automation flag can be set only during construction,
  // so they go through g_object_new and not through setters.
  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                              window->content, "settings", settings, "is-controlled-by-automation",
                                              automated ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(ShellCallbacks::decide_policy), this);
  g_signal_connect(window->view, "create", G_CALLBACK(ShellCallbacks::refuse_new_view), this);
  g_signal_connect(window->view, "load-failed", G_CALLBACK(ShellCallbacks::load_failed), this);
  auto* menu_target = new ShellCallbacks::MessageTarget{this, label};
  g_signal_connect_data(window->view, "context-menu", G_CALLBACK(ShellCallbacks::context_menu), menu_target,
                        ShellCallbacks::free_target, GConnectFlags(0));
  webkit_web_view_set_zoom_level(window->view, 1.0);
  g_signal_connect(window->view, "notify::zoom-level", G_CALLBACK(ShellCallbacks::pin_zoom), nullptr);
  connect_file_drops(*this, *window);

  window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window->window, std::string(config.title).c_str());
  gtk_window_set_default_size(window->window, width, height);
  GdkGeometry geometry{};
  geometry.min_width = config.min_width;
  geometry.min_height = config.min_height;
  // GDK reads just the fields its mask names, so the zeros in the rest of `geometry` have no
  // effect.
  gtk_window_set_geometry_hints(window->window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  // The container takes over the view's floating reference, so the view lives and dies with the
  // window.
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
  connect_printing(*window, options_.automation);

  auto* close_target = new ShellCallbacks::MessageTarget{this, label};
  // "delete-event" is a request that the page may hold up; "destroy" below is final, and it is
  // what takes the window out of the map.
  g_signal_connect_data(window->window, "delete-event", G_CALLBACK(ShellCallbacks::delete_event), close_target,
                        ShellCallbacks::free_target, GConnectFlags(0));
  auto* destroy_target = new ShellCallbacks::MessageTarget{this, label};
  g_signal_connect_data(window->window, "destroy", G_CALLBACK(ShellCallbacks::destroyed), destroy_target,
                        ShellCallbacks::free_target, GConnectFlags(0));

  std::string uri = std::string(page_origin) + std::string(config.page);
  if (label == "main") trace_view(window->view);
  webkit_web_view_load_uri(window->view, uri.c_str());
  gtk_widget_show_all(GTK_WIDGET(window->window));
  // Loading goes on in the main loop, which this call has not returned to yet. The page's first
  // message therefore finds its window here. `window` is empty from now on.
  windows_.emplace(label, std::move(window));
  return {};
}

std::expected<void, std::string> GtkShell::undecorate_main() {
  Window* main = find("main");
  // Without a main window there is nothing to change, and that counts as success.
  if (main == nullptr) return {};
  gtk_window_set_decorated(main->window, FALSE);
  if (gtk_window_get_decorated(main->window)) return std::unexpected("the window kept its decorations");
  return {};
}

void GtkShell::run() {
  // The loop is ended by the removal of the last window. With no window to begin with, nothing
  // would ever end it.
  if (!windows_.empty()) gtk_main();
}

void GtkShell::on_window_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // Releases the reference create_window kept for the Window.
  g_object_unref(it->second->content);
  // Erased before the application is told, so a lookup made from there no longer finds this
  // window. `label` is used again below and must not refer to the erased Window's own string; the
  // "destroy" handler passes its target's copy.
  windows_.erase(it);
  // The flag lets the application hear of this once, even if a window labelled "main" were created
  // and destroyed again.
  if (label == "main" && !main_destroyed_) {
    main_destroyed_ = true;
    app::on_main_window_destroyed(app_);
  }
  // Closing the main window does not end the loop while other windows are open.
  if (windows_.empty()) gtk_main_quit();
}

// Takes one call from a page through its checks, then offers it to the shell's services and after
// them to the command dispatcher. The reply is answered on each path: at once for a refusal,
// through `answer` for the rest.
void GtkShell::on_message(Window& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  if (!shows_our_page(window.view)) {
    webkit_script_message_reply_return_error_message(reply, std::string(foreign_page_text).c_str());
    return;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "malformed message: not a string");
    return;
  }
  char* text = jsc_value_to_string(value);
  auto call = bridge::parse_call(text);
  g_free(text);
  if (!call) {
    webkit_script_message_reply_return_error_message(reply, call.error().c_str());
    return;
  }
  // Only the script injected into the top frame knows the key: a subframe's call
  // is refused like any call the window may not make.
  if (!same_key(call->page_key, window.page_key) || !bridge::admit(window.label, call->command)) {
    // A wrong key and a missing permission get the same text, so the caller cannot tell which
    // check failed.
    webkit_script_message_reply_return_error_message(reply, bridge::refusal_text(call->command).c_str());
    return;
  }

  // The reply and the script context have to outlast this handler, because a command may answer
  // much later.
  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  // Has to be called exactly once. Each call releases the two references taken above: a second
  // would release them twice, and none would leak them and leave the page waiting.
  Answer answer = [reply, js](bridge::Reply result) {
    // The answer may come from another thread, while the WebKit and script objects are used on the
    // main one. `mutable` allows the result to be moved out instead of copied.
    run_on_main([reply, js, result = std::move(result)]() mutable {
      if (result) {
        // Invalid UTF-8 in a result is replaced by the substitute character; the default handler
        // would throw here, inside the main loop.
        std::string json =
            bridge::json_answer(std::move(*result)).dump(-1, ' ', false, bridge::Json::error_handler_t::replace);
        JSCValue* v = jsc_value_new_string(js, json.c_str());
        webkit_script_message_reply_return_value(reply, v);
        g_object_unref(v);
      } else {
        webkit_script_message_reply_return_error_message(reply, result.error().c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  };

  std::string name = call->command;
  bridge::Args args(name, std::move(call->args));
  // Like a command, a service that fails in any way answers its failure.
  try {
    // True means the service took the call and sees to the answer. Otherwise `args` goes on to the
    // dispatcher below.
    if (handle_service(window, name, args, answer)) return;
  } catch (...) {
    // `answer` can be empty if the service had moved it elsewhere before it threw; calling it then
    // would fail in turn.
    if (answer) answer(std::unexpected(bridge::call_failure_text(std::current_exception())));
    return;
  }
  // False means no command took the call, so nobody else will answer it.
  if (!bridge::dispatch(app_, window.label, std::move(args), answer))
    answer(std::unexpected(bridge::not_found_text(name)));
}

// The counterpart of on_message for calls made as requests, whose answer can be raw bytes. The
// checks run from origin to key and permission, method, command and arguments, with statuses 403,
// 403, 405, 404 and 400. The body is read after the first four, so a call refused there costs no
// reading.
void GtkShell::on_bytes_request(WebKitURISchemeRequest* request, std::string_view command_name) {
  std::string command(command_name);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  Window* window = nullptr;
  // The request names its view but no label, so the window is found by comparing views.
  for (const auto& [_, candidate] : windows_) {
    if (candidate->view == view) window = candidate.get();
  }
  if (window == nullptr || !shows_our_page(view)) {
    finish_with_text(request, 403, std::string(foreign_page_text));
    return;
  }
  // The key stands in a header that only the script injected into the top frame
  // can set, as in the bridge's messages.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers ? soup_message_headers_get_one(headers, std::string(page_key_header).c_str()) : nullptr;
  if (key == nullptr || !same_key(key, window->page_key) || !bridge::admit(window->label, command)) {
    finish_with_text(request, 403, bridge::refusal_text(command));
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") {
    finish_with_text(request, 405, "malformed message: not a POST request");
    return;
  }
  // Both conditions count: a command that exists but is not meant for this route is answered like
  // an unknown one.
  if (!bridge::is_raw_body_command(command) || bridge::find_command(command) == nullptr) {
    finish_with_text(request, 404, bridge::not_found_text(command));
    return;
  }
  auto body = request_body(request);
  // A body that could not be read and one that could not be parsed leave through the same 400
  // answer.
  auto args = body ? bridge::parse_args(*body) : std::unexpected(body.error());
  if (!args) {
    finish_with_text(request, 400, args.error());
    return;
  }

  // Keeps the request alive until the answer. As in on_message, `answer` must run exactly once,
  // because it gives this reference back.
  g_object_ref(request);
  Answer answer = [request](bridge::Reply result) {
    run_on_main([request, result = std::move(result)]() mutable {
      // A failure is sent as plain text with status 500, a binary result as its bare bytes, and
      // anything else as JSON; the content type tells the page which of the two successes it got.
      if (!result) {
        finish_with_text(request, 500, std::move(result.error()));
      } else if (result->is_binary()) {
        finish_request(request, 200, "application/octet-stream", std::move(result->get_binary()));
      } else {
        finish_request(request, 200, "application/json",
                       result->dump(-1, ' ', false, bridge::Json::error_handler_t::replace));
      }
      g_object_unref(request);
    });
  };
  if (!bridge::dispatch(app_, window->label, bridge::Args(command, std::move(*args)), answer)) {
    answer(std::unexpected(bridge::not_found_text(command)));
  }
}

// Runs script in the page, so it must be called on the main thread; emit_to and emit_to_all take
// care of that. An event for an unknown label is dropped.
void GtkShell::emit_now(std::string_view label, std::string_view event, const std::string& payload_json) {
  Window* window = find(label);
  if (window == nullptr) return;
  // The payload is encoded twice: {"inside":true} becomes the string literal "{\"inside\":true}",
  // which hands the page text and not code. The && makes the call do nothing on a page without the
  // bridge object, such as the failure text.
  std::string script = "window.__BRIGHTQUILL__&&window.__BRIGHTQUILL__.__emitText(" + bridge::Json(event).dump() + "," +
                       bridge::Json(payload_json).dump() + ")";
  webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::emit_to_all(std::string_view event, const bridge::Json& payload) {
  // The payload is turned into text before the hop, so the caller's object may change or go away
  // meanwhile.
  run_on_main([this, event = std::string(event), payload = payload.dump()] {
    // The labels are copied first, so a window added or removed while events go out cannot upset
    // the loop over the map.
    std::vector<std::string> labels;
    for (const auto& [label, _] : windows_) labels.push_back(label);
    for (const auto& label : labels) emit_now(label, event, payload);
  });
}

void GtkShell::emit_to(std::string_view label, std::string_view event, const bridge::Json& payload) {
  // The views may point at strings that are gone when the main thread gets to this, hence the
  // copies. If the window closes in between, emit_now drops the event.
  run_on_main([this, label = std::string(label), event = std::string(event), payload = payload.dump()] {
    emit_now(label, event, payload);
  });
}

std::vector<std::string> GtkShell::window_labels() {
  std::vector<std::string> labels;
  // Capturing by reference is fine here because the caller waits until the lambda has finished.
  run_on_main_and_wait([&] {
    for (const auto& [label, _] : windows_) labels.push_back(label);
  });
  return labels;
}

bool GtkShell::present(std::string_view label) {
  bool found = false;
  run_on_main_and_wait([&] {
    Window* window = find(label);
    if (window == nullptr) return;
    found = true;
    // Restored first, so that a minimized window comes up and is not just given the focus.
    gtk_window_deiconify(window->window);
    gtk_window_present(window->window);
  });
  return found;
}

void GtkShell::close(std::string_view label) {
  run_on_main([this, label = std::string(label)] {
    // gtk_window_close goes through "delete-event", so a running page can still hold up the
    // closing.
    if (Window* window = find(label)) gtk_window_close(window->window);
  });
}

std::optional<app::ShellPort::InnerSize> GtkShell::inner_size(std::string_view label) {
  std::optional<InnerSize> size;
  run_on_main_and_wait([&] {
    Window* window = find(label);
    if (window == nullptr) return;
    int width = 0, height = 0;
    gtk_window_get_size(window->window, &width, &height);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window->window));
    // GTK measures in logical pixels and the result is in device pixels: 800 by 600 at scale 2
    // gives 1600 by 1200.
    size = InnerSize{static_cast<double>(scale), width * scale, height * scale};
  });
  return size;
}

std::expected<void, std::string> GtkShell::open_editor_window(std::string_view label, int width, int height,
                                                              std::optional<std::pair<int, int>> position) {
  std::expected<void, std::string> made;
  run_on_main_and_wait([&] {
    made = create_window(app::editor_window, std::string(label), width, height);
    if (!made) return;
    Window* window = find(label);
    if (position) {
      int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window->window));
      // The position comes in device pixels and GTK wants logical ones: 1500 at scale 2 moves to
      // 750. Width and height, in contrast, are passed on unscaled.
      gtk_window_move(window->window, position->first / scale, position->second / scale);
    }
    gtk_window_present(window->window);
  });
  return made;
}

bool GtkShell::has_window(std::string_view label) {
  bool found = false;
  run_on_main_and_wait([&] { found = find(label) != nullptr; });
  return found;
}

namespace {

std::string missing_window_text(std::string_view label) {
  return "There is no window labelled " + std::string(label) + ".";
}

// Tells the window manager which actions to offer. The set replaces the earlier one, so it is
// built from scratch each time. Resizable is kept by GTK itself; the other two come from the
// Window's fields.
void apply_functions(const GtkShell::Window& window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.window));
  // Before the window is realized there is no GDK window. The flags stay in `window` and take
  // effect with the next call.
  if (gdk == nullptr) return;
  int functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
  if (gtk_window_get_resizable(window.window)) functions |= GDK_FUNC_RESIZE;
  if (window.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (window.minimizable) functions |= GDK_FUNC_MINIMIZE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

void center_on_screen(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor =
      gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  // Some displays name no primary monitor; the first one stands in. With no monitor at all the
  // window stays where it is.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  // In a work area of 1920 by 1040 at (0, 40), a window of 800 by 600 goes to (560, 260). A window
  // larger than the area would give a negative offset; max pins it to the area's top left corner.
  gtk_window_move(window, area.x + std::max(0, (area.width - width) / 2),
                  area.y + std::max(0, (area.height - height) / 2));
}

}  // namespace

std::expected<void, std::string> GtkShell::focus_window(std::string_view label) {
  // Starts out as the failure and is cleared once the window is found. change_window does the
  // same.
  std::expected<void, std::string> done = std::unexpected(missing_window_text(label));
  run_on_main_and_wait([&] {
    Window* window = find(label);
    if (window == nullptr) return;
    gtk_window_deiconify(window->window);
    gtk_window_present(window->window);
    done = {};
  });
  return done;
}

std::expected<void, std::string> GtkShell::build_window(const updates::WindowBuild& build) {
  std::expected<void, std::string> made;
  run_on_main_and_wait([&] {
    Window* owner = build.owner ? find(*build.owner) : nullptr;
    // A missing owner is reported before anything is created, so no ownerless window appears.
    if (build.owner && owner == nullptr) {
      made = std::unexpected(missing_window_text(*build.owner));
      return;
    }
    int min_width = build.min_size ? build.min_size->first : 0;
    int min_height = build.min_size ? build.min_size->second : 0;
    app::WindowConfig config{build.label, build.page, build.title, build.width, build.height, min_width, min_height};
    // This already shows the window, which gives it the GDK window that apply_functions and
    // center_on_screen rely on. `owner` stays valid, because adding to the map does not move
    // existing windows.
    made = create_window(config, build.label);
    if (!made) return;
    Window* window = find(build.label);
    gtk_window_set_resizable(window->window, build.resizable);
    window->maximizable = window->minimizable = build.resizable;
    if (owner != nullptr) {
      gtk_window_set_transient_for(window->window, owner->window);
      // Closing the owner takes this window with it; its own "destroy" handler then removes it
      // from the map.
      gtk_window_set_destroy_with_parent(window->window, TRUE);
    }
    apply_functions(*window);
    center_on_screen(window->window);
    gtk_window_present(window->window);
  });
  return made;
}

std::expected<updates::WindowState, std::string> GtkShell::window_state(std::string_view label) {
  auto size = inner_size(label);
  std::optional<bool> resizable;
  run_on_main_and_wait([&] {
    if (Window* window = find(label)) resizable = gtk_window_get_resizable(window->window);
  });
  // Size and resizability are fetched in two separate turns of the main thread. If the window
  // closes between them, one is missing and the whole answer is an error.
  if (!size || !resizable) return std::unexpected(missing_window_text(label));
  return updates::WindowState{size->scale_factor, size->width, size->height, *resizable};
}

// What `a` and `b` mean depends on the change: a flag in `a` for the three on/off settings, width
// and height for the two sizes. The remaining changes ignore both.
std::expected<void, std::string> GtkShell::change_window(std::string_view label, updates::WindowChange change, int a,
                                                         int b) {
  std::expected<void, std::string> done = std::unexpected(missing_window_text(label));
  run_on_main_and_wait([&] {
    Window* window = find(label);
    if (window == nullptr) return;
    GtkWindow* gtk = window->window;
    using C = updates::WindowChange;
    switch (change) {
      case C::Unmaximize: gtk_window_unmaximize(gtk); break;
      case C::SetResizable: gtk_window_set_resizable(gtk, a != 0); break;
      // Just recorded here; apply_functions after the switch passes it on to the window manager.
      case C::SetMaximizable: window->maximizable = a != 0; break;
      case C::SetMinimizable: window->minimizable = a != 0; break;
      case C::RemoveMinSize: gtk_window_set_geometry_hints(gtk, nullptr, nullptr, GdkWindowHints(0)); break;
      case C::SetMinSize: {
        GdkGeometry geometry{};
        geometry.min_width = a;
        geometry.min_height = b;
        gtk_window_set_geometry_hints(gtk, nullptr, &geometry, GDK_HINT_MIN_SIZE);
        break;
      }
      case C::SetInnerSize: {
        gtk_window_set_default_size(gtk, a, b);
        gtk_window_resize(gtk, a, b);
        // Asked again once the flags and hints of this turn have reached the window manager.
        struct Resize {
          GtkShell* shell;
          std::string label;
          int width, height;
        };
        // The window may be closed within these 50 ms, so the data carries its label and the
        // lookup is repeated. The destroy function frees the data even if the timer is removed
        // without firing.
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 50,
            [](gpointer data) -> gboolean {
              auto* resize = static_cast<Resize*>(data);
              if (Window* again = resize->shell->find(resize->label)) {
                gtk_window_resize(again->window, resize->width, resize->height);
              }
              return G_SOURCE_REMOVE;
            },
            new Resize{this, std::string(label), a, b}, [](gpointer data) { delete static_cast<Resize*>(data); });
        break;
      }
      case C::Center: {
        center_on_screen(gtk);
        // Again after a resize asked for in the same turn has taken effect.
        auto* again = new std::pair<GtkShell*, std::string>(this, std::string(label));
        // 120 ms is later than the 50 ms of the repeated resize, so a size and a center request
        // made together end with the final size being centered.
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 120,
            [](gpointer data) -> gboolean {
              auto* target = static_cast<std::pair<GtkShell*, std::string>*>(data);
              if (Window* window = target->first->find(target->second)) center_on_screen(window->window);
              return G_SOURCE_REMOVE;
            },
            again, [](gpointer data) { delete static_cast<std::pair<GtkShell*, std::string>*>(data); });
        break;
      }
    }
    // Runs after each kind of change, since a new resizable state alters the set of functions too.
    apply_functions(*window);
    done = {};
  });
  return done;
}

void GtkShell::show_warning(std::string_view title, std::string_view text) {
  run_on_main_and_wait([&] {
    std::string body(text);
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
    // Runs a main loop of its own until the dialog is answered. Other windows keep working
    // meanwhile, and the caller waits.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  });
}

std::vector<app::ShellPort::Placement> GtkShell::placements() {
  std::vector<Placement> out;
  run_on_main_and_wait([&] {
    for (const auto& [label, window] : windows_) {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window->window));
      // A window without a GDK window has no place on the screen yet and is left out of the list.
      if (gdk == nullptr) continue;
      GdkRectangle frame{};
      // The frame includes the title bar and borders, unlike inner_size. It comes in logical
      // pixels and is scaled below: x = 100 at scale 2 is reported as 200.
      gdk_window_get_frame_extents(gdk, &frame);
      double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window->window));
      bool minimized = (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
      // Both are needed: GTK's flag says the window was asked to show, GDK's that it and its
      // parents are mapped.
      bool visible = gtk_widget_get_visible(GTK_WIDGET(window->window)) && gdk_window_is_viewable(gdk);
      out.push_back(
          {label, minimized, visible, frame.x * scale, frame.y * scale, frame.width * scale, frame.height * scale});
    }
  });
  return out;
}

}  // namespace bq::shell
