/*
 * Runs tasks on two thread pools, so that slow blocking jobs cannot use up the threads that serve
 * short tasks. A job's completion is posted back to the workers, which ties the two pools together
 * and fixes the order in which they are joined.
 */
#include "app/runtime.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace bq::app {

struct Runtime::Pools {
  asio::thread_pool workers;
  asio::thread_pool blocking;
  Pools(unsigned w, unsigned b) : workers(w), blocking(b) {}
};

namespace {
// The standard library may report 0 when the core count is unknown; the floor of 2 covers that.
unsigned cores() { return std::max(2u, std::thread::hardware_concurrency()); }
}  // namespace

// With 4 cores this gives 4 workers and 16 blocking threads; with 12 cores, 12 and 24.
Runtime::Runtime(unsigned workers, unsigned blocking)
    : pools_(std::make_unique<Pools>(workers ? workers : cores(), blocking ? blocking : std::max(16u, 2 * cores()))) {}

Runtime::~Runtime() { join(); }

void Runtime::spawn(std::function<void()> task) {
  asio::post(pools_->workers, [task = std::move(task)] {
    try {
      task();
    } catch (...) {
      // A task answers its own call; nothing may escape into the pool.
    }
  });
}

void Runtime::run_blocking(std::function<void()> job, std::function<void(std::string)> done) {
  asio::post(pools_->blocking, [this, job = std::move(job), done = std::move(done)]() mutable {
    std::string failure;
    try {
      job();
    } catch (...) {
      failure = job_failure_text(std::current_exception());
    }
    // Completion is posted even after a failed job, so the caller hears back either way.
    spawn([done = std::move(done), failure = std::move(failure)] { done(failure); });
  });
}

void Runtime::join() {
  // Blocking jobs go first because each one posts its completion to the workers as it ends.
  pools_->blocking.join();
  pools_->workers.join();
}

std::string job_failure_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string("task panicked: ") + e.what();
  } catch (...) {
    return "task panicked";
  }
}

}  // namespace bq::app
