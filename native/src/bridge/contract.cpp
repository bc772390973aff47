/*
 * Holds the bridge contract as parsed JSON and checks values against the types it declares. The
 * text is compiled in, parsed on first use and kept, and the call table is built from it once.
 * Both mismatch functions end in one recursive walk over type and value together, which extends
 * the place as it descends and returns the first difference it meets. An empty result means the
 * value fits.
 */
#include "bridge/contract.h"

#include <algorithm>

namespace bq::bridge {
namespace {

// The included text has to expand to a string literal, since it stands as the initializer.
constexpr std::string_view contract_text =
#include "bridge_contract_text.inc"
    ;

const Json& contract() {
  // Built once, on the first call, and kept for the life of the program, so references into it
  // stay valid.
  static const Json parsed = Json::parse(contract_text);
  return parsed;
}

std::vector<ContractCall> read_calls() {
  std::vector<ContractCall> calls;
  for (const auto& [name, spec] : contract()["calls"].items()) {
    ContractCall call{name, spec["service"].get<bool>(), spec["script"].get<bool>(), {}};
    // Each argument is a triple of key, optional flag and type, read by position.
    for (const Json& arg : spec["args"]) call.args.push_back({arg[0].get<std::string>(), arg[1].get<bool>(), arg[2]});
    calls.push_back(std::move(call));
  }
  return calls;
}

const std::vector<ContractCall>& calls() {
  static const std::vector<ContractCall> table = read_calls();
  return table;
}

std::string shown(const Json& value) {
  std::string text = value.is_binary() ? "bytes" : value.dump();
  // A text of more than 60 bytes keeps its first 57 and gains three dots, so it comes out at
  // exactly 60.
  return text.size() > 60 ? text.substr(0, 57) + "..." : text;
}

// The first way `value` differs from `type`, at `where`.
std::optional<std::string> type_mismatch(const Json& type, const Json& value, const std::string& where) {
  // A reference is followed without lengthening the place. The name must exist under "types": a
  // lookup in a const JSON object cannot add a missing key.
  if (type.contains("ref")) return type_mismatch(contract()["types"][type["ref"].get<std::string>()], value, where);
  if (type.contains("p")) {
    const std::string primitive = type["p"].get<std::string>();
    bool fits = primitive == "unknown" || (primitive == "string" && value.is_string()) ||
                (primitive == "number" && value.is_number()) || (primitive == "boolean" && value.is_boolean()) ||
                (primitive == "null" && value.is_null()) || (primitive == "bytes" && value.is_binary());
    if (fits) return std::nullopt;
    return where + ": " + shown(value) + " is not a " + primitive;
  }
  if (type.contains("lit")) {
    for (const Json& literal : type["lit"]) {
      if (literal == value) return std::nullopt;
    }
    return where + ": " + shown(value) + " is none of " + type["lit"].dump();
  }
  if (type.contains("array")) {
    if (!value.is_array()) return where + ": " + shown(value) + " is not an array";
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto found = type_mismatch(type["array"], value[i], where + "[" + std::to_string(i) + "]")) return found;
    }
    return std::nullopt;
  }
  if (type.contains("map")) {
    if (!value.is_object()) return where + ": " + shown(value) + " is not an object";
    for (const auto& [key, item] : value.items()) {
      if (auto found = type_mismatch(type["map"], item, where + "." + key)) return found;
    }
    return std::nullopt;
  }
  if (type.contains("record")) {
    if (!value.is_object()) return where + ": " + shown(value) + " is not a record";
    for (const Json& field : type["record"]) {
      const std::string key = field[0].get<std::string>();
      if (!value.contains(key)) {
        // An optional field may be absent, but once present its value must fit the declared type.
        if (field[1].get<bool>()) continue;
        return where + ": missing field `" + key + "`";
      }
      if (auto found = type_mismatch(field[2], value[key], where + "." + key)) return found;
    }
    // Records are closed: after the declared fields fit, a key that none of them declares is a
    // mismatch as well.
    for (const auto& [key, item] : value.items()) {
      bool declared =
          std::any_of(type["record"].begin(), type["record"].end(), [&](const Json& field) { return field[0] == key; });
      if (!declared) return where + ": undeclared field `" + key + "`";
    }
    return std::nullopt;
  }
  // A union: the first member that fits; else why the first member that is not null does not.
  std::optional<std::string> first;
  for (const Json& member : type["union"]) {
    auto found = type_mismatch(member, value, where);
    if (!found) return std::nullopt;
    // The null member is passed over because "is not null" would say little about a wrong value.
    // For null or string given 5, the text is that 5 is not a string.
    if (!first && member != Json{{"p", "null"}}) first = found;
  }
  return first ? first : where + ": " + shown(value) + " is not null";
}

}  // namespace

std::span<const ContractCall> contract_calls() { return calls(); }

const ContractCall* find_contract_call(std::string_view name) {
  auto it = std::find_if(calls().begin(), calls().end(), [&](const ContractCall& c) { return c.name == name; });
  // The pointer leads into the static table, so it stays valid after the call.
  return it == calls().end() ? nullptr : &*it;
}

const Json& contract_type(std::string_view name) {
  // A static null gives the returned reference something lasting to refer to when the name is
  // unknown.
  static const Json none;
  const Json& types = contract()["types"];
  auto it = types.find(std::string(name));
  return it == types.end() ? none : *it;
}

std::optional<std::string> result_mismatch(std::string_view call, const Json& result) {
  const Json& spec = contract()["calls"];
  auto it = spec.find(std::string(call));
  if (it == spec.end()) return std::string(call) + " is not in the contract";
  return type_mismatch((*it)["result"], result, "result");
}

std::optional<std::string> record_mismatch(std::string_view type, const Json& value) {
  // Checked first because the walk looks the reference up without testing that it exists.
  if (contract_type(type).is_null()) return std::string(type) + " is not in the contract";
  return type_mismatch(Json{{"ref", std::string(type)}}, value, std::string(type));
}

}  // namespace bq::bridge
