// JSON readers and writers of the hex search and Replace All records.
#pragma once

#include <optional>

#include "bridge/args.h"
#include "large/hex_search.h"

namespace bq::bridge {

// Internally tagged by "kind" ("asciiRegex" with "query", "bytes" with
// "pattern"); the tag may stand before or after the other key. A sequence
// holds the tag first, then the variant's field.
template <>
struct Reader<large::HexReplaceQuery> {
  static Read<large::HexReplaceQuery> read(const Json& value);
};

}  // namespace bq::bridge
