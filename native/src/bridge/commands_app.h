// Bridge handlers of the app commands: windows and tab hand-over, start-up
// files, shell integration and associations.
#pragma once

#include "app/state.h"
#include "bridge/command.h"

namespace bq::bridge {

// path, line, column, readOnly, find, hash; missing only when true.
Json startup_file_json(const app::StartupFile& file);

Reply open_editor_window(const Args& args, Context& context);
Reply take_window_tabs(const Args& args, Context& context);
Reply send_tabs_to_window(const Args& args, Context& context);
Reply editor_window_at(const Args& args, Context& context);
Reply set_window_backdrop(const Args& args, Context& context);
Reply startup_files(const Args& args, Context& context);
Reply take_taskbar_copy_request(const Args& args, Context& context);
Reply show_in_folder(const Args& args, Context& context);
Reply open_url(const Args& args, Context& context);
Reply open_about_link(const Args& args, Context& context);
Reply default_apps(const Args& args, Context& context);
Reply build_target(const Args& args, Context& context);
Reply association_extensions(const Args& args, Context& context);
Reply register_associations(const Args& args, Context& context);

}  // namespace bq::bridge
