// Runs a permitted call: finds the command, reads its arguments and answers the
// call exactly once.
#pragma once

#include <exception>
#include <functional>

#include "bridge/command.h"

namespace bq::bridge {

using Answer = std::function<void(Reply)>;

// Runs `call` for `window`. Returns false (and does not answer) when the name is
// not in the table. Sync commands answer before this returns; async commands
// answer later from a worker thread.
bool dispatch(app::Application& app, std::string window, ParsedCall call, Answer answer);
bool dispatch(app::Application& app, std::string window, Args args, Answer answer);

// The failure text of a call that threw: the blocking-job text ("task panicked: ...").
std::string call_failure_text(std::exception_ptr error);

// The text for a name that is not in the table.
std::string not_found_text(std::string_view command);

}  // namespace bq::bridge
