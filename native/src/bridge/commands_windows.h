// Bridge handlers of the window and tab hand-over commands.
#pragma once

#include "bridge/command.h"

namespace bq::bridge {

Reply open_editor_window(const Args& args, Context& context);
Reply take_window_tabs(const Args& args, Context& context);
Reply send_tabs_to_window(const Args& args, Context& context);
Reply editor_window_at(const Args& args, Context& context);
Reply set_window_backdrop(const Args& args, Context& context);

}  // namespace bq::bridge
