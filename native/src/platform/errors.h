// System error texts: the system's message, " (os error ", the number, ")".
#pragma once

#include <string>

namespace bq::platform {

std::string os_error_text(int error_number);
// The text for the calling thread's current errno.
std::string last_os_error_text();

}  // namespace bq::platform
