// Jobs published in order, run on helper threads, and taken back by the
// publishing thread in the same order. Waiting blocks instead of spinning, and
// a sleeping helper is woken only when published work waits for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace bq::workspace {

// One job; derive from it to carry the job's input and result.
struct PoolJob {
  std::uint64_t number = 0;  // set when published
  std::atomic<std::uint32_t> done{0};
};

class OrderedPool {
 public:
  // Runs one job on the calling thread. Each helper makes its own runner on
  // its own thread, so runners may keep per-thread state.
  using Runner = std::function<void(PoolJob&)>;
  using RunnerFactory = std::function<Runner()>;
  // Starts a job on another thread.
  using Spawn = std::function<void(std::function<void()>)>;

  // A pool that holds at most `capacity` published jobs not yet settled, with
  // `helpers` helper threads started through `spawn`.
  static std::shared_ptr<OrderedPool> start(std::size_t capacity, unsigned helpers, const Spawn& spawn,
                                            RunnerFactory factory);

  // Publishes the next job; the job must stay alive until it is settled.
  void publish(PoolJob& job);
  // Queues a side job that the next free helper runs before any published job.
  void submit(std::function<void()> task);
  // Runs the job with `run` on this thread unless a helper has claimed it,
  // then waits until it is done. Only the publishing thread settles.
  void settle(PoolJob& job, const Runner& run);
  // Wakes every sleeping helper, for instance when no more jobs will come.
  void wake_all();
  // Stops the helpers and waits until none runs anything of the pool's owner
  // any more; side jobs that no helper took are dropped.
  void close();

  explicit OrderedPool(std::size_t capacity, RunnerFactory factory);

 private:
  void run_helper();
  void serve();
  bool run_task();
  bool idle() const;
  void wake_one();

  static constexpr std::uint64_t wake_batch = 4;
  RunnerFactory factory_;
  int helpers_ = 0;
  std::vector<PoolJob*> ring_;
  std::atomic<std::uint64_t> published_{0};
  std::atomic<std::uint64_t> claimed_{0};
  std::atomic<int> queued_{0};
  std::atomic<bool> closed_{false};
  std::atomic<std::uint32_t> active_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<int> waking_{0};  // wakes sent that no sleeper has taken yet
  // The job the publishing thread sleeps on: only its end wakes anyone.
  static constexpr std::uint64_t nothing_waited_for = UINT64_MAX;
  std::atomic<std::uint64_t> waited_for_{nothing_waited_for};
  std::atomic<std::uint32_t> signal_{0};  // bumped to wake sleeping helpers
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

// How many helper threads a search starts besides its own: the cores this
// process may run on that other work does not keep busy, at most `limit`.
unsigned helpers_for_free_cores(unsigned limit);

}  // namespace bq::workspace
