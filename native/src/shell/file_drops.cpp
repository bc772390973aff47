/*
 * Claims drags that offer a URI list and turns them into two events for the page of the window
 * under the pointer. Four GTK signal handlers share one heap-allocated DropState: motion accepts
 * the copy and reports the hover, a drop requests the list, and the data handler converts it to
 * local paths, ends the drag and sends them. Drags without such a list are passed on to the
 * handlers behind these.
 */
#include "shell/file_drops.h"

namespace bq::shell {

namespace {

constexpr const char* uri_list = "text/uri-list";

struct DropState {
  GtkShell* shell;
  std::string label;
  bool over = false;       // the pointer carries files over the view
  bool requested = false;  // a drop asked for the URI list
};

bool carries_files(GdkDragContext* context) {
  GdkAtom wanted = gdk_atom_intern_static_string(uri_list);
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == wanted) return true;
  }
  return false;
}

void tell_dragging(DropState& state, bool inside) {
  // Motion signals repeat while the pointer moves, so the page is told only when the state
  // changes.
  if (state.over == inside) return;
  state.over = inside;
  state.shell->emit_to(state.label, files_dragging_event, bridge::Json{{"inside", inside}});
}

gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  if (!carries_files(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  tell_dragging(*static_cast<DropState*>(data), true);
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto& state = *static_cast<DropState*>(data);
  if (!carries_files(context)) return;
  tell_dragging(state, false);
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  if (!carries_files(context)) return FALSE;
  // Data for WebKit's own drags arrives at on_data too; this flag marks the one answer that
  // belongs to it.
  static_cast<DropState*>(data)->requested = true;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(uri_list), time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  auto& state = *static_cast<DropState*>(data);
  if (!state.requested) return;
  state.requested = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = list; *u != nullptr; ++u) uris.emplace_back(*u);
    g_strfreev(list);
  }
  std::vector<std::string> paths = dropped_paths(uris);
  // Success needs at least one usable path. FALSE tells the source not to delete its files.
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  tell_dragging(state, false);
  if (!paths.empty()) state.shell->emit_to(state.label, files_dropped_event, bridge::Json{{"paths", paths}});
}

}  // namespace

std::vector<std::string> dropped_paths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    if (!uri.starts_with("file://")) continue;
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path == nullptr) continue;
    // Paths cross the bridge as text: one that is not valid UTF-8 is left out.
    if (g_utf8_validate(path, -1, nullptr)) paths.emplace_back(path);
    g_free(path);
  }
  return paths;
}

void connect_file_drops(GtkShell& shell, GtkShell::Window& window) {
  auto* state = new DropState{&shell, window.label};
  GtkWidget* view = GTK_WIDGET(window.view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
  // The last connection owns the state all four share, so it is deleted once, when the view drops
  // its handlers.
  g_signal_connect_data(
      view, "drag-data-received", G_CALLBACK(on_data), state,
      [](gpointer data, GClosure*) { delete static_cast<DropState*>(data); }, GConnectFlags(0));
}

}  // namespace bq::shell
