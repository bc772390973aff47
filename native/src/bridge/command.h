// A named command: its kind, its handler, the windows it is granted to and the
// keys of its arguments.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/application.h"
#include "bridge/args.h"
#include "bridge/json.h"
#include "bridge/permissions.h"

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

// Reads the arguments in the command's order and runs the command; the first
// argument that fails to read is the call's error.
using Handler = Reply (*)(const Args& args, Context& context);

// The handler of a command taking its argument record `A` (generated from the
// schema with its reader `A::read`).
template <class A, Reply (*command)(A, Context&)>
Reply run(const Args& args, Context& context) {
  auto read = A::read(args);
  if (!read) return std::unexpected(std::move(read.error()));
  return command(std::move(*read), context);
}

// The argument keys of a command, in the order its handler reads them; an
// optional key ends in "?".
struct ArgKeys {
  std::array<std::string_view, 8> keys{};

  static constexpr bool is_optional(std::string_view entry) { return entry.ends_with('?'); }
  static constexpr std::string_view key(std::string_view entry) {
    return is_optional(entry) ? entry.substr(0, entry.size() - 1) : entry;
  }

  constexpr std::size_t size() const {
    std::size_t n = 0;
    while (n < keys.size() && !keys[n].empty()) ++n;
    return n;
  }
  constexpr const std::string_view* begin() const { return keys.data(); }
  constexpr const std::string_view* end() const { return keys.data() + size(); }
};

struct Command {
  std::string_view name;
  Kind kind;
  Handler handler;  // null: granted but not built yet, so a call is not found
  Capability granted;
  ArgKeys args;
};

// The fixed table of application commands.
std::span<const Command> command_table();
// The command that runs `name`; null when there is none or it is not built yet.
const Command* find_command(std::string_view name);

// Bytes go to the page as a JSON array of numbers 0 to 255.
Json bytes_to_json(std::span<const unsigned char> bytes);

template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// A command's result written by `write`, or its error sentence.
template <class T, class Write>
Reply answer(std::expected<T, std::string>&& result, Write write) {
  if (!result) return std::unexpected(std::move(result.error()));
  return write(*result);
}

// A result that is its own JSON.
template <class T>
Reply answer(std::expected<T, std::string>&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return Json(std::move(*result));
}

// A command that answers nothing: null, or its error sentence.
inline Reply answer(std::expected<void, std::string>&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return Json(nullptr);
}

}  // namespace bq::bridge
