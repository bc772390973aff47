/*
 * Answers page calls for window operations, clipboard text, file dialogs, printing and the like
 * from a table of names and handlers. handle_service looks up the name, puts window, arguments and
 * answer into a ServiceCall on its stack and runs the handler; with_args first reads the typed
 * record for a service that takes one. Simple services answer before they return, while clipboard
 * reads, real dialogs and prints move the answer out and may send it later. Under automation,
 * dialogs can take their answers from a queue file. check_service_grants compares the same table
 * with the bridge's permissions.
 */
#include "shell/services.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "bridge_writers.h"
#include "documents/utf8.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "shell/dialog_filter.h"
#include "shell/main_thread.h"
#include "shell/printing.h"
#include "shell_service_args.h"

namespace bq::shell {
namespace {

using bridge::Json;

Json null_json() { return Json(nullptr); }

// Texts that become window-system properties (window and dialog titles) are
// cut to this many bytes: X ends the program over a property it cannot take.
constexpr std::size_t window_text_limit = 4096;

std::string window_text(std::string_view text) { return std::string(documents::utf8_prefix(text, window_text_limit)); }

void begin_drag(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = gdk_seat_get_pointer(seat);
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The drag is asked for by a page message, not by a GDK event, so button 1 is assumed and the
  // pointer's present root position stands in for the click's.
  gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

// A window that is not realized has no GdkWindow yet; it counts as having no state, so
// is_minimized and is_fullscreen answer false for it.
GdkWindowState window_state(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

// One form for both kinds of dialog. save_request leaves `multiple` and `directory` false, so a
// save dialog yields at most one path.
struct DialogRequest {
  bool save = false;
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
};

// The "programs" filter: a regular file (links followed) this user may run.
gboolean is_program(const GtkFileFilterInfo* info, gpointer) {
  // An entry without a local path carries no filename and cannot be checked, so it is left out.
  if (info->filename == nullptr) return FALSE;
  auto file = platform::path_info(info->filename);
  return file && file->regular() && platform::may_execute(info->filename);
}

DialogRequest open_request(bridge::DialogOpenArgs args) {
  return DialogRequest{false,
                       args.multiple,
                       args.directory,
                       std::move(args.title),
                       std::move(args.default_path),
                       std::move(args.filters)};
}

DialogRequest save_request(bridge::DialogSaveArgs args) {
  return DialogRequest{
      true, false, false, std::move(args.title), std::move(args.default_path), std::move(args.filters)};
}

// Under automation, answers come from the file named by BRIGHTQUILL_DIALOG_ANSWERS:
// one line per dialog, a path, several paths separated by tabs, or "cancel".
Json answer_from_line(const std::string& line, bool multiple) {
  if (line == "cancel") return null_json();
  std::vector<std::string> paths;
  std::stringstream stream(line);
  std::string path;
  while (std::getline(stream, path, '\t')) {
    if (!path.empty()) paths.push_back(path);
  }
  if (paths.empty()) return null_json();
  // `multiple` decides the shape, not the number of paths: a line with /a and /b split by a tab
  // gives "/a" when it is false and ["/a", "/b"] when true, and a lone /a still gives ["/a"] when
  // true. An empty line has already answered null, like "cancel".
  if (!multiple) return Json(paths.front());
  return Json(paths);
}

// Lives from show_dialog until the response. It also holds the reference to the native dialog,
// which GTK does not own the way it owns a toplevel widget.
struct DialogContext {
  GtkFileChooserNative* dialog;
  bool multiple;
  std::function<void(bridge::Reply)> answer;
};

void on_dialog_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* context = static_cast<DialogContext*>(data);
  Json result = null_json();
  if (response == GTK_RESPONSE_ACCEPT) {
    // GTK hands over both the list and its strings: each name is freed once copied, then the list
    // itself. A response other than accept skips this and answers null.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    std::vector<std::string> paths;
    for (GSList* item = files; item != nullptr; item = item->next) {
      paths.emplace_back(static_cast<char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
    if (!paths.empty()) result = context->multiple ? Json(paths) : Json(paths.front());
  }
  context->answer(std::move(result));
  g_object_unref(context->dialog);
  delete context;
}

void show_dialog(GtkWindow* parent, const DialogRequest& request, std::function<void(bridge::Reply)> answer) {
  GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = window_text(request.title.value_or(request.save ? "Save" : "Open"));
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, action, request.save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // An existing folder is simply opened. Otherwise a save dialog splits the path, since the file
  // may not exist yet: /home/a/notes.md opens /home/a with notes.md in the name field. An open
  // dialog selects the file itself.
  if (request.default_path) {
    GFile* file = g_file_new_for_path(request.default_path->c_str());
    if (g_file_test(request.default_path->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, request.default_path->c_str());
    } else if (request.save) {
      GFile* parent_dir = g_file_get_parent(file);
      if (parent_dir) {
        gtk_file_chooser_set_current_folder_file(chooser, parent_dir, nullptr);
        g_object_unref(parent_dir);
      }
      char* base = g_file_get_basename(file);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(base);
    } else {
      gtk_file_chooser_set_file(chooser, file, nullptr);
    }
    g_object_unref(file);
  }
  for (const auto& [name, extensions, programs] : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    for (const auto& extension : extensions) {
      // Extensions come without a dot: "md" becomes "*.md", while "*" stays a pattern for all
      // names.
      std::string pattern = extension == "*" ? "*" : "*." + extension;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    // GTK shows a file when one rule of the filter matches, so programs are added to the files the
    // patterns let through.
    if (programs) gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_FILENAME, is_program, nullptr, nullptr);
    gtk_file_chooser_add_filter(chooser, filter);
  }
  auto* context = new DialogContext{dialog, request.multiple, std::move(answer)};
  // Showing the dialog does not wait for the user. The context therefore has to be on the heap,
  // and the response handler frees it.
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), context);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

// Takes the first line off the queue file and writes the rest back, so a file with lines /a and /b
// returns /a and keeps /b. No value means a real dialog is shown. A queue that cannot be opened or
// has run out answers "cancel", so an automated run is not left waiting at a dialog.
std::optional<std::string> GtkShell::next_dialog_answer() {
  if (!options_.automation) return std::nullopt;
  const char* queue = std::getenv("BRIGHTQUILL_DIALOG_ANSWERS");
  if (queue == nullptr || queue[0] == '\0') return std::nullopt;
  std::ifstream in(queue);
  if (!in) return "cancel";
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  in.close();
  if (lines.empty()) return "cancel";
  // Opening with trunc empties the file, so all lines must have been read before this.
  std::ofstream out(queue, std::ios::trunc);
  for (std::size_t i = 1; i < lines.size(); ++i) out << lines[i] << '\n';
  return lines.front();
}

namespace {

// Window operations.

void close_window(ServiceCall& call) {
  // Sends the window a delete-event, as its close button would, and a handler may refuse it.
  // destroy_window does not ask.
  gtk_window_close(call.window.window);
  call.done(null_json());
}

void destroy_window(ServiceCall& call) {
  call.done(null_json());
  using Target = std::pair<GtkShell*, std::string>;
  // Shell pointer and label are copied because `call` is gone once handle_service returns, well
  // before the idle callback runs.
  run_on_main([shell = &call.shell, label = call.window.label] {
    // Answer first, then destroy on a later turn of the loop.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          auto* target = static_cast<Target*>(data);
          // The window is looked up again by label, since it may have closed in the meantime; then
          // there is nothing left to destroy.
          if (GtkShell::Window* w = ServiceCall::find(*target->first, target->second)) {
            gtk_widget_destroy(GTK_WIDGET(w->window));
          }
          return G_SOURCE_REMOVE;
        },
        new Target(shell, label), [](gpointer data) { delete static_cast<Target*>(data); });
  });
}

void minimize(ServiceCall& call) {
  gtk_window_iconify(call.window.window);
  call.done(null_json());
}

void toggle_maximize(ServiceCall& call) {
  GtkWindow* gtk = call.window.window;
  if (gtk_window_is_maximized(gtk)) gtk_window_unmaximize(gtk);
  else gtk_window_maximize(gtk);
  call.done(null_json());
}

void is_maximized(ServiceCall& call) {
  call.done(Json(static_cast<bool>(gtk_window_is_maximized(call.window.window))));
}

void is_minimized(ServiceCall& call) {
  call.done(Json((window_state(call.window.window) & GDK_WINDOW_STATE_ICONIFIED) != 0));
}

void is_fullscreen(ServiceCall& call) {
  call.done(Json((window_state(call.window.window) & GDK_WINDOW_STATE_FULLSCREEN) != 0));
}

void is_focused(ServiceCall& call) { call.done(Json(static_cast<bool>(gtk_window_is_active(call.window.window)))); }

void is_decorated(ServiceCall& call) {
  call.done(Json(static_cast<bool>(gtk_window_get_decorated(call.window.window))));
}

void is_visible(ServiceCall& call) {
  call.done(Json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(call.window.window)))));
}

