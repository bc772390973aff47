/*
 * Turns the JSON form of a regex search request into a `large::FindRegex`, from an object by key
 * or from an array by position. `Reader::read` picks the route by the value's type. Both routes
 * read the seven required fields in the same order and return the first failure's message, then
 * handle the optional `across_lines`.
 */
#include "bridge/search_readers.h"

#include <fmt/format.h>

#include "bridge/encoding_reader.h"

namespace bq::bridge {
namespace {

constexpr std::string_view find_regex_name = "struct FindRegex";
constexpr std::size_t find_regex_fields = 8;
constexpr std::size_t find_regex_required = 7;

// Accepts 7 or 8 elements: 6 fail with "struct FindRegex with 8 elements" as the expected form, 9
// with "fewer elements in array". Checking first keeps value[0] to value[6] within the array.
Read<large::FindRegex> read_from_array(const Json& value) {
  const std::size_t length = value.size();
  const std::string expected = fmt::format("{} with {} elements", find_regex_name, find_regex_fields);
  if (length < find_regex_required) return std::unexpected(reason::invalid_length(length, expected));
  if (length > find_regex_fields) return std::unexpected(reason::invalid_length(length, "fewer elements in array"));
  large::FindRegex out;
  std::string error;
  // The positions follow the declaration order of the record and form the wire format, so a new
  // field can only be appended without breaking callers.
  if (!take(Reader<std::string>::read(value[0]), out.query, error) ||
      !take(Reader<std::string>::read(value[1]), out.expected, error) ||
      !take(Reader<documents::Encoding>::read(value[2]), out.encoding, error) ||
      !take(Reader<std::uint64_t>::read(value[3]), out.cursor, error) ||
      !take(Reader<bool>::read(value[4]), out.backwards, error) ||
      !take(Reader<bool>::read(value[5]), out.inclusive, error) ||
      !take(Reader<bool>::read(value[6]), out.case_sensitive, error)) {
    return std::unexpected(error);
  }
  // The length test must come first, as value[7] does not exist in an array of 7. A missing or
  // null eighth element leaves `across_lines` as `FindRegex` initializes it.
  if (length == find_regex_fields && !value[7].is_null()) {
    if (!take(Reader<bool>::read(value[7]), out.across_lines, error)) return std::unexpected(error);
  }
  return out;
}

}  // namespace

Read<large::FindRegex> Reader<large::FindRegex>::read(const Json& value) {
  if (value.is_array()) return read_from_array(value);
  auto record = RecordReader::open(value, find_regex_name);
  if (!record) return std::unexpected(record.error());
  large::FindRegex out;
  std::string error;
  // Read into an optional first, so that an absent key can be told from a given one and then
  // turned into false.
  std::optional<bool> across;
  if (!take(record->field<std::string>("query"), out.query, error) ||
      !take(record->field<std::string>("expected"), out.expected, error) ||
      !take(record->field<documents::Encoding>("encoding"), out.encoding, error) ||
      !take(record->field<std::uint64_t>("cursor"), out.cursor, error) ||
      !take(record->field<bool>("backwards"), out.backwards, error) ||
      !take(record->field<bool>("inclusive"), out.inclusive, error) ||
      !take(record->field<bool>("caseSensitive"), out.case_sensitive, error) ||
      !take(record->optional_field<bool>("acrossLines"), across, error)) {
    return std::unexpected(error);
  }
  out.across_lines = across.value_or(false);
  return out;
}

}  // namespace bq::bridge
