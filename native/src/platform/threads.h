// Threads with a chosen stack size, and how busy the cores are.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace bq::platform {

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it.
// False when the thread could not be created.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

struct CoreUse {
  unsigned usable = 1;   // cores this process may run on
  unsigned running = 0;  // threads of the whole system that run or wait to run now
};

// Sleeps while `word` holds `value` (it may return early); no spinning or
// yielding first, so a waiting thread costs nothing while it waits.
void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t value);
// Wakes up to `count` threads waiting on `word` (all when count is 0).
void wake_waiters(const std::atomic<std::uint32_t>& word, int count);

// Starts a job on another thread (a blocking-pool job, say).
using Spawn = std::function<void(std::function<void()>)>;

// Calls `each(i)` once for every i below `count`, on the calling thread and on
// up to `helpers` jobs started through `spawn`, each taking the next index
// not yet taken. Returns when every call has ended, rethrowing the first
// exception one threw. A helper that starts late finds nothing left, so the
// call never waits for a busy pool.
void run_each(std::size_t count, unsigned helpers, const Spawn& spawn, const std::function<void(std::size_t)>& each);

// A snapshot of the cores; `running` is 0 when the system does not tell.
CoreUse core_use();

}  // namespace bq::platform