void title(ServiceCall& call) {
  const char* title = gtk_window_get_title(call.window.window);
  // GTK returns null for a window without a title; the page gets an empty string instead.
  call.done(Json(title ? title : ""));
}

void set_title(ServiceCall& call, bridge::WindowSetTitleArgs args) {
  gtk_window_set_title(call.window.window, window_text(args.title).c_str());
  call.done(null_json());
}

void start_dragging(ServiceCall& call) {
  begin_drag(call.window.window);
  call.done(null_json());
}

void set_fullscreen(ServiceCall& call, bridge::WindowSetFullscreenArgs args) {
  if (args.fullscreen) gtk_window_fullscreen(call.window.window);
  else gtk_window_unfullscreen(call.window.window);
  call.done(null_json());
}

void set_always_on_top(ServiceCall& call, bridge::WindowSetAlwaysOnTopArgs args) {
  gtk_window_set_keep_above(call.window.window, args.always_on_top);
  call.done(null_json());
}

void size(ServiceCall& call) {
  int width = 0, height = 0;
  gtk_window_get_size(call.window.window, &width, &height);
  call.done(bridge::write_record(bridge::WindowSize{width, height}));
}

void position(ServiceCall& call) {
  int x = 0, y = 0;
  gtk_window_get_position(call.window.window, &x, &y);
  call.done(bridge::write_record(bridge::WindowPosition{x, y}));
}

