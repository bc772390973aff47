/*
 * Finds a command by name and runs its handler in place or as a blocking job. Either way a thrown
 * exception becomes the error of the reply, so the caller still gets its answer.
 */
#include "bridge/dispatcher.h"

#include <memory>

namespace bq::bridge {
std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

std::string call_failure_text(std::exception_ptr error) { return app::job_failure_text(error); }

bool dispatch(app::Application& app, std::string window, ParsedCall call, Answer answer) {
  std::string name = std::move(call.command);
  return dispatch(app, std::move(window), Args(std::move(name), std::move(call.args)), std::move(answer));
}

bool dispatch(app::Application& app, std::string window, Args call_args, Answer answer) {
  const Command* command = find_command(call_args.command());
  if (command == nullptr) return false;
  // A blocking job can outlive this call, so the job shares ownership of the arguments and the
  // context.
  auto args = std::make_shared<Args>(std::move(call_args));
  auto context = std::make_shared<Context>(Context{app, std::move(window)});
  if (command->kind == Kind::Sync) {
    Reply reply;
    try {
      reply = command->handler(*args, *context);
    } catch (...) {
      reply = std::unexpected(call_failure_text(std::current_exception()));
    }
    // Stands outside the `try`, so an exception from `answer` itself cannot lead to a second
    // answer.
    answer(std::move(reply));
    return true;
  }
  auto reply = std::make_shared<Reply>();
  app.runtime.run_blocking([command, args, context, reply] { *reply = command->handler(*args, *context); },
                           [reply, answer = std::move(answer)](std::string failure) {
                             // An empty text means the handler returned and its reply stands;
                             // otherwise the failure takes its place.
                             if (!failure.empty()) *reply = std::unexpected(std::move(failure));
                             answer(std::move(*reply));
                           });
  return true;
}

}  // namespace bq::bridge
