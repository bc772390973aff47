// Bridge handlers of the theme commands: the themes folder's files, their
// stamp, saving a theme, a package's bytes and opening the folder.
#pragma once

#include "bridge/command.h"

namespace bq::bridge {

Reply read_themes(const Args& args, Context& context);
Reply themes_stamp(const Args& args, Context& context);
Reply read_theme_package(const Args& args, Context& context);
Reply save_theme(const Args& args, Context& context);
Reply themes_folder(const Args& args, Context& context);
Reply open_themes_folder(const Args& args, Context& context);

}  // namespace bq::bridge
