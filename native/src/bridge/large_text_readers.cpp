/*
 * Turns the JSON form of a large-text replacement request into a `large::ReplaceText`, given
 * either as an object or as a positional array. `Reader::read` sends arrays to `read_from_array`
 * and opens anything else as a record. Both routes read the fields in the same order, stop at the
 * first one that fails and return its message. The optional fields gather in `OptionalFields`,
 * whose `into` applies the defaults once for both routes.
 */
#include "bridge/large_text_readers.h"

#include <fmt/format.h>

#include "bridge/commands_documents.h"
#include "bridge/encoding_reader.h"

namespace bq::bridge {
namespace {

constexpr std::string_view replace_text_name = "struct ReplaceText";
constexpr std::size_t replace_text_fields = 8;
constexpr std::size_t replace_text_required = 4;

// The four optional fields, from wherever they were read.
struct OptionalFields {
  std::optional<bool> regular_expression;
  std::optional<bool> across_lines;
  std::optional<std::uint64_t> confirmed_count;
  std::optional<documents::SaveBackup> backup;

  // Only the two flags get a default here. An absent count or backup stays empty in the request,
  // so later code can tell "not given" from a given value.
  void into(large::ReplaceText& out) {
    out.regular_expression = regular_expression.value_or(false);
    out.across_lines = across_lines.value_or(false);
    out.confirmed_count = confirmed_count;
    out.backup = backup;
  }
};

// Accepts 4 to 8 elements. The length is checked before any indexing, because `value[i]` past the
// end of a const array is undefined. Three elements fail with "struct ReplaceText with 8 elements"
// as the expected form.
Read<large::ReplaceText> read_from_array(const Json& value) {
  const std::size_t length = value.size();
  if (length < replace_text_required) {
    return std::unexpected(
        reason::invalid_length(length, fmt::format("{} with {} elements", replace_text_name, replace_text_fields)));
  }
  if (length > replace_text_fields) return std::unexpected(reason::invalid_length(length, "fewer elements in array"));
  large::ReplaceText out;
  OptionalFields optional;
  std::string error;
  const Json null;
  // Positions past the end read as null, so a missing trailing element and an explicit null are
  // treated alike. With 5 elements, at(4) is the real value and at(5) to at(7) are null.
  auto at = [&](std::size_t i) -> const Json& { return i < length ? value[i] : null; };
  // The order of these reads is the wire format of the array, so moving one changes what callers
  // must send.
  if (!take(Reader<std::string>::read(value[0]), out.query, error) ||
      !take(Reader<std::string>::read(value[1]), out.replacement, error) ||
      !take(Reader<documents::Encoding>::read(value[2]), out.encoding, error) ||
      !take(Reader<std::string>::read(value[3]), out.expected, error) ||
      !take(Reader<std::optional<bool>>::read(at(4)), optional.regular_expression, error) ||
      !take(Reader<std::optional<bool>>::read(at(5)), optional.across_lines, error) ||
      !take(Reader<std::optional<std::uint64_t>>::read(at(6)), optional.confirmed_count, error) ||
      !take(Reader<std::optional<documents::SaveBackup>>::read(at(7)), optional.backup, error)) {
    return std::unexpected(error);
  }
  optional.into(out);
  return out;
}

}  // namespace

Read<large::ReplaceText> Reader<large::ReplaceText>::read(const Json& value) {
  if (value.is_array()) return read_from_array(value);
  auto record = RecordReader::open(value, replace_text_name);
  if (!record) return std::unexpected(record.error());
  large::ReplaceText out;
  OptionalFields optional;
  std::string error;
  // `||` stops at the first failure, so `error` describes the earliest bad field in this order,
  // whatever the order of keys in the object.
  if (!take(record->field<std::string>("query"), out.query, error) ||
      !take(record->field<std::string>("replacement"), out.replacement, error) ||
      !take(record->field<documents::Encoding>("encoding"), out.encoding, error) ||
      !take(record->field<std::string>("expected"), out.expected, error) ||
      !take(record->optional_field<bool>("regularExpression"), optional.regular_expression, error) ||
      !take(record->optional_field<bool>("acrossLines"), optional.across_lines, error) ||
      !take(record->optional_field<std::uint64_t>("confirmedCount"), optional.confirmed_count, error) ||
      !take(record->optional_field<documents::SaveBackup>("backup"), optional.backup, error)) {
    return std::unexpected(error);
  }
  optional.into(out);
  return out;
}

}  // namespace bq::bridge
