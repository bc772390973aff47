// Bridge handlers of the update commands: the check, the download, the
// progress, postponing, and the What's New window.
#pragma once

#include "bridge/command.h"

namespace bq::bridge {

Reply check_for_update(const Args& args, Context& context);
Reply download_update(const Args& args, Context& context);
Reply postpone_update(const Args& args, Context& context);
Reply update_progress(const Args& args, Context& context);
Reply whats_new(const Args& args, Context& context);
Reply fit_whats_new(const Args& args, Context& context);
Reply open_whats_new(const Args& args, Context& context);

}  // namespace bq::bridge
