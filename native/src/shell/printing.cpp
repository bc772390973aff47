/*
 * Runs WebKit print operations with zero margins and reports how they ended. Both ways in,
 * print_page for a caller that wants the outcome and connect_printing for window.print(), lead to
 * run, which gives the operation a heap record. The operation's "failed" and "finished" signals
 * reach that record, and end deletes it, so nothing may use the record after end. Output goes
 * through the print dialog, or to a PDF file under automation.
 */
#include "shell/printing.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace bq::shell {
namespace {

GtkPageSetup* borderless_page_setup() {
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_MM);
  return setup;
}

// Under automation only: the PDF file the print goes to without a dialog.
std::string print_target(bool automation) {
  if (!automation) return {};
  const char* target = std::getenv("BRIGHTQUILL_PRINT_TO");
  return target == nullptr ? std::string() : std::string(target);
}

// One running print; it owns a reference to its operation until it ends.
struct RunningPrint {
  WebKitPrintOperation* operation;
  std::function<void(PrintOutcome)> done;
  std::optional<std::string> error;

  void end(bool printed) {
    // `done` and `error` are copied or moved out first, because the record is deleted before the
    // callback runs. Disconnecting by data keeps a late signal from reaching the freed record.
    auto finish = std::move(done);
    PrintOutcome outcome{printed && !error, error};
    g_signal_handlers_disconnect_by_data(operation, this);
    g_object_unref(operation);
    delete this;
    if (finish) finish(std::move(outcome));
  }
};

// Only stores the message: WebKit emits "finished" after "failed", and end(true) then reports
// printed as false because `error` is set.
void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  static_cast<RunningPrint*>(data)->error = error ? error->message : "Printing failed.";
}

void on_finished(WebKitPrintOperation*, gpointer data) { static_cast<RunningPrint*>(data)->end(true); }

// Runs `operation` (the caller's reference is taken over).
void run(WebKitPrintOperation* operation, GtkWindow* parent, bool automation, std::function<void(PrintOutcome)> done) {
  GtkPageSetup* setup = borderless_page_setup();
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(setup);
  auto* running = new RunningPrint{operation, std::move(done), std::nullopt};
  g_signal_connect(operation, "failed", G_CALLBACK(on_failed), running);
  g_signal_connect(operation, "finished", G_CALLBACK(on_finished), running);
  std::string file = print_target(automation);
  if (file.empty()) {
    // A canceled dialog starts no print, so the record ends here; otherwise "finished" ends it and
    // `running` must not be touched again.
    if (webkit_print_operation_run_dialog(operation, parent) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
      running->end(false);
    }
    return;
  }
  GError* error = nullptr;
  // GLib wants an absolute path: "out.pdf" fails here and ends the print with GLib's message.
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
  if (uri == nullptr) {
    running->error = error->message;
    g_error_free(error);
    running->end(false);
    return;
  }
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  webkit_print_operation_print(operation);
}

struct PrintTarget {
  GtkWindow* parent;
  bool automation;
};

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  auto* target = static_cast<PrintTarget*>(data);
  // The view drops its own reference when the signal returns.
  g_object_ref(operation);
  run(operation, target->parent, target->automation, nullptr);
  // TRUE marks the request as handled, which keeps WebKit from opening its own print dialog as
  // well.
  return TRUE;
}

}  // namespace

bridge::PaperSetup default_paper_setup() {
  GtkPageSetup* setup = gtk_page_setup_new();
  bridge::PaperSetup paper{
      gtk_page_setup_get_paper_width(setup, GTK_UNIT_MM),   gtk_page_setup_get_paper_height(setup, GTK_UNIT_MM),
      gtk_page_setup_get_top_margin(setup, GTK_UNIT_MM),    gtk_page_setup_get_right_margin(setup, GTK_UNIT_MM),
      gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_MM), gtk_page_setup_get_left_margin(setup, GTK_UNIT_MM),
  };
  g_object_unref(setup);
  return paper;
}

void print_page(GtkShell::Window& window, bool automation, std::function<void(PrintOutcome)> done) {
  run(webkit_print_operation_new(window.view), window.window, automation, std::move(done));
}

void connect_printing(GtkShell::Window& window, bool automation) {
  auto* target = new PrintTarget{window.window, automation};
  // The target belongs to the signal connection, whose destroy notifier frees it when the view
  // goes away.
  g_signal_connect_data(
      window.view, "print", G_CALLBACK(on_print), target,
      [](gpointer data, GClosure*) { delete static_cast<PrintTarget*>(data); }, GConnectFlags(0));
}

}  // namespace bq::shell
