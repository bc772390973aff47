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

// Sleeps while `word` holds `value` (it may return early); no spinning or
// yielding first, so a waiting thread costs nothing while it waits.
void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t value);
// Wakes up to `count` threads waiting on `word` (all when count is 0).
void wake_waiters(const std::atomic<std::uint32_t>& word, int count);

// Starts a job on another thread (a blocking-pool job, say).
using Spawn = std::function<void(std::function<void()>)>;

// Threads beside the calling one that a piece of work may use.
struct Helpers {
  unsigned count = 0;
  Spawn spawn;
};

// Calls `each(i)` once for every i below `count`, on the calling thread and on
// up to `helpers.count` jobs started through its spawn, each taking the next
// index not yet taken. Returns when every call has ended, rethrowing the
// first exception one threw. A helper that starts late finds nothing left, so
// the call never waits for a busy pool.
void run_each(std::size_t count, const Helpers& helpers, const std::function<void(std::size_t)>& each);

// Jobs that one thread publishes, numbered 0, 1, 2, ... as it goes, and that
// it and helpers staying for the whole piece of work run in any order.
// Waiting helpers sleep; one is woken only when published work waits.
class WorkQueue {
 public:
  // `run(i)` runs job i, on the publishing thread or a helper.
  static std::shared_ptr<WorkQueue> start(const Helpers& helpers, std::function<void(std::size_t)> run);

  // Job number `published()` may be taken from now on.
  void publish();
  std::size_t published() const { return published_.load(); }
  // On the publishing thread: runs one job nobody took yet; false when there
  // is none.
  bool run_one();
  // Runs what nobody took, waits for the helpers' jobs, and lets the helpers
  // go; no job runs after it returns.
  void finish();

  explicit WorkQueue(std::function<void(std::size_t)> run) : run_(std::move(run)) {}

 private:
  bool take(std::size_t& job);
  void serve();

  std::function<void(std::size_t)> run_;
  std::atomic<std::uint32_t> published_{0};
  std::atomic<std::uint32_t> signal_{0};  // bumped by each publish and the close; helpers sleep on it
  std::atomic<std::size_t> next_{0};
  std::atomic<std::uint32_t> finished_{0};  // also the word the finisher sleeps on
  std::atomic<bool> closed_{false};
  std::atomic<int> sleepers_{0};
};

}  // namespace bq::platform
