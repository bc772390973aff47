#include "bridge/commands_app.h"

#include <mutex>

#include "app/associations.h"
#include "app/links.h"
#include "app/window_tabs.h"

namespace bq::bridge {

Json startup_file_json(const app::StartupFile& file) {
  Json out = Json::object();
  out["path"] = file.path;
  out["line"] = optional_json(file.line);
  out["column"] = optional_json(file.column);
  out["readOnly"] = file.read_only;
  out["find"] = optional_json(file.find);
  out["hash"] = optional_json(file.hash);
  if (file.missing) out["missing"] = true;
  return out;
}

Reply open_editor_window(const Args& args, Context& context) {
  auto tabs = args.required<std::string>("tabs");
  auto x = args.optional<double>("x");
  auto y = args.optional<double>("y");
  return answer(app::open_editor_window(context.app, context.window, std::move(tabs), x, y));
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
  if (context.app.shell == nullptr) return Json(nullptr);
  return optional_json(app::window_at(context.app.shell->placements(), context.window, x, y));
}

Reply set_window_backdrop(const Args& args, Context&) {
  (void)args.optional<bool>("dark");
  // No translucent system backdrop on this desktop: nothing changes.
  return Json(false);
}

Reply startup_files(const Args&, Context& context) {
  std::vector<app::StartupFile> taken;
  {
    auto& list = context.app.state.startup_files;
    std::lock_guard hold(list.lock);
    taken.swap(list.files);
  }
  Json out = Json::array();
  for (const auto& file : taken) out.push_back(startup_file_json(file));
  return out;
}

Reply take_taskbar_copy_request(const Args&, Context& context) {
  return Json(context.app.state.pending_taskbar_copy.exchange(false));
}

Reply show_in_folder(const Args& args, Context&) { return answer(app::show_in_folder(args.required<Path>("path"))); }

Reply open_url(const Args& args, Context&) { return answer(app::open_url(args.required<std::string>("url"))); }

Reply open_about_link(const Args& args, Context&) {
  return answer(app::open_about_link(args.required<std::string>("site")));
}

Reply default_apps(const Args&, Context&) { return answer(app::default_apps()); }

Reply build_target(const Args&, Context&) { return Json(std::string(app::build_target())); }

Reply association_extensions(const Args&, Context&) { return Json(app::association_extensions()); }

Reply register_associations(const Args& args, Context&) {
  return answer(app::register_associations(args.required<std::vector<std::string>>("extensions")));
}

}  // namespace bq::bridge
