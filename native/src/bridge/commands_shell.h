// Bridge handlers of the start-up file, shell-integration and association commands.
#pragma once

#include "app/state.h"
#include "bridge/command.h"

namespace bq::bridge {

// path, line, column, readOnly, find, hash; missing only when true.
Json startup_file_json(const app::StartupFile& file);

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
