// Calls one command through the dispatcher, as the page would, and waits for its answer.
#pragma once

#include <string_view>

#include "bridge/command.h"

namespace bq::bridge {

// `message` is the page's message text; the call comes from window "main" of
// one application shared by the test.
Reply dispatch_message(std::string_view message);

}  // namespace bq::bridge
