// JSON values on the bridge, and the parser that notices keys given twice.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bq::bridge {

using Json = nlohmann::ordered_json;

// A parsed argument object. `duplicates` maps a top-level key to the first key
// found twice inside it (the key itself when it stood twice at the top level).
struct ParsedArgs {
  Json object;
  std::map<std::string, std::string, std::less<>> duplicates;
};

// One message from a page: {"key": <text>, "command": <text>, "args": <object>}.
// "args" may be left out (an empty object); "key" is the calling page's key (empty
// when absent). Fails with a sentence for a malformed message, for values
// nested deeper than `max_nesting` levels (before anything walks them
// recursively) and for objects wider than the limits below (before any is built).
struct ParsedCall {
  std::string command;
  ParsedArgs args;
  std::string page_key;
};

inline constexpr std::size_t max_nesting = 128;
// The argument values are ordered objects, whose members are found by a
// linear search: reading an object of n members takes n*n/2 steps. So an
// object may hold at most `max_members`, and all the objects of one message
// together at most `max_member_steps` such steps (objects of ten members cost
// 45 each; one of 1,024 costs 523,776).
inline constexpr std::size_t max_members = 1024;
inline constexpr std::size_t max_member_steps = std::size_t{1} << 24;

std::expected<ParsedCall, std::string> parse_call(std::string_view text);

// Parses one argument object on its own (tests, fuzzing, internal callers).
std::expected<ParsedArgs, std::string> parse_args(std::string_view text);

}  // namespace bq::bridge
