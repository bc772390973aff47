/*
 * Adapts application calls to the bridge: the handlers receive argument records already read, call
 * into app and turn the outcome into a Reply. Calls that can fail go through answer, which passes
 * on their error sentence; the others build their Json directly. startup_files and
 * take_taskbar_copy_request also clear the state they report, so asking again does not return the
 * same data.
 */
#include <mutex>

#include "app/associations.h"
#include "app/links.h"
#include "app/window_tabs.h"
#include "bridge_args_shell.h"
#include "bridge_writers.h"

namespace bq::bridge {

Reply open_editor_window(OpenEditorWindowArgs args, Context& context) {
  return answer(app::open_editor_window(context.app, context.window, std::move(args.tabs), args.x, args.y));
}

Reply take_window_tabs(TakeWindowTabsArgs, Context& context) {
  return Json(app::take_window_tabs(context.app.state.window_tabs, context.window));
}

Reply send_tabs_to_window(SendTabsToWindowArgs args, Context& context) {
  return Json(app::send_tabs_to_window(context.app, args.target, std::move(args.tabs)));
}

Reply editor_window_at(EditorWindowAtArgs args, Context& context) {
  // Without a shell there are no placements to search, so the page gets null, just as when
  // window_at finds no window.
  if (context.app.shell == nullptr) return Json(nullptr);
  return optional_json(app::window_at(context.app.shell->placements(), context.window, args.x, args.y));
}

Reply set_window_backdrop(SetWindowBackdropArgs, Context&) {
  // No translucent system backdrop on this desktop: nothing changes.
  return Json(false);
}

Reply startup_files(StartupFilesArgs, Context& context) {
  std::vector<app::StartupFile> taken;
  {
    auto& list = context.app.state.startup_files;
    // The swap empties the shared list under its lock and moves the files into taken. The inner
    // scope ends the lock before the JSON is written, so writing does not hold up other users of
    // the list.
    std::lock_guard hold(list.lock);
    taken.swap(list.files);
  }
  return write_list(taken);
}

Reply take_taskbar_copy_request(TakeTaskbarCopyRequestArgs, Context& context) {
  // exchange returns the old flag and clears it in one step, so after one request the first call
  // answers true and the next false.
  return Json(context.app.state.pending_taskbar_copy.exchange(false));
}

Reply show_in_folder(ShowInFolderArgs args, Context&) { return answer(app::show_in_folder(args.path)); }

Reply open_url(OpenUrlArgs args, Context&) { return answer(app::open_url(args.url)); }

Reply open_about_link(OpenAboutLinkArgs args, Context&) { return answer(app::open_about_link(args.site)); }

Reply default_apps(DefaultAppsArgs, Context&) { return answer(app::default_apps()); }

Reply build_target(BuildTargetArgs, Context&) { return Json(std::string(app::build_target())); }

Reply association_extensions(AssociationExtensionsArgs, Context&) { return Json(app::association_extensions()); }

Reply register_associations(RegisterAssociationsArgs args, Context&) {
  return answer(app::register_associations(args.extensions));
}

}  // namespace bq::bridge
