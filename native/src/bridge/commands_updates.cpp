/*
 * Passes update requests to `updates`, together with the update state shared through the
 * application context. The shell pointer in that context may be null, and the handlers that need
 * windows check it before use. What a missing shell means differs: downloading and opening the
 * window fail, fitting the window does nothing, and postponing still changes the state.
 */
#include "bridge_args_updates.h"

#include "updates/download.h"
#include "updates/release_check.h"
#include "updates/update_records.h"
#include "updates/whats_new_window.h"

namespace bq::bridge {
namespace {

const char* no_shell_text = "The windows are not available.";

}  // namespace

Reply check_for_update(CheckForUpdateArgs args, Context& context) {
  return answer(
      updates::check_for_update(context.app.state.updates, context.app.update_settings, std::move(args.theme)),
      [](const updates::UpdateInfo& info) { return Json(updates::update_info_json(info)); });
}

Reply download_update(DownloadUpdateArgs args, Context& context) {
  if (context.app.shell == nullptr) return std::unexpected(no_shell_text);
  return answer(
      updates::download_update(context.app.state.updates, *context.app.shell, context.app.update_settings, args.later));
}

Reply postpone_update(PostponeUpdateArgs, Context& context) {
  // Without a shell, postponing comes down to clearing the `install_now` flag; the old value that
  // exchange returns is not needed.
  if (context.app.shell != nullptr) updates::postpone_update(context.app.state.updates, *context.app.shell);
  else context.app.state.updates.install_now.exchange(false);
  return Json(nullptr);
}

Reply update_progress(UpdateProgressArgs, Context& context) {
  return updates::update_progress(context.app.state.updates);
}

Reply whats_new(WhatsNewArgs, Context& context) { return updates::whats_new(context.app.state.updates); }

Reply fit_whats_new(FitWhatsNewArgs args, Context& context) {
  // With no shell there is no window to fit, so this counts as done and not as an error.
  if (context.app.shell == nullptr) return Json(nullptr);
  return answer(updates::fit_whats_new(*context.app.shell, args.height, args.notes));
}

Reply open_whats_new(OpenWhatsNewArgs args, Context& context) {
  if (context.app.shell == nullptr) return std::unexpected(no_shell_text);
  return answer(updates::open_whats_new(*context.app.shell, args.check));
}

}  // namespace bq::bridge
