// Readers and writers of the large-text Replace All records.
#pragma once

#include "bridge/command.h"
#include "large/large_text.h"

namespace bq::bridge {

// A `ReplaceText` from an object by key (unknown keys ignored) or from an
// array in declaration order.
template <>
struct Reader<large::ReplaceText> {
  static Read<large::ReplaceText> read(const Json& value);
};

}  // namespace bq::bridge
