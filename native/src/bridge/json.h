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
// when absent). Fails with a sentence for a malformed message, and for values
// nested deeper than `max_nesting` levels (before anything walks them recursively).
struct ParsedCall {
  std::string command;
  ParsedArgs args;
  std::string page_key;
};

inline constexpr std::size_t max_nesting = 128;

std::expected<ParsedCall, std::string> parse_call(std::string_view text);

// Parses one argument object on its own (tests, fuzzing, internal callers).
std::expected<ParsedArgs, std::string> parse_args(std::string_view text);

}  // namespace bq::bridge
