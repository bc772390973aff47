/*
 * Exercises the registry that ties a search identifier to a cancel signal. Registering returns a
 * guard that reports cancellation and frees the identifier when it is destroyed; a cancel that
 * arrives first is kept in a pending queue for a later registration.
 */
#include "search/search_cancel.h"

#include <gtest/gtest.h>

#include <string>

namespace bq::workspace {
namespace {

// The registry is process-wide: each test uses its own identifiers.

TEST(SearchCancel, EarlyCancelRefusesOneRegistrationOnly) {
  // The cancel comes before the registration and is used up by the first one, so the second
  // succeeds.
  cancel_search("early-1");
  auto first = register_search("early-1");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "Search canceled.");
  auto second = register_search("early-1");
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->canceled());
}

TEST(SearchCancel, RunningRequestsAreCancelledAndUnregistered) {
  {
    auto guard = register_search("run-1");
    ASSERT_TRUE(guard);
    auto again = register_search("run-1");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "This search request is already running.");
    EXPECT_TRUE(search_canceled(*guard).has_value());
    cancel_search("run-1");
    EXPECT_TRUE(guard->canceled());
    EXPECT_EQ(search_canceled(*guard).error(), "Search canceled.");
  }
  // Ended: the identifier registers again.
  EXPECT_TRUE(register_search("run-1"));
}

TEST(SearchCancel, IdentifierRules) {
  EXPECT_TRUE(register_search(std::string(64, 'a')));
  for (std::string id :
       {std::string(65, 'a'), std::string(), std::string("a_b"), std::string("a b"), std::string("\xc3\xa9")}) {
    auto guard = register_search(id);
    ASSERT_FALSE(guard) << id;
    EXPECT_EQ(guard.error(), "Invalid search request.");
    // A malformed identifier must leave the queue as it was, or it could push out valid entries.
    auto before = pending_cancels();
    cancel_search(id);
    EXPECT_EQ(pending_cancels(), before) << id;
  }
  auto anonymous = register_search(std::nullopt);
  ASSERT_TRUE(anonymous);
  EXPECT_FALSE(anonymous->id());
}

TEST(SearchCancel, PendingQueueKeepsTheLast128WithoutRepeats) {
  // One more than the queue holds, so queue-0 drops out.
  for (int i = 0; i < 129; ++i) cancel_search("queue-" + std::to_string(i));
  auto pending = pending_cancels();
  ASSERT_EQ(pending.size(), 128u);
  EXPECT_EQ(pending.front(), "queue-1");
  EXPECT_EQ(pending.back(), "queue-128");
  cancel_search("queue-5");
  // Cancelling a queued identifier again neither adds it nor moves it to the back.
  EXPECT_EQ(pending_cancels(), pending);
  EXPECT_TRUE(register_search("queue-0"));  // pushed out: registers normally
}

}  // namespace
}  // namespace bq::workspace
