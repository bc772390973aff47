// Work handed to the main thread, where every GTK and WebKit call runs.
#pragma once

#include <functional>

namespace bq::shell {

// Runs `work` on the main thread: at once when called there, else soon.
void run_on_main(std::function<void()> work);
// Runs `work` on the main thread and waits for it.
void run_on_main_and_wait(const std::function<void()>& work);

}  // namespace bq::shell
