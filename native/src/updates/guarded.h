// A value behind a mutex that remembers when a holder left by an exception:
// the value stays guarded, and every later access learns it was poisoned.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <type_traits>
#include <utility>

namespace bq::updates {

inline constexpr const char* poisoned_lock_text = "poisoned lock: another task failed inside";

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  // Runs `work` on the value under the lock. Returns false without running it
  // when the lock is poisoned; a `work` that throws poisons it and rethrows.
  template <class Work>
  bool with(Work&& work) {
    std::lock_guard hold(mutex_);
    if (poisoned_.load()) return false;
    try {
      std::forward<Work>(work)(value_);
    } catch (...) {
      poisoned_.store(true);
      throw;
    }
    return true;
  }

  bool poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace bq::updates
