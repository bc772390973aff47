// Threads with a chosen stack size, and how busy the cores are.
#pragma once

#include <cstddef>
#include <functional>

namespace bq::platform {

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it.
// False when the thread could not be created.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

struct CoreUse {
  unsigned usable = 1;   // cores this process may run on
  unsigned running = 0;  // threads of the whole system that run or wait to run now
};

// A snapshot of the cores; `running` is 0 when the system does not tell.
CoreUse core_use();

}  // namespace bq::platform
