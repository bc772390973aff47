// A start-up trace for the benchmarks: when BRIGHTQUILL_STARTUP_TRACE names a
// file, the shell appends one line per step of its start ("<step> <wall-clock
// ms>") and, once the page is ready, the page's own timings as one JSON line.
// Without the variable every call does nothing.
#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

namespace bq::shell {

// Notes that `step` happened now.
void trace_step(std::string_view step);

// Follows the main web view's loading and drawing, and collects the page's
// timings when it is ready.
void trace_view(WebKitWebView* view);

}  // namespace bq::shell
