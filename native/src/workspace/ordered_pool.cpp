#include "workspace/ordered_pool.h"

#include <algorithm>

#include "platform/threads.h"

namespace bq::workspace {

OrderedPool::OrderedPool(std::size_t capacity, RunnerFactory factory)
    : factory_(std::move(factory)), ring_(std::max<std::size_t>(capacity, 1), nullptr) {}

std::shared_ptr<OrderedPool> OrderedPool::start(std::size_t capacity, unsigned helpers, const Spawn& spawn,
                                                RunnerFactory factory) {
  auto pool = std::make_shared<OrderedPool>(capacity, std::move(factory));
  pool->helpers_ = static_cast<int>(helpers);
  for (unsigned i = 0; i < helpers; ++i) spawn([pool] { pool->run_helper(); });
  return pool;
}

void OrderedPool::wake_one() {
  // One wake per sleeper is enough: more would cost a system call each.
  int waking = waking_.load();
  if (waking >= sleepers_.load() || !waking_.compare_exchange_strong(waking, waking + 1)) return;
  signal_.fetch_add(1);
  platform::wake_waiters(signal_, 1);
}

void OrderedPool::wake_all() {
  if (sleepers_.load() == 0) return;
  signal_.fetch_add(1);
  platform::wake_waiters(signal_, 0);
}

void OrderedPool::publish(PoolJob& job) {
  const std::uint64_t number = published_.load(std::memory_order_relaxed);
  job.number = number;
  ring_[number % ring_.size()] = &job;
  published_.store(number + 1);
  // Waking a thread costs more than a small file takes: a sleeper is woken
  // only when the jobs waiting outgrow the helpers awake, so as many stay
  // awake as the publisher keeps busy.
  if (const int sleeping = sleepers_.load(); sleeping > 0) {
    const auto awake = static_cast<std::uint64_t>(std::max(helpers_ - sleeping, 0));
    if (number + 1 - claimed_.load() >= wake_batch * (awake + 1)) wake_one();
  }
}

void OrderedPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    queued_.fetch_add(1);
  }
  if (sleepers_.load() > 0) wake_one();
}

void OrderedPool::settle(PoolJob& job, const Runner& run) {
  std::uint64_t expected = job.number;
  if (claimed_.compare_exchange_strong(expected, job.number + 1)) {
    run(job);
    job.done.store(1);
    return;
  }
  if (job.done.load() != 0) return;
  // Jobs behind this one may wait for helpers that sleep.
  wake_all();
  waited_for_.store(job.number);
  while (job.done.load() == 0) platform::wait_while_equal(job.done, 0);
  waited_for_.store(nothing_waited_for);
}

bool OrderedPool::idle() const {
  return !closed_.load() && queued_.load() == 0 && claimed_.load() >= published_.load();
}

void OrderedPool::run_helper() {
  active_.fetch_add(1);
  // A helper that starts after the pool closed touches nothing of its owner.
  if (!closed_.load()) serve();
  active_.fetch_sub(1);
  platform::wake_waiters(active_, 0);
}

void OrderedPool::serve() {
  const Runner run = factory_();
  while (!closed_.load()) {
    if (queued_.load() > 0 && run_task()) continue;
    std::uint64_t next = claimed_.load();
    if (next < published_.load()) {
      if (!claimed_.compare_exchange_weak(next, next + 1)) continue;
      PoolJob& job = *ring_[next % ring_.size()];
      run(job);
      job.done.store(1);
      if (waited_for_.load() == next) platform::wake_waiters(job.done, 0);
      continue;
    }
    const std::uint32_t seen = signal_.load();
    sleepers_.fetch_add(1);
    if (idle()) platform::wait_while_equal(signal_, seen);
    sleepers_.fetch_sub(1);
    for (int waking = waking_.load(); waking > 0 && !waking_.compare_exchange_weak(waking, waking - 1);) {
    }
  }
}

bool OrderedPool::run_task() {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
    queued_.fetch_sub(1);
  }
  task();
  return true;
}

void OrderedPool::close() {
  closed_.store(true);
  signal_.fetch_add(1);
  platform::wake_waiters(signal_, 0);
  for (std::uint32_t active = active_.load(); active != 0; active = active_.load()) {
    platform::wait_while_equal(active_, active);
  }
  std::lock_guard lock(mutex_);
  tasks_.clear();
  queued_.store(0);
}

unsigned helpers_for_free_cores(unsigned limit) {
  const platform::CoreUse use = platform::core_use();
  // The caller's own thread is one of the running ones.
  const unsigned others = use.running > 0 ? use.running - 1 : 0;
  const unsigned free = use.usable > others ? use.usable - others : 0;
  // Busy cores still give each thread a share of their time, and a waiting
  // helper costs nothing: keep up to seven, and as many as the free cores
  // allow beyond that.
  const unsigned floor = std::min(7u, use.usable > 0 ? use.usable - 1 : 0u);
  const unsigned wanted = std::max(floor, free > 0 ? free - 1 : 0u);
  return std::min(limit, wanted);
}

}  // namespace bq::workspace