// Sizes and positions above are in GTK's logical pixels; with a factor of 2, a width of 800 covers
// 1600 device pixels.
void scale_factor(ServiceCall& call) { call.done(Json(gtk_widget_get_scale_factor(GTK_WIDGET(call.window.window)))); }

// Application information.

void app_version(ServiceCall& call) { call.done(Json(std::string(app::product_version()))); }
void app_name(ServiceCall& call) { call.done(Json(app::product_name)); }
void app_identifier(ServiceCall& call) { call.done(Json(app::identifier)); }

void shell_version(ServiceCall& call) {
  // These functions report the WebKitGTK library loaded at run time, which can differ from the
  // headers used for the build.
  call.done(Json(fmt::format("WebKitGTK {}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                             webkit_get_micro_version())));
}

// Events.

void emit(ServiceCall& call, bridge::EventEmitArgs args) {
  call.shell.emit_to_all(args.event, args.payload);
  call.done(null_json());
}

void emit_to(ServiceCall& call, bridge::EventEmitToArgs args) {
  // emit_to returns nothing, so the page gets null even if no window has the target label.
  call.shell.emit_to(args.target, args.event, args.payload);
  call.done(null_json());
}

// Clipboard text.

void write_clipboard_text(ServiceCall& call, bridge::ClipboardWriteTextArgs args) {
  const std::string& text = args.text;
  // The length is in bytes, not characters, and GTK keeps its own copy, so `args` may end with
  // this call.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
  call.done(null_json());
}

void read_clipboard_text(ServiceCall& call) {
  // The text arrives through a callback that can run after `call` has ended, so the answer moves
  // to the heap and the callback deletes it after use. A clipboard without text answers null,
  // unlike one holding an empty string.
  auto* pending = new GtkShell::Answer(std::move(call.answer));
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        auto* reply = static_cast<GtkShell::Answer*>(data);
        (*reply)(text ? Json(text) : null_json());
        delete reply;
      },
      pending);
}

// File dialogs.

void run_dialog(ServiceCall& call, DialogRequest request) {
  // Exactly one branch uses the answer: a scripted line replies at once, and a real dialog takes
  // the answer along until the user responds.
  if (auto scripted = call.next_dialog_answer()) {
    call.done(answer_from_line(*scripted, request.multiple));
  } else {
    show_dialog(call.window.window, request, std::move(call.answer));
  }
}

void open_dialog(ServiceCall& call, bridge::DialogOpenArgs args) { run_dialog(call, open_request(std::move(args))); }
void save_dialog(ServiceCall& call, bridge::DialogSaveArgs args) { run_dialog(call, save_request(std::move(args))); }

// Printing: the default paper and its margins in millimetres.

void page_setup(ServiceCall& call) { call.done(bridge::write_record(default_paper_setup())); }

// Prints the calling window's page; answers true once printed, false when the dialog was canceled.
void print_window(ServiceCall& call) {
  // A std::function may be copied on its way through the print code; the shared pointer makes all
  // copies refer to this one answer.
  auto answer = std::make_shared<GtkShell::Answer>(std::move(call.answer));
  print_page(call.window, call.automation(), [answer](PrintOutcome outcome) {
    // The error has to be checked first: a failed print also has `printed` false and would
    // otherwise look like a cancel.
    if (outcome.error) (*answer)(std::unexpected(*outcome.error));
    else (*answer)(Json(outcome.printed));
  });
}

// A service taking its generated argument record: the first argument that
// fails to read is the call's answer.
template <class A, void (*service)(ServiceCall&, A)>
void with_args(ServiceCall& call) {
  // Each instance of with_args takes just a ServiceCall&, the form in which handle_service calls a
  // handler. The service itself runs only when its whole record could be read.
  auto read = A::read(call.args);
  if (!read) return call.answer(std::unexpected(std::move(read.error())));
  service(call, std::move(*read));
}

constexpr auto editor = bridge::Capability::Editor;
constexpr auto shared = bridge::Capability::Shared;

// One row per service the shell answers, from the bridge's commands.schema.json.
constexpr Service services[] = {
#include "shell_service_rows.inc"
};

}  // namespace

