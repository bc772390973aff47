/*
 * Records the steps of a start and the page's own timings as text lines. Steps come from
 * trace_step, called directly or by the load and draw handlers that trace_view connects, and end
 * in write_line, which appends to one shared stream. Each finished load also starts a script in
 * the page, whose answer arrives later in page_timings_done.
 */
#include "shell/startup_trace.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fmt/format.h>

namespace bq::shell {

namespace {

// The variable is read once, on the first call, and the answer, null included, is kept for the
// rest of the process. The stream is never deleted, so a step noted late in shutdown still finds
// it.
std::ofstream* trace_file() {
  static std::ofstream* file = []() -> std::ofstream* {
    const char* path = std::getenv("BRIGHTQUILL_STARTUP_TRACE");
    if (path == nullptr || *path == '\0') return nullptr;
    return new std::ofstream(path, std::ios::app);
  }();
  return file;
}

void write_line(const std::string& line) {
  std::ofstream* file = trace_file();
  if (file == nullptr) return;
  *file << line << '\n';
  // Flushing per line keeps the steps written so far if the process ends abruptly.
  file->flush();
}

// Counts from the system clock's epoch, the base performance.timeOrigin also uses, so shell and
// page times can be compared.
double wall_ms() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::milli>(now).count();
}

// The page's navigation and paint timings and its own marks, once
// `app` is marked ready; wall-clock milliseconds like the shell's steps.
constexpr const char* page_timings = R"js(
await new Promise((done) => {
  const ready = () => document.getElementById("app")?.dataset.ready === "true";
  if (ready()) return done();
  const timer = setInterval(() => { if (ready()) { clearInterval(timer); done(); } }, 20);
});
await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
const origin = performance.timeOrigin;
const at = (t) => (t > 0 ? origin + t : null);
const nav = performance.getEntriesByType("navigation")[0];
return JSON.stringify({
  origin,
  navigation: nav && { fetchStart: at(nav.fetchStart), responseEnd: at(nav.responseEnd), domInteractive: at(nav.domInteractive),
    domContentLoaded: at(nav.domContentLoadedEventEnd), load: at(nav.loadEventEnd) },
  paints: performance.getEntriesByType("paint").map((p) => ({ name: p.name, at: at(p.startTime) })),
  marks: performance.getEntriesByType("mark").map((m) => ({ name: m.name, at: at(m.startTime) })),
});
)js";

void page_timings_done(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    write_line(fmt::format("page-error {}", error ? error->message : "unknown"));
    if (error) g_error_free(error);
    return;
  }
  // The script returns a JSON string, so this is the JSON itself; the text and the value are both
  // owned here and released below.
  char* text = jsc_value_to_string(value);
  write_line(std::string("page ") + text);
  g_free(text);
  g_object_unref(value);
}

void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // Indexed by WebKitLoadEvent, so the order must follow the enum, from started (0) to finished
  // (3).
  static constexpr const char* names[] = {"load-started", "load-redirected", "load-committed", "load-finished"};
  trace_step(names[event]);
  if (event == WEBKIT_LOAD_FINISHED) {
    webkit_web_view_call_async_javascript_function(view, page_timings, -1, nullptr, nullptr, nullptr, nullptr,
                                                   page_timings_done, nullptr);
  }
}

gboolean drawn(GtkWidget*, cairo_t*, gpointer) {
  static int draws = 0;
  // The first 40 draws are noted, counted across views; FALSE lets the drawing go on.
  if (draws++ < 40) trace_step("view-draw");
  return FALSE;
}

}  // namespace

void trace_step(std::string_view step) {
  // Checked first so that an untraced run skips the formatting.
  if (trace_file() == nullptr) return;
  write_line(fmt::format("{} {:.3f}", step, wall_ms()));
}

void trace_view(WebKitWebView* view) {
  if (trace_file() == nullptr) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), nullptr);
  g_signal_connect_after(view, "draw", G_CALLBACK(drawn), nullptr);
}

}  // namespace bq::shell
