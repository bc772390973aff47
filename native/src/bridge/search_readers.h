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

}  // namespace bq::bridge
