// The command-line grammar: arguments become start-up file records.
#pragma once

#include <string>
#include <vector>

#include "app/state.h"

namespace bq::app {

// `arguments` holds the executable path first.
std::vector<StartupFile> parse_startup_arguments(const std::vector<std::string>& arguments,
                                                 const std::string& working_folder);

}  // namespace bq::app
