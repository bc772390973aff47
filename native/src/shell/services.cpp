// Services the shell answers itself: window operations, events, application
// information, clipboard text and file dialogs.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "shell/gtk_shell.h"
#include "shell/main_thread.h"

namespace bq::shell {
namespace {

using bridge::Json;

Json null_json() { return Json(nullptr); }

void begin_drag(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = gdk_seat_get_pointer(seat);
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

GdkWindowState window_state(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogRequest {
  bool save = false;
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
};

}  // namespace
}  // namespace bq::shell

namespace bq::bridge {

template <>
struct Reader<shell::DialogFilter> {
  static Read<shell::DialogFilter> read(const Json& value) {
    auto record = RecordReader::open(value, "struct DialogFilter");
    if (!record) return std::unexpected(record.error());
    auto name = record->field<std::string>("name");
    if (!name) return std::unexpected(name.error());
    auto extensions = record->field<std::vector<std::string>>("extensions");
    if (!extensions) return std::unexpected(extensions.error());
    return shell::DialogFilter{std::move(*name), std::move(*extensions)};
  }
};

}  // namespace bq::bridge

namespace bq::shell {
namespace {

DialogRequest read_dialog(const bridge::Args& args, bool save) {
  DialogRequest request;
  request.save = save;
  request.title = args.optional<std::string>("title");
  request.default_path = args.optional<bridge::Path>("defaultPath");
  if (!save) {
    request.multiple = args.optional<bool>("multiple").value_or(false);
    request.directory = args.optional<bool>("directory").value_or(false);
  }
  request.filters = args.optional<std::vector<DialogFilter>>("filters").value_or(std::vector<DialogFilter>{});
  return request;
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
  if (!multiple) return Json(paths.front());
  return Json(paths);
}

struct DialogContext {
  GtkFileChooserNative* dialog;
  bool multiple;
  std::function<void(bridge::Reply)> answer;
};

void on_dialog_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* context = static_cast<DialogContext*>(data);
  Json result = null_json();
  if (response == GTK_RESPONSE_ACCEPT) {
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
  std::string title = request.title.value_or(request.save ? "Save" : "Open");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, action, request.save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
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
  for (const auto& [name, extensions] : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    for (const auto& extension : extensions) {
      std::string pattern = extension == "*" ? "*" : "*." + extension;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  auto* context = new DialogContext{dialog, request.multiple, std::move(answer)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), context);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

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
  std::ofstream out(queue, std::ios::trunc);
  for (std::size_t i = 1; i < lines.size(); ++i) out << lines[i] << '\n';
  return lines.front();
}

bool GtkShell::handle_service(Window& window, const std::string& name, const bridge::Args& args, Answer& answer) {
  GtkWindow* gtk = window.window;
  auto done = [&](Json value) { answer(std::move(value)); };

  if (name == "window.close") {
    gtk_window_close(gtk);
    done(null_json());
  } else if (name == "window.destroy") {
    done(null_json());
    std::string label = window.label;
    run_on_main([this, label] {
      // Answer first, then destroy on a later turn of the loop.
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer data) -> gboolean {
            auto* pair = static_cast<std::pair<GtkShell*, std::string>*>(data);
            if (Window* w = pair->first->find(pair->second)) gtk_widget_destroy(GTK_WIDGET(w->window));
            return G_SOURCE_REMOVE;
          },
          new std::pair<GtkShell*, std::string>(this, label),
          [](gpointer data) { delete static_cast<std::pair<GtkShell*, std::string>*>(data); });
    });
  } else if (name == "window.minimize") {
    gtk_window_iconify(gtk);
    done(null_json());
  } else if (name == "window.toggle_maximize" || name == "window.internal_toggle_maximize") {
    if (gtk_window_is_maximized(gtk)) gtk_window_unmaximize(gtk);
    else gtk_window_maximize(gtk);
    done(null_json());
  } else if (name == "window.is_maximized") {
    done(Json(static_cast<bool>(gtk_window_is_maximized(gtk))));
  } else if (name == "window.is_minimized") {
    done(Json((window_state(gtk) & GDK_WINDOW_STATE_ICONIFIED) != 0));
  } else if (name == "window.is_fullscreen") {
    done(Json((window_state(gtk) & GDK_WINDOW_STATE_FULLSCREEN) != 0));
  } else if (name == "window.is_focused") {
    done(Json(static_cast<bool>(gtk_window_is_active(gtk))));
  } else if (name == "window.is_decorated") {
    done(Json(static_cast<bool>(gtk_window_get_decorated(gtk))));
  } else if (name == "window.is_visible") {
    done(Json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(gtk)))));
  } else if (name == "window.title") {
    const char* title = gtk_window_get_title(gtk);
    done(Json(title ? title : ""));
  } else if (name == "window.set_title") {
    gtk_window_set_title(gtk, args.required<std::string>("title").c_str());
    done(null_json());
  } else if (name == "window.start_dragging") {
    begin_drag(gtk);
    done(null_json());
  } else if (name == "window.set_fullscreen") {
    if (args.required<bool>("fullscreen")) gtk_window_fullscreen(gtk);
    else gtk_window_unfullscreen(gtk);
    done(null_json());
  } else if (name == "window.set_always_on_top") {
    gtk_window_set_keep_above(gtk, args.required<bool>("alwaysOnTop"));
    done(null_json());
  } else if (name == "window.inner_size" || name == "window.outer_size") {
    int width = 0, height = 0;
    gtk_window_get_size(gtk, &width, &height);
    done(Json{{"width", width}, {"height", height}});
  } else if (name == "window.inner_position" || name == "window.outer_position") {
    int x = 0, y = 0;
    gtk_window_get_position(gtk, &x, &y);
    done(Json{{"x", x}, {"y", y}});
  } else if (name == "window.scale_factor") {
    done(Json(gtk_widget_get_scale_factor(GTK_WIDGET(gtk))));
  } else if (name == "app.version") {
    done(Json(app::product_version));
  } else if (name == "app.name") {
    done(Json(app::product_name));
  } else if (name == "app.identifier") {
    done(Json(app::identifier));
  } else if (name == "app.shell_version") {
    done(Json(fmt::format("WebKitGTK {}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                          webkit_get_micro_version())));
  } else if (name == "event.emit") {
    std::string event = args.required<std::string>("event");
    emit_to_all(event, args.optional<Json>("payload").value_or(null_json()));
    done(null_json());
  } else if (name == "event.emit_to") {
    std::string target = args.required<std::string>("target");
    std::string event = args.required<std::string>("event");
    emit_to(target, event, args.optional<Json>("payload").value_or(null_json()));
    done(null_json());
  } else if (name == "clipboard.write_text") {
    std::string text = args.required<std::string>("text");
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
    done(null_json());
  } else if (name == "clipboard.read_text") {
    auto* pending = new Answer(std::move(answer));
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          auto* reply = static_cast<Answer*>(data);
          (*reply)(text ? Json(text) : null_json());
          delete reply;
        },
        pending);
  } else if (name == "dialog.open" || name == "dialog.save") {
    bool save = name == "dialog.save";
    DialogRequest request = read_dialog(args, save);
    if (auto scripted = next_dialog_answer()) {
      done(answer_from_line(*scripted, request.multiple));
    } else {
      show_dialog(gtk, request, std::move(answer));
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace bq::shell
