/*
 * Tests a pool whose owner publishes jobs and settles them in order, while helper threads may run
 * them first. Jobs are passed by reference and carry their own input and output, so a test keeps
 * each one alive until it is settled. Helpers start through a spawn function supplied by the test,
 * which thereby controls when they run.
 */
#include "workspace/ordered_pool.h"

#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace bq::workspace {
namespace {

struct Square : PoolJob {
  int input = 0;
  int output = 0;
  std::thread::id ran_on;
};

OrderedPool::Spawn detached() {
  return [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
}

TEST(OrderedPool, ResultsComeBackInPublishedOrderWhoeverRanThem) {
  std::atomic<int> runners{0};
  auto pool = OrderedPool::start(8, 3, detached(), [&]() -> OrderedPool::Runner {
    runners.fetch_add(1);
    return [](PoolJob& job) {
      auto& square = static_cast<Square&>(job);
      square.output = square.input * square.input;
      square.ran_on = std::this_thread::get_id();
    };
  });
  const OrderedPool::Runner here = [](PoolJob& job) {
    auto& square = static_cast<Square&>(job);
    square.output = square.input * square.input;
    square.ran_on = std::this_thread::get_id();
  };
  // Held by pointer so that a job's address stays the same while the window grows and shrinks.
  std::deque<std::unique_ptr<Square>> window;
  std::vector<int> settled;
  for (int i = 0; i < 2000; ++i) {
    auto job = std::make_unique<Square>();
    job->input = i;
    pool->publish(*job);
    window.push_back(std::move(job));
    // Settling the oldest job at 8 keeps the unsettled jobs within the number given to start. The
    // output can be read once settle returns, whether a helper or this thread computed it.
    if (window.size() == 8) {
      pool->settle(*window.front(), here);
      settled.push_back(window.front()->output);
      window.pop_front();
    }
  }
  pool->wake_all();
  while (!window.empty()) {
    pool->settle(*window.front(), here);
    settled.push_back(window.front()->output);
    window.pop_front();
  }
  pool->close();
  ASSERT_EQ(settled.size(), 2000u);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(settled[i], i * i);
  // An upper bound and not an exact count, since a helper that starts after close makes no runner.
  EXPECT_LE(runners.load(), 3);
}

TEST(OrderedPool, WithoutHelpersTheOwnerRunsEveryJob) {
  // The helper runner does nothing, so the 49 below can come only from the runner handed to
  // settle.
  auto pool = OrderedPool::start(4, 0, detached(), [] { return OrderedPool::Runner([](PoolJob&) {}); });
  Square job;
  job.input = 7;
  pool->publish(job);
  pool->settle(job, [](PoolJob& j) { static_cast<Square&>(j).output = 49; });
  EXPECT_EQ(job.output, 49);
  EXPECT_EQ(job.done.load(), 1);
  pool->close();
}

TEST(OrderedPool, SideJobsRunAndAHelperStartingAfterCloseTouchesNothing) {
  std::vector<std::function<void()>> late;
  std::atomic<int> made{0};
  // Spawning just stores the helpers, so the test can start one before close and the other after
  // it.
  auto pool = OrderedPool::start(4, 2, [&](std::function<void()> job) { late.push_back(std::move(job)); },
                                 [&]() -> OrderedPool::Runner {
                                   made.fetch_add(1);
                                   return [](PoolJob&) {};
                                 });
  std::thread first(late[0]);
  std::atomic<bool> ran{false};
  pool->submit([&] { ran.store(true); });
  while (!ran.load()) std::this_thread::yield();
  pool->close();
  first.join();
  // The second helper starts only now: it must not make a runner.
  std::thread second(late[1]);
  second.join();
  EXPECT_EQ(made.load(), 1);
}

TEST(OrderedPool, HelpersFollowTheFreeCoresWithinTheLimit) {
  EXPECT_EQ(helpers_for_free_cores(0), 0u);
  const unsigned some = helpers_for_free_cores(64);
  EXPECT_LE(some, 64u);
  // One usable core is left for the owner: 4 usable cores must give at least 3 helpers, and 16 at
  // least 7.
  EXPECT_GE(some, std::min(7u, platform::core_use().usable - 1));
}

}  // namespace
}  // namespace bq::workspace
