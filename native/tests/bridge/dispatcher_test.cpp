#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <future>

namespace bq::bridge {
namespace {

Reply call(app::Application& app, std::string_view text, bool* handled = nullptr) {
  auto parsed = parse_call(text);
  EXPECT_TRUE(parsed) << parsed.error();
  std::promise<Reply> answered;
  bool found = dispatch(app, "main", std::move(*parsed), [&](Reply r) { answered.set_value(std::move(r)); });
  if (handled) *handled = found;
  if (!found) return std::unexpected(not_found_text(parse_call(text)->command));
  return answered.get_future().get();
}

TEST(Dispatcher, UnknownNamesAreNotHandled) {
  app::Application app;
  bool handled = true;
  EXPECT_EQ(call(app, R"({"command":"Cancel_Workspace_Search","args":{}})", &handled).error(),
            "Command Cancel_Workspace_Search not found");
  EXPECT_FALSE(handled);
}

TEST(Dispatcher, CancelAnswersNullAndReadsItsArgument) {
  app::Application app;
  EXPECT_EQ(*call(app, R"({"command":"cancel_workspace_search","args":{"requestId":"r-1"}})"), Json(nullptr));
  EXPECT_EQ(call(app, R"({"command":"cancel_workspace_search","args":{"requestId":5}})").error(),
            "invalid args `requestId` for command `cancel_workspace_search`: invalid type: integer `5`, expected a string");
}

TEST(Runtime, AThrowingBlockingJobAnswersWithTheFailureAndLaterJobsRun) {
  app::Runtime runtime(2, 2);
  for (int round = 0; round < 3; ++round) {
    std::promise<std::string> failed;
    runtime.run_blocking([] { throw std::runtime_error("disk on fire"); },
                         [&](std::string failure) { failed.set_value(failure); });
    EXPECT_EQ(failed.get_future().get(), "task panicked: disk on fire");
    std::promise<std::string> fine;
    runtime.run_blocking([] {}, [&](std::string failure) { fine.set_value(failure); });
    EXPECT_EQ(fine.get_future().get(), "");
  }
}

}  // namespace
}  // namespace bq::bridge
