/*
 * Handles a forwarded launch and the end of the main window by updating shared application state
 * first and then telling the windows through the shell. The shell may be absent, in which case the
 * state changes still happen.
 */
#include "app/lifecycle.h"

#include "app/startup_args.h"
#include "updates/install.h"

namespace bq::app {

void on_second_instance(Application& app, const Forwarded& forwarded) {
  const auto& arguments = forwarded.arguments;
  if (arguments.size() == 2 && arguments[1] == "--copy-taskbar-selection") {
    app.state.pending_taskbar_copy.store(true);
    if (app.shell) app.shell->emit_to_all(copy_taskbar_selection_event, nullptr);
    return;
  }
  auto records = parse_startup_arguments(arguments, forwarded.working_folder);
  if (!records.empty()) {
    {
      // The block releases the lock before the event goes out, so it is not held while the shell
      // runs.
      std::lock_guard hold(app.state.startup_files.lock);
      auto& list = app.state.startup_files.files;
      list.insert(list.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
    }
    if (app.shell) app.shell->emit_to_all(open_files_event, nullptr);
  }
  if (app.shell) app.shell->present("main");
}

void on_main_window_destroyed(Application& app) {
  // Set before the other windows are asked to close, so code run by their closing already sees it.
  app.state.window_tabs.main_closed.store(true);
  if (app.shell) {
    for (const auto& label : app.shell->window_labels()) {
      if (label != "main") app.shell->close(label);
    }
  }
  if (app.shell) updates::install_pending_update(app.state.updates, *app.shell);
}

}  // namespace bq::app
