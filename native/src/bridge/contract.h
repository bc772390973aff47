// The bridge contract, from commands.schema.json: each command's and shell
// service's argument keys and the type of its result. The page's wrappers are
// generated from the same file; tests check the replies against it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"

namespace bq::bridge {

struct ContractArg {
  std::string key;
  bool optional;
  Json type;  // {p}, {lit}, {ref}, {array}, {map}, {record: [[key, optional, type]]} or {union}
};

struct ContractCall {
  std::string name;
  bool service;  // answered by the shell, not the command table
  bool script;   // answered by the page's script interface itself
  std::vector<ContractArg> args;
};

std::span<const ContractCall> contract_calls();
const ContractCall* find_contract_call(std::string_view name);
// The declared type named `name` ({ref: name} in a type), or null.
const Json& contract_type(std::string_view name);

// Why `result` is not what `call` answers, naming the place ("result.rows[0].left:
// missing field `stamp`"); nothing when it fits.
std::optional<std::string> result_mismatch(std::string_view call, const Json& result);
// Why `value` is not a record of the declared type `type`; nothing when it fits.
std::optional<std::string> record_mismatch(std::string_view type, const Json& value);

}  // namespace bq::bridge
