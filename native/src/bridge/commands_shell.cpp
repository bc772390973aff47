/*
 * Connects the page to the shell: start-up files, links, folders, default apps and file
 * associations. Two handlers take something out of the shared application state, so what they
 * return is handed out once. The others pass their arguments to `app` and reply with a value, or
 * with null or an error where the call only succeeds or fails.
 */
#include "bridge/commands_shell.h"

#include <mutex>

#include "app/associations.h"
#include "app/links.h"

namespace bq::bridge {
namespace {

// Success has no value to send, so it becomes null.
Reply nothing_or_error(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(done.error());
  return Json(nullptr);
}

template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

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

Reply startup_files(const Args&, Context& context) {
  std::vector<app::StartupFile> taken;
  {
    auto& list = context.app.state.startup_files;
    std::lock_guard hold(list.lock);
    // Swapping with an empty vector takes all the files and clears the shared list in one step. A
    // second request gets an empty array unless files were added in between. The JSON is built
    // after the lock is released, so others wait only for the swap.
    taken.swap(list.files);
  }
  Json out = Json::array();
  for (const auto& file : taken) out.push_back(startup_file_json(file));
  return out;
}

Reply take_taskbar_copy_request(const Args&, Context& context) {
  // Reading and clearing are a single exchange, so two requests cannot both receive the same true.
  return Json(context.app.state.pending_taskbar_copy.exchange(false));
}

Reply show_in_folder(const Args& args, Context&) {
  return nothing_or_error(app::show_in_folder(args.required<Path>("path")));
}

Reply open_url(const Args& args, Context&) { return nothing_or_error(app::open_url(args.required<std::string>("url"))); }

Reply open_about_link(const Args& args, Context&) {
  return nothing_or_error(app::open_about_link(args.required<std::string>("site")));
}

Reply default_apps(const Args&, Context&) { return nothing_or_error(app::default_apps()); }

Reply build_target(const Args&, Context&) { return Json(std::string(app::build_target())); }

Reply association_extensions(const Args&, Context&) { return Json(app::association_extensions()); }

Reply register_associations(const Args& args, Context&) {
  return nothing_or_error(app::register_associations(args.required<std::vector<std::string>>("extensions")));
}

}  // namespace bq::bridge