// Returns null for a name that is not in the table. The search is linear, so if a name were listed
// twice the first row would win.
const Service* find_service(std::string_view name) {
  auto it = std::find_if(std::begin(services), std::end(services), [&](const Service& s) { return s.name == name; });
  return it == std::end(services) ? nullptr : &*it;
}

std::expected<void, std::string> check_service_grants() {
  auto grants = bridge::resolved_grants();
  for (const Service& service : services) {
    auto grant =
        std::find_if(grants.begin(), grants.end(), [&](const bridge::Grant& g) { return g.command == service.name; });
    auto windows = bridge::capability_windows(service.granted);
    // The command must be in the grants with the same windows in the same order: a grant for a, b
    // does not match a capability listing b, a. The first service that differs ends the check with
    // its name.
    if (grant == grants.end() ||
        !std::equal(grant->windows.begin(), grant->windows.end(), windows.begin(), windows.end())) {
      return std::unexpected(
          fmt::format("the shell service {} is granted differently from the permissions", service.name));
    }
  }
  return {};
}

// False leaves the answer unused, so the caller can still send one. True says only that the
// service exists: its reply may be an error, or may come later. `call` ends with this function, so
// a service that replies later must take the answer out and keep no reference to `call`.
bool GtkShell::handle_service(Window& window, const std::string& name, const bridge::Args& args, Answer& answer) {
  const Service* service = find_service(name);
  if (service == nullptr) return false;
  ServiceCall call{*this, window, args, answer};
  service->handler(call);
  return true;
}

}  // namespace bq::shell
