/*
 * Holds the command rows in one constexpr array and finds a row by comparing names from the front.
 * A row whose handler is null is still listed by command_table, but find_command reports it as
 * absent. bytes_to_json builds the array form of raw bytes.
 */
#include <algorithm>

#include "bridge/command.h"
#include "bridge_args_documents.h"
#include "bridge_args_large.h"
#include "bridge_args_remote.h"
#include "bridge_args_shell.h"
#include "bridge_args_themes.h"
#include "bridge_args_tools.h"
#include "bridge_args_updates.h"
#include "bridge_args_workspace.h"

namespace bq::bridge {
namespace {

constexpr Kind S = Kind::Sync;
constexpr Kind A = Kind::Async;
constexpr Capability editor = Capability::Editor;
constexpr Capability shared = Capability::Shared;

// The rows come from commands.schema.json, as do the page's wrappers.
constexpr Command table[] = {
#include "bridge_command_rows.inc"
};

}  // namespace

std::span<const Command> command_table() { return table; }

const Command* find_command(std::string_view name) {
  auto it = std::find_if(std::begin(table), std::end(table), [&](const Command& c) { return c.name == name; });
  // The end test comes first because the end iterator must not be dereferenced. The result points
  // into the static table, so it stays valid and the caller does not own it.
  return it == std::end(table) || it->handler == nullptr ? nullptr : &*it;
}

Json bytes_to_json(std::span<const unsigned char> bytes) {
  Json out = Json::array();
  for (unsigned char b : bytes) out.push_back(b);
  return out;
}

}  // namespace bq::bridge
