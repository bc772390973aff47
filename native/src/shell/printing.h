// Printing the page: the shell runs a WebKit print operation on a window's
// web view with the GTK print dialog (or, under automation with
// BRIGHTQUILL_PRINT_TO set, straight into that PDF file). The page lays out
// its own page boxes, so the operation prints with zero margins on the
// default paper.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bridge_records.h"
#include "shell/gtk_shell.h"

namespace bq::shell {

// Paper size and default margins of the default page setup, in millimetres.
bridge::PaperSetup default_paper_setup();

// How a print ended: printed (or handed to the printer), canceled, or failed with its message.
struct PrintOutcome {
  bool printed = false;
  std::optional<std::string> error;
};

// Prints `window`'s page; `done` runs on the main thread once printing ended.
void print_page(GtkShell::Window& window, bool automation, std::function<void(PrintOutcome)> done);

// window.print() in the page prints the same way.
void connect_printing(GtkShell::Window& window, bool automation);

}  // namespace bq::shell
