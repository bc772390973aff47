/*
 * Parses one message, dispatches it to a static Application and blocks on a promise until the
 * reply callback fires; a parse or lookup failure fails the test and comes back as an error.
 */
#include "bridge/support/dispatch_call.h"

#include <gtest/gtest.h>

#include <future>

#include "app/application.h"
#include "bridge/contract.h"
#include "bridge/dispatcher.h"

namespace bq::bridge {

Reply dispatch_message(std::string_view message) {
  static app::Application app;
  auto parsed = parse_call(message);
  EXPECT_TRUE(parsed) << parsed.error();
  if (!parsed) return std::unexpected("unparsed");
  // Copied out before parsed is moved into dispatch, since result_mismatch needs the name
  // afterwards.
  const std::string command = parsed->command;
  std::promise<Reply> answered;
  auto future = answered.get_future();
  bool found = dispatch(app, "main", std::move(*parsed), [&](Reply r) { answered.set_value(std::move(r)); });
  EXPECT_TRUE(found) << message;
  if (!found) return std::unexpected("not found");
  Reply reply = future.get();
  // Every answer a test sees has the fields the page's types promise.
  if (reply) {
    EXPECT_EQ(result_mismatch(command, *reply), std::nullopt) << message;
  }
  return reply;
}

}  // namespace bq::bridge
