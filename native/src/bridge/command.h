// A named command: its kind, and a handler that reads its arguments and runs it.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "app/application.h"
#include "bridge/args.h"
#include "bridge/json.h"

namespace bq::bridge {

// A command's answer: its JSON result, or one error sentence.
using Reply = std::expected<Json, std::string>;

// Sync commands run on the main thread inside the dispatcher; async commands
// run as a job of the runtime's blocking pool.
enum class Kind { Sync, Async };

struct Context {
  app::Application& app;
  std::string window;  // the calling window's label
};

// Reads the arguments in the command's order (throwing ArgumentError on the
// first failure) and runs the command.
using Handler = Reply (*)(const Args& args, Context& context);

struct Command {
  std::string_view name;
  Kind kind;
  Handler handler;
};

// The fixed table of application commands.
std::span<const Command> command_table();
const Command* find_command(std::string_view name);

// Bytes go to the page as a JSON array of numbers 0 to 255.
Json bytes_to_json(std::span<const unsigned char> bytes);

}  // namespace bq::bridge
