// An `Encoding` is read from a JSON string holding one of the seventeen wire
// names exactly; any other string is the unknown-variant text listing them.
#pragma once

#include "bridge/args.h"
#include "documents/encoding.h"

namespace bq::bridge {

template <>
struct Reader<documents::Encoding> {
  static Read<documents::Encoding> read(const Json& value) {
    auto names = documents::encoding_wire_names();
    auto index = read_variant(value, std::vector<std::string_view>(names.begin(), names.end()));
    if (!index) return std::unexpected(index.error());
    return static_cast<documents::Encoding>(*index);
  }
};

}  // namespace bq::bridge
