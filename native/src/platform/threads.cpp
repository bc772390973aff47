/*
 * Runs work on other threads and lets threads sleep on 32-bit counters through the Linux futex
 * call. run_each and WorkQueue share one pattern: an atomic index hands out job numbers, and a
 * counter of ended jobs is what the waiting thread sleeps on. Helpers hold a shared pointer to
 * that state, so it survives a helper that starts or leaves late. In WorkQueue one thread
 * publishes and finally calls finish, while helpers loop in serve until the queue is closed and
 * empty.
 */
#include "platform/threads.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <mutex>

namespace bq::platform {
namespace {
void* trampoline(void* data) {
  (*static_cast<const std::function<void()>*>(data))();
  return nullptr;
}
}  // namespace

// Joining before returning is what allows `work` to be passed by address, without a copy. An
// exception must not leave `work`, since it would end the process.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  int created = pthread_create(&thread, &attributes, trampoline, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attributes);
  if (created != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

namespace {
long futex(const std::atomic<std::uint32_t>& word, int operation, std::uint32_t value) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), operation, value, nullptr, nullptr, 0);
}
}  // namespace

void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t value) {
  if (word.load() != value) return;
  // The kernel compares the word with `value` again before sleeping, so a change made after the
  // load above is not missed. Callers recheck their condition in a loop because the wait can end
  // early.
  futex(word, FUTEX_WAIT_PRIVATE, value);
}

void wake_waiters(const std::atomic<std::uint32_t>& word, int count) {
  futex(word, FUTEX_WAKE_PRIVATE, count > 0 ? static_cast<std::uint32_t>(count) : static_cast<std::uint32_t>(INT_MAX));
}

namespace {
// What run_each shares with its helpers; it outlives a helper that starts late.
struct EachState {
  // `each` points at the caller's function, which may be gone once run_each returns. A late helper
  // draws an index of at least `count` and so never touches it.
  std::size_t count = 0;
  const std::function<void(std::size_t)>* each = nullptr;
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint32_t> finished{0};  // calls ended; also the word to wait on
  std::mutex mutex;
  std::exception_ptr failure;

  void work() {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        (*each)(i);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
      }
      // Counted after a failure too, or the caller would wait forever. Only the last call wakes
      // it.
      if (finished.fetch_add(1) + 1 == count) wake_waiters(finished, 0);
    }
  }
};
}  // namespace

void run_each(std::size_t count, const Helpers& helpers, const std::function<void(std::size_t)>& each) {
  if (count == 0) return;
  auto state = std::make_shared<EachState>();
  state->count = count;
  state->each = &each;
  // The calling thread works as well, so 5 items with 8 helpers offered start only 4 jobs.
  const std::size_t wanted = helpers.spawn ? std::min<std::size_t>(helpers.count, count - 1) : 0;
  for (std::size_t h = 0; h < wanted; ++h) helpers.spawn([state] { state->work(); });
  state->work();
  for (std::uint32_t seen = state->finished.load(); seen < count; seen = state->finished.load()) {
    wait_while_equal(state->finished, seen);
  }
  // Read without the lock: each failure is stored before its call is counted, and all calls are
  // counted by now.
  if (state->failure) std::rethrow_exception(state->failure);
}

std::shared_ptr<WorkQueue> WorkQueue::start(const Helpers& helpers, std::function<void(std::size_t)> run) {
  auto queue = std::make_shared<WorkQueue>(std::move(run));
  if (helpers.spawn) {
    for (unsigned h = 0; h < helpers.count; ++h) helpers.spawn([queue] { queue->serve(); });
  }
  return queue;
}

bool WorkQueue::take(std::size_t& job) {
  std::size_t n = next_.load();
  while (n < published_.load()) {
    // Claims job n only if no other thread did. On failure n is reloaded with the current index
    // and compared with the published count again.
    if (next_.compare_exchange_weak(n, n + 1)) {
      job = n;
      return true;
    }
  }
  return false;
}

void WorkQueue::publish() {
  published_.fetch_add(1);
  signal_.fetch_add(1);
  // The signal changes before the sleepers are read, while a helper registers before it compares
  // the signal. So either the helper is seen here and woken, or it finds the signal changed and
  // does not sleep.
  if (sleepers_.load() > 0) wake_waiters(signal_, 1);
}

bool WorkQueue::run_one() {
  std::size_t job;
  if (!take(job)) return false;
  run_(job);
  finished_.fetch_add(1);
  return true;
}

void WorkQueue::serve() {
  for (;;) {
    // Must be read before looking for a job: a publish between the failed take and the wait then
    // differs from `seen`.
    const std::uint32_t seen = signal_.load();
    std::size_t job;
    if (take(job)) {
      run_(job);
      if (finished_.fetch_add(1) + 1 == published_.load() && closed_.load()) wake_waiters(finished_, 0);
      continue;
    }
    // Checked only after take found nothing, so closing does not discard published jobs.
    if (closed_.load()) return;
    // Any publish or the close after `seen` ends this wait at once.
    sleepers_.fetch_add(1);
    wait_while_equal(signal_, seen);
    sleepers_.fetch_sub(1);
  }
}

// To be called on the publishing thread, after its last publish. It closes first, so that a helper
// ending the last job knows to wake it, then helps to empty the queue and sleeps until the jobs
// already taken have ended.
void WorkQueue::finish() {
  closed_.store(true);
  signal_.fetch_add(1);
  wake_waiters(signal_, 0);
  while (run_one()) {
  }
  for (std::uint32_t done = finished_.load(); done < published_.load(); done = finished_.load()) {
    wait_while_equal(finished_, done);
  }
}

}  // namespace bq::platform
