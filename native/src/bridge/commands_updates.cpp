#include "bridge/commands_updates.h"

#include "updates/download.h"
#include "updates/release_check.h"
#include "updates/update_records.h"
#include "updates/whats_new_window.h"

namespace bq::bridge {
namespace {

const char* no_shell_text = "The windows are not available.";

}  // namespace

Reply check_for_update(const Args& args, Context& context) {
  auto theme = args.required<std::string>("theme");
  return answer(updates::check_for_update(context.app.state.updates, context.app.update_settings, std::move(theme)),
                [](const updates::UpdateInfo& info) { return Json(updates::update_info_json(info)); });
}

Reply download_update(const Args& args, Context& context) {
  bool later = args.optional<bool>("later").value_or(false);
  if (context.app.shell == nullptr) return std::unexpected(no_shell_text);
  return answer(
      updates::download_update(context.app.state.updates, *context.app.shell, context.app.update_settings, later));
}

Reply postpone_update(const Args&, Context& context) {
  if (context.app.shell != nullptr) updates::postpone_update(context.app.state.updates, *context.app.shell);
  else context.app.state.updates.install_now.exchange(false);
  return Json(nullptr);
}

Reply update_progress(const Args&, Context& context) { return updates::update_progress(context.app.state.updates); }

Reply whats_new(const Args&, Context& context) { return updates::whats_new(context.app.state.updates); }

Reply fit_whats_new(const Args& args, Context& context) {
  double height = args.required<double>("height");
  bool notes = args.required<bool>("notes");
  if (context.app.shell == nullptr) return Json(nullptr);
  return answer(updates::fit_whats_new(*context.app.shell, height, notes));
}

Reply open_whats_new(const Args& args, Context& context) {
  auto check = args.optional<std::string>("check");
  if (context.app.shell == nullptr) return std::unexpected(no_shell_text);
  return answer(updates::open_whats_new(*context.app.shell, check));
}

}  // namespace bq::bridge
