/*
 * Reads the query of a hex replacement from an object or an array. Both forms first settle the
 * kind, since it decides which field is expected and how its value is read, and then share one
 * function that builds the variant. The first failure ends the read with its reason text.
 */
#include "bridge/hex_readers.h"

#include <string>

#include "bridge/command.h"

namespace bq::bridge {
namespace {

using large::HexReplaceQuery;

constexpr std::string_view query_name = "internally tagged enum HexReplaceQuery";

// The order matches the names in `read_kind`, whose index is cast to this type: "bytes" has index
// 1 and so becomes `Bytes`.
enum class QueryKind { AsciiRegex, Bytes };

Read<QueryKind> read_kind(const Json& value) {
  if (!value.is_string()) return std::unexpected(reason::invalid_type(value, "variant identifier"));
  auto index = read_variant(value, {"asciiRegex", "bytes"});
  if (!index) return std::unexpected(index.error());
  return static_cast<QueryKind>(*index);
}

std::string_view variant_record(QueryKind kind) {
  return kind == QueryKind::AsciiRegex ? "struct variant HexReplaceQuery::AsciiRegex"
                                       : "struct variant HexReplaceQuery::Bytes";
}

// The key that holds the variant's value in the object form; the array form goes by position.
std::string_view field_name(QueryKind kind) { return kind == QueryKind::AsciiRegex ? "query" : "pattern"; }

Read<HexReplaceQuery> read_variant_field(QueryKind kind, const Json& value) {
  if (kind == QueryKind::AsciiRegex) {
    auto query = Reader<std::string>::read(value);
    if (!query) return std::unexpected(query.error());
    return HexReplaceQuery{HexReplaceQuery::AsciiRegex{std::move(*query)}};
  }
  auto pattern = Reader<std::vector<std::uint8_t>>::read(value);
  if (!pattern) return std::unexpected(pattern.error());
  return HexReplaceQuery{HexReplaceQuery::Bytes{std::move(*pattern)}};
}

}  // namespace

Read<HexReplaceQuery> Reader<HexReplaceQuery>::read(const Json& value) {
  if (value.is_array()) {
    if (value.empty()) return std::unexpected(reason::invalid_length(0, query_name));
    auto kind = read_kind(value[0]);
    if (!kind) return std::unexpected(kind.error());
    const std::size_t fields = value.size() - 1;
    // The tag is not counted: `["bytes"]` has 0 fields and is refused.
    if (fields != 1) {
      return std::unexpected(reason::invalid_length(fields, std::string(variant_record(*kind)) + " with 1 element"));
    }
    return read_variant_field(*kind, value[1]);
  }
  if (!value.is_object()) return std::unexpected(reason::invalid_type(value, query_name));
  auto tag = value.find("kind");
  if (tag == value.end()) return std::unexpected(reason::missing_field("kind"));
  auto kind = read_kind(*tag);
  if (!kind) return std::unexpected(kind.error());
  // Only the key of the chosen variant is looked up. An object of kind "bytes" that holds "query"
  // but no "pattern" fails with "pattern" as the missing field.
  auto field = value.find(field_name(*kind));
  if (field == value.end()) return std::unexpected(reason::missing_field(field_name(*kind)));
  return read_variant_field(*kind, *field);
}

}  // namespace bq::bridge
