// Threads with a chosen stack size, and waiting on a word.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace bq::platform {

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it.
// False when the thread could not be created.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

// Sleeps while `word` holds `value` (it may return early); no spinning or
// yielding first, so a waiting thread costs nothing while it waits.
void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t value);
// Wakes up to `count` threads waiting on `word` (all when count is 0).
void wake_waiters(const std::atomic<std::uint32_t>& word, int count);

}  // namespace bq::platform
