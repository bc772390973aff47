/*
 * Keeps the list of commands answered with raw bytes and wraps such bytes as a binary JSON value,
 * which `json_answer` expands when the result must travel as JSON.
 */
#include "bridge/raw_body.h"

#include <algorithm>
#include <utility>

#include "bridge/command.h"

namespace bq::bridge {
namespace {

// The commands whose schema result is raw bytes.
constexpr std::string_view commands[] = {
#include "bridge_raw_body_rows.inc"
};

}  // namespace

std::span<const std::string_view> raw_body_commands() { return commands; }

bool is_raw_body_command(std::string_view command) {
  return std::find(std::begin(commands), std::end(commands), command) != std::end(commands);
}

Json raw_body(std::vector<std::uint8_t> bytes) { return Json::binary(std::move(bytes)); }

// Only a result that is itself binary is converted; binary values nested inside an object or array
// are passed on as they are.
Json json_answer(Json result) {
  if (!result.is_binary()) return result;
  return bytes_to_json(result.get_binary());
}

}  // namespace bq::bridge
