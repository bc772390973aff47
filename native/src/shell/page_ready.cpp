#include "shell/page_ready.h"

#include <utility>

namespace bq::shell {

namespace {

// Resolves once `app` carries data-ready="true" and the page has drawn since.
constexpr const char* ready_and_drawn = R"js(
await new Promise((done) => {
  const app = document.getElementById("app");
  if (!app || app.dataset.ready === "true") return done();
  new MutationObserver((_, watch) => {
    if (app.dataset.ready === "true") {
      watch.disconnect();
      done();
    }
  }).observe(app, { attributes: true, attributeFilter: ["data-ready"] });
});
await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
)js";

// A page that never gets ready, or a frame that never reaches the window, still gets the work done.
constexpr guint page_fallback_seconds = 10;
constexpr guint frame_fallback_ms = 2000;

struct Pending {
  std::function<void()> work;
  WebKitWebView* view = nullptr;
  gulong load_handler = 0;
  gulong draw_handler = 0;
  guint fallback = 0;
  bool asking = false;    // the page has not answered yet
  bool finished = false;  // the work is on its way; the record goes once the page has answered
};

void forget_view(Pending* pending) {
  if (pending->view == nullptr) return;
  if (pending->load_handler != 0) g_signal_handler_disconnect(pending->view, pending->load_handler);
  if (pending->draw_handler != 0) g_signal_handler_disconnect(pending->view, pending->draw_handler);
  g_object_remove_weak_pointer(G_OBJECT(pending->view), reinterpret_cast<gpointer*>(&pending->view));
  pending->view = nullptr;
}

// Runs the work once, when the main loop has nothing more urgent; the record
// goes as soon as no answer of the page can still arrive.
void run_soon(Pending* pending) {
  forget_view(pending);
  if (pending->fallback != 0) g_source_remove(pending->fallback);
  pending->fallback = 0;
  auto* work = new std::function<void()>(std::move(pending->work));
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* work = static_cast<std::function<void()>*>(data);
        if (*work) (*work)();
        return G_SOURCE_REMOVE;
      },
      work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  if (pending->asking) pending->finished = true;
  else delete pending;
}

void arm_fallback(Pending* pending, guint ms) {
  if (pending->fallback != 0) g_source_remove(pending->fallback);
  pending->fallback = g_timeout_add(
      ms,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        pending->fallback = 0;
        run_soon(pending);
        return G_SOURCE_REMOVE;
      },
      pending);
}

gboolean drawn(GtkWidget*, cairo_t*, gpointer data) {
  run_soon(static_cast<Pending*>(data));
  return FALSE;
}

// The page is ready; the work waits for the window to draw the page's next frame.
void page_answered(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  auto* pending = static_cast<Pending*>(data);
  pending->asking = false;
  if (pending->finished) {
    delete pending;
    return;
  }
  if (pending->view == nullptr) return run_soon(pending);
  pending->draw_handler = g_signal_connect_after(pending->view, "draw", G_CALLBACK(drawn), pending);
  arm_fallback(pending, frame_fallback_ms);
}

void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* pending = static_cast<Pending*>(data);
  g_signal_handler_disconnect(view, pending->load_handler);
  pending->load_handler = 0;
  pending->asking = true;
  // A world of its own: the page's scripts never see this one.
  webkit_web_view_call_async_javascript_function(view, ready_and_drawn, -1, nullptr, "brightquill-shell", nullptr,
                                                 nullptr, page_answered, pending);
}

}  // namespace

void after_page_ready(WebKitWebView* view, std::function<void()> work) {
  auto* pending = new Pending{std::move(work)};
  pending->view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&pending->view));
  pending->load_handler = g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), pending);
  arm_fallback(pending, page_fallback_seconds * 1000);
}

}  // namespace bq::shell
