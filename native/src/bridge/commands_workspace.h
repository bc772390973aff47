// Bridge handlers of the workspace commands.
#pragma once

#include "bridge/command.h"

namespace bq::bridge {

Reply cancel_workspace_search(const Args& args, Context& context);

}  // namespace bq::bridge
