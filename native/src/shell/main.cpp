// Program entry: one running copy per user; a later launch forwards its working
// folder and arguments to it and exits without a window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app/application.h"
#include "app/config.h"
#include "app/drawing.h"
#include "app/forwarding.h"
#include "app/lifecycle.h"
#include "app/startup_args.h"
#include "platform/graphics.h"
#include "platform/process.h"
#include "platform/process_control.h"
#include "platform/single_instance.h"
#include "platform/threads.h"
#include "platform/user_dirs.h"
#include "shell/gtk_shell.h"
#include "shell/main_thread.h"
#include "shell/startup_trace.h"
#include "updates/after_update.h"

namespace {

constexpr int start_failure_status = 101;

int fail_to_start(const std::string& reason) {
  std::fprintf(stderr, "Brightquill failed to start: %s\n", reason.c_str());
  return start_failure_status;
}

// Exit status of a second launch that could not hand its files over.
constexpr int unreachable_status = 1;

}  // namespace

int main(int argc, char** argv) {
  bq::shell::trace_step("main");
  bq::platform::keep_write_signals_from_ending_process();
  bq::platform::reserve_descriptor_slots(1024);
  bq::platform::set_allocator_policy();
  std::vector<std::string> received(argv, argv + argc);

  // The shell's own switch, added by WebDriver; it is not a file to open.
  bool automation = false;
  std::vector<std::string> arguments;
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (i > 0 && received[i] == "--automation" &&
        std::find(received.begin() + 1, received.begin() + static_cast<long>(i), "--") ==
            received.begin() + static_cast<long>(i)) {
      automation = true;
      continue;
    }
    arguments.push_back(received[i]);
  }
  std::vector<std::string> forwarded_arguments = arguments;

  bq::updates::finish_after_update(arguments);
  std::string working_folder = bq::platform::current_folder();
  auto startup_files = bq::app::parse_startup_arguments(arguments, working_folder);

  auto app = std::make_unique<bq::app::Application>();
  app->state.startup_files.files = std::move(startup_files);
  app->update_settings = bq::app::update_settings(automation);

  bool configured = false;
  if (!bq::platform::run_on_thread_with_stack(8 * 1024 * 1024, [&] { configured = true; })) {
    return start_failure_status;
  }
  if (!configured) return start_failure_status;

  // Single-instance check, before any window exists.
  auto folder = bq::platform::runtime_folder(bq::app::identifier);
  if (!folder) return fail_to_start("no private runtime folder for the single-instance channel");
  auto claimed = bq::platform::InstanceChannel::claim(*folder, bq::app::identifier);
  if (!claimed) return fail_to_start(claimed.error());
  if (!claimed->has_value()) {
    auto sent = bq::platform::forward_to_running(
        *folder, bq::app::identifier,
        {bq::app::forward_kind, bq::app::encode_forwarding(working_folder, forwarded_arguments)});
    if (sent) return 0;
    // The running copy may have ended meanwhile: then this one takes over.
    auto again = bq::platform::InstanceChannel::claim(*folder, bq::app::identifier);
    if (!again) return fail_to_start(again.error());
    if (!again->has_value()) {
      std::fprintf(stderr, "Brightquill could not reach the running editor: %s\n", sent.error().c_str());
      return unreachable_status;
    }
    claimed->emplace(std::move(**again));
  }
  bq::platform::InstanceChannel channel = std::move(**claimed);

  if (std::getenv("GDK_BACKEND") == nullptr) bq::platform::set_own_environment("GDK_BACKEND", "x11");
  bq::shell::trace_step("instance-claimed");
  // The renderer is asked beside GTK's start, which takes longer.
  auto drawing = bq::app::drawing_override(std::getenv(bq::app::drawing_variable));
  std::future<bq::platform::GlRenderer> renderer;
  if (!drawing) renderer = std::async(std::launch::async, bq::platform::probe_gl_renderer);
  if (!gtk_init_check(&argc, &argv)) return fail_to_start("cannot open the display");
  bq::shell::trace_step("gtk-ready");
  if (!drawing) drawing = bq::app::choose_drawing(renderer.get());
  bq::shell::trace_step("drawing-chosen");

  bq::shell::GtkShell shell(*app, {.automation = automation, .drawing = *drawing});
  app->shell = &shell;
  // Later launches are read and decoded off the main thread; only whole
  // messages reach it.
  auto* application = app.get();
  bool serving = channel.serve([application](const bq::platform::ChannelMessage& message) {
    auto forwarded = bq::app::decode_forwarding(message.kind, message.data);
    if (!forwarded) return;
    bq::shell::run_on_main(
        [application, forwarded = std::move(*forwarded)] { bq::app::on_second_instance(*application, forwarded); });
  });
  if (!serving) return fail_to_start("cannot start the single-instance channel");

  if (auto made = shell.create_main_window(); !made) return fail_to_start(made.error());
  bq::shell::trace_step("window-shown");
  // Set-up step.
  bq::updates::clear_updates_folder(bq::app::identifier);
  if (auto undecorated = shell.undecorate_main(); !undecorated) return fail_to_start(undecorated.error());

  bq::shell::trace_step("loop");
  shell.run();
  app->shell = nullptr;
  return 0;
}
