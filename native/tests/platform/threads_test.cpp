#include "platform/threads.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace bq::platform {
namespace {

// Helper jobs that start only when the test lets them, after run_each
// returned: a pool too busy to serve the call at once.
struct HeldJobs {
  std::mutex mutex;
  std::vector<std::function<void()>> jobs;
  Spawn spawn() {
    return [this](std::function<void()> job) {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    };
  }
  void run_all() {
    for (auto& job : jobs) job();
  }
};

// Helper jobs each on a thread of its own, joined when this goes.
struct StartedThreads {
  std::mutex mutex;
  std::vector<std::thread> threads;
  Spawn spawn() {
    return [this](std::function<void()> job) {
      std::lock_guard lock(mutex);
      threads.emplace_back(std::move(job));
    };
  }
  ~StartedThreads() {
    for (auto& t : threads) t.join();
  }
};

TEST(RunEach, EveryIndexRunsOnceWhateverTheHelpersDo) {
  for (unsigned helpers : {0u, 1u, 7u}) {
    for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(300)}) {
      std::vector<std::atomic<int>> runs(count);
      std::atomic<int> threads_seen{0};
      StartedThreads started;
      run_each(count, {helpers, started.spawn()}, [&](std::size_t i) {
        runs[i].fetch_add(1);
        threads_seen.fetch_add(1);
      });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << helpers << " " << i;
      EXPECT_EQ(threads_seen.load(), static_cast<int>(count));
    }
  }
}

TEST(RunEach, HelpersThatStartLateFindNothingLeft) {
  HeldJobs held;
  std::atomic<int> calls{0};
  run_each(50, {4, held.spawn()}, [&](std::size_t) { calls.fetch_add(1); });
  EXPECT_EQ(calls.load(), 50);
  EXPECT_EQ(held.jobs.size(), 4u);
  held.run_all();  // after the call ended: they must not call anything
  EXPECT_EQ(calls.load(), 50);
}

TEST(RunEach, AThrownErrorReachesTheCallerAfterEveryCallEnded) {
  std::atomic<int> calls{0};
  StartedThreads started;
  EXPECT_THROW(run_each(20, {3, started.spawn()},
                        [&](std::size_t i) {
                          calls.fetch_add(1);
                          if (i == 7) throw std::runtime_error("seven");
                        }),
               std::runtime_error);
  EXPECT_EQ(calls.load(), 20);
}

TEST(WorkQueue, JobsPublishedWhileHelpersRunAreEachRunOnce) {
  for (unsigned helpers : {0u, 1u, 6u}) {
    std::vector<std::atomic<int>> runs(2000);
    StartedThreads started;
    auto queue = WorkQueue::start({helpers, started.spawn()}, [&](std::size_t i) { runs[i].fetch_add(1); });
    for (std::size_t i = 0; i < runs.size(); ++i) {
      queue->publish();
      if (i % 100 == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // helpers go to sleep and are woken again
        (void)queue->run_one();
      }
    }
    queue->finish();
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << helpers << " " << i;
  }
}

TEST(WorkQueue, WithoutItsHelpersThePublisherRunsEverything) {
  HeldJobs held;
  std::atomic<int> calls{0};
  auto queue = WorkQueue::start({3, held.spawn()}, [&](std::size_t) { calls.fetch_add(1); });
  for (int i = 0; i < 40; ++i) queue->publish();
  queue->finish();
  EXPECT_EQ(calls.load(), 40);
  held.run_all();  // helpers that start after the finish leave at once
  EXPECT_EQ(calls.load(), 40);
}

}  // namespace
}  // namespace bq::platform
