#include "bridge/dispatcher.h"

#include <memory>

namespace bq::bridge {
namespace {

Reply run_handler(const Command& command, const Args& args, Context& context) {
  try {
    return command.handler(args, context);
  } catch (const ArgumentError& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

std::string call_failure_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ArgumentError& argument) {
    return argument.what();
  } catch (...) {
    return app::job_failure_text(std::current_exception());
  }
}

bool dispatch(app::Application& app, std::string window, ParsedCall call, Answer answer) {
  std::string name = std::move(call.command);
  return dispatch(app, std::move(window), Args(std::move(name), std::move(call.args)), std::move(answer));
}

bool dispatch(app::Application& app, std::string window, Args call_args, Answer answer) {
  const Command* command = find_command(call_args.command());
  if (command == nullptr) return false;
  auto args = std::make_shared<Args>(std::move(call_args));
  auto context = std::make_shared<Context>(Context{app, std::move(window)});
  if (command->kind == Kind::Sync) {
    Reply reply;
    try {
      reply = run_handler(*command, *args, *context);
    } catch (...) {
      reply = std::unexpected(call_failure_text(std::current_exception()));
    }
    answer(std::move(reply));
    return true;
  }
  auto reply = std::make_shared<Reply>();
  app.runtime.run_blocking([command, args, context, reply] { *reply = run_handler(*command, *args, *context); },
                           [reply, answer = std::move(answer)](std::string failure) {
                             if (!failure.empty()) *reply = std::unexpected(std::move(failure));
                             answer(std::move(*reply));
                           });
  return true;
}

}  // namespace bq::bridge
