// What the running copy does for a forwarded launch and when window "main" ends.
#pragma once

#include "app/application.h"
#include "app/forwarding.h"

namespace bq::app {

inline constexpr std::string_view open_files_event = "brightquill-open-files";
inline constexpr std::string_view copy_taskbar_selection_event = "brightquill-copy-taskbar-selection";

// The single-instance handler; runs on the main thread.
void on_second_instance(Application& app, const Forwarded& forwarded);

// Runs once when window "main" has been destroyed: asks every other window to
// close and installs a waiting update.
void on_main_window_destroyed(Application& app);

}  // namespace bq::app
