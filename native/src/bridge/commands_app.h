// Bridge handlers of the app commands: windows and tab hand-over, start-up
// files, shell integration and associations.
#pragma once

#include "app/state.h"
#include "bridge/command.h"

namespace bq::bridge {

// path, line, column, readOnly, find, hash; missing only when true.
Json startup_file_json(const app::StartupFile& file);

}  // namespace bq::bridge
