/*
 * Handlers for the window and tab commands: they unpack the call's arguments, call the app layer
 * where there is work to do and wrap what it gives back as JSON.
 */
#include "bridge/commands_windows.h"

#include "app/window_tabs.h"

namespace bq::bridge {

Reply open_editor_window(const Args& args, Context& context) {
  auto tabs = args.required<std::string>("tabs");
  auto x = args.optional<double>("x");
  auto y = args.optional<double>("y");
  auto label = app::open_editor_window(context.app, context.window, std::move(tabs), x, y);
  // The app layer's error passes through as the error of the reply; only a successful open answers
  // with a label.
  if (!label) return std::unexpected(label.error());
  return Json(*label);
}

Reply take_window_tabs(const Args&, Context& context) {
  return Json(app::take_window_tabs(context.app.state.window_tabs, context.window));
}

Reply send_tabs_to_window(const Args& args, Context& context) {
  auto target = args.required<std::string>("target");
  auto tabs = args.required<std::string>("tabs");
  return Json(app::send_tabs_to_window(context.app, target, std::move(tabs)));
}

Reply editor_window_at(const Args& args, Context& context) {
  auto x = args.required<double>("x");
  auto y = args.required<double>("y");
  // Without a shell there are no placements to search, so the answer is the same null as when
  // `window_at` finds nothing.
  if (context.app.shell == nullptr) return Json(nullptr);
  auto label = app::window_at(context.app.shell->placements(), context.window, x, y);
  return label ? Json(*label) : Json(nullptr);
}

Reply set_window_backdrop(const Args& args, Context&) {
  (void)args.optional<bool>("dark");
  // No translucent system backdrop on this desktop: nothing changes.
  return Json(false);
}

}  // namespace bq::bridge
