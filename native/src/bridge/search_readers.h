// JSON readers and writers of the large-text regex records.
#pragma once

#include <optional>

#include "bridge/args.h"
#include "large/regex_request.h"

namespace bq::bridge {

// A `FindRegex` from an object by key (unknown keys ignored) or from an array
// in declaration order.
template <>
struct Reader<large::FindRegex> {
  static Read<large::FindRegex> read(const Json& value);
};

// {offset, text, wrapped}, or null for no match.
Json large_regex_match_json(const std::optional<large::LargeRegexMatch>& match);

}  // namespace bq::bridge
