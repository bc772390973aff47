// JSON readers and writers of the large-text regex records.
#pragma once

#include <optional>

#include "bridge/args.h"
#include "large/regex_request.h"

namespace bq::bridge {

// Moves a read field into `into`, or its reason into `error`: the step of
// the record readers that read field after field.
template <class T>
bool take(Read<T> read, T& into, std::string& error) {
  if (!read) {
    error = read.error();
    return false;
  }
  into = std::move(*read);
  return true;
}

// A `FindRegex` from an object by key (unknown keys ignored) or from an array
// in declaration order.
template <>
struct Reader<large::FindRegex> {
  static Read<large::FindRegex> read(const Json& value);
};

}  // namespace bq::bridge
