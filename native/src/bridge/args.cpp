/*
 * Turns JSON values into C++ values or into a reason text that explains the refusal. The readers
 * check the JSON type first, then range or content, and build their messages through the helpers
 * in the reason namespace. Args finds an argument by key and wraps a reason with the key and
 * command name, while RecordReader passes the bare reason up to its caller. Failures travel as the
 * error side of Read.
 */
#include "bridge/args.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "documents/utf8.h"

namespace bq::bridge {
namespace reason {

std::string missing_field(std::string_view field) { return fmt::format("missing field `{}`", field); }

std::string duplicate_field(std::string_view field) { return fmt::format("duplicate field `{}`", field); }

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    // The JSON parser stores negative whole numbers as signed and the others as unsigned, so both
    // kinds need a case to print correctly.
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string:
      // Dumping again adds the quotes and escapes. The replace handler is needed because the
      // default one throws on invalid UTF-8, which the byte form of an unpaired surrogate is.
      return "string " + Json(value.get<std::string>()).dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& got, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(got), expected);
}

std::string invalid_value(const Json& got, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(got), expected);
}

std::string too_large() { return "number too large to fit in target type"; }

namespace {
// Shared by the initializer-list and vector overloads. The wording follows the count: one name
// stands alone, two give "`a` or `b`", and three give "one of `a`, `b`, `c`".
template <class List>
std::string variant_text(std::string_view got, const List& variants) {
  std::string out = fmt::format("unknown variant `{}`, expected ", got);
  if (variants.size() == 0) return out + "nothing";
  if (variants.size() == 1) return out + fmt::format("`{}`", *variants.begin());
  if (variants.size() == 2) {
    auto it = variants.begin();
    return out + fmt::format("`{}` or `{}`", *it, *std::next(it));
  }
  out += "one of ";
  bool first = true;
  for (std::string_view v : variants) {
    if (!first) out += ", ";
    out += fmt::format("`{}`", v);
    first = false;
  }
  return out;
}
}  // namespace

std::string unknown_variant(std::string_view got, std::initializer_list<std::string_view> variants) {
  return variant_text(got, variants);
}

std::string unknown_variant(std::string_view got, const std::vector<std::string_view>& variants) {
  return variant_text(got, variants);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string nul_in_path() { return "invalid value: string with a NUL character, expected a path"; }

std::string lone_surrogate(std::string_view expected) {
  return fmt::format("invalid value: string with an unpaired surrogate, expected {}", expected);
}

}  // namespace reason

Read<bool> Reader<bool>::read(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(reason::invalid_type(value, "a boolean"));
  return value.get<bool>();
}

namespace {

// Searches nested values and object keys too, so one bad string deep inside refuses the whole
// value. Numbers, booleans and null hold no text and pass.
bool holds_lone_surrogate(const Json& value) {
  if (value.is_string()) return documents::find_lone_surrogate(value.get_ref<const std::string&>()).has_value();
  if (value.is_array()) return std::any_of(value.begin(), value.end(), holds_lone_surrogate);
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if (documents::find_lone_surrogate(key) || holds_lone_surrogate(item)) return true;
    }
  }
  return false;
}

}  // namespace

Read<std::string> Reader<std::string>::read(const Json& value) {
  if (!value.is_string()) return std::unexpected(reason::invalid_type(value, "a string"));
  if (holds_lone_surrogate(value)) return std::unexpected(reason::lone_surrogate("a string"));
  return value.get<std::string>();
}

Read<std::string> Reader<TextToEncode>::read(const Json& value) {
  if (!value.is_string()) return std::unexpected(reason::invalid_type(value, "a string"));
  return value.get<std::string>();
}

Read<std::string> Reader<Path>::read(const Json& value) {
  if (!value.is_string()) return std::unexpected(reason::invalid_type(value, "a string"));
  const auto& text = value.get_ref<const std::string&>();
  // The NUL test comes first, so a path with both problems is reported for its NUL. find covers
  // the full stored length and does not stop at the NUL.
  if (text.find('\0') != std::string::npos) return std::unexpected(reason::nul_in_path());
  if (holds_lone_surrogate(value)) return std::unexpected(reason::lone_surrogate("a path"));
  return text;
}

Read<Json> Reader<Json>::read(const Json& value) {
  if (holds_lone_surrogate(value)) return std::unexpected(reason::lone_surrogate("a value"));
  return value;
}

Read<double> Reader<double>::read(const Json& value) {
  // Whole numbers are accepted as well, so 5 reads as 5.0; integers beyond 2^53 may be rounded.
  if (!value.is_number()) return std::unexpected(reason::invalid_type(value, "f64"));
  return value.get<double>();
}

// The kind of failure picks the text. For u8, 300 is too large, -1 is an invalid value, and 1.5 or
// "1" is an invalid type. Even 1.0 is refused, because it is stored as floating point.
Read<std::uint64_t> read_unsigned(const Json& value, std::uint64_t max, std::string_view name) {
  if (value.is_number_unsigned()) {
    std::uint64_t v = value.get<std::uint64_t>();
    if (v > max) return std::unexpected(reason::too_large());
    return v;
  }
  // is_number_integer is also true for unsigned numbers, so this test works only after the
  // unsigned branch has returned.
  if (value.is_number_integer()) {  // negative
    return std::unexpected(reason::invalid_value(value, name));
  }
  return std::unexpected(reason::invalid_type(value, name));
}

Read<std::int64_t> read_signed(const Json& value, std::int64_t min, std::int64_t max, std::string_view name) {
  if (value.is_number_unsigned()) {
    std::uint64_t v = value.get<std::uint64_t>();
    // Compared as unsigned, since converting first could turn a huge value negative. The cast of
    // max is exact because the maximum of a signed type is positive.
    if (v > static_cast<std::uint64_t>(max)) return std::unexpected(reason::too_large());
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) {
    std::int64_t v = value.get<std::int64_t>();
    // Values below the minimum get the same text as those above the maximum: -129 for i8 is
    // reported as too large.
    if (v < min || v > max) return std::unexpected(reason::too_large());
    return v;
  }
  return std::unexpected(reason::invalid_type(value, name));
}

namespace {
// Compares exactly, letter case included, and answers the position of the first match. Callers
// depend on that position, so reordering a list changes what an index means.
template <class List>
Read<std::size_t> variant_index(const Json& value, const List& variants) {
  if (!value.is_string()) return std::unexpected(reason::invalid_type(value, "a string"));
  const auto& text = value.get_ref<const std::string&>();
  std::size_t index = 0;
  for (std::string_view v : variants) {
    if (v == text) return index;
    ++index;
  }
  return std::unexpected(reason::unknown_variant(text, variants));
}
}  // namespace

Read<std::size_t> read_variant(const Json& value, std::initializer_list<std::string_view> variants) {
  return variant_index(value, variants);
}

Read<std::size_t> read_variant(const Json& value, const std::vector<std::string_view>& variants) {
  return variant_index(value, variants);
}

Read<RecordReader> RecordReader::open(const Json& value, std::string_view expected) {
  if (!value.is_object()) return std::unexpected(reason::invalid_type(value, expected));
  // The reader keeps a pointer to the value and copies nothing, so the JSON object must outlive
  // it.
  return RecordReader(value);
}

std::string Args::error_text(std::string_view key, std::string_view why) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, why);
}

// Has three outcomes: an error for a repeated key, a null pointer for an absent one, and otherwise
// a pointer into args_ that is valid while this object lives and stays unchanged. A JSON null is
// returned as a pointer to that value, so callers test for both.
Read<const Json*> Args::lookup(std::string_view key) const {
  // Checked before the object, so a repeated key is refused even when the object holds a usable
  // value for it.
  if (auto dup = args_.duplicates.find(key); dup != args_.duplicates.end()) {
    return std::unexpected(error_text(key, reason::duplicate_field(dup->second)));
  }
  auto it = args_.object.find(key);
  if (it == args_.object.end()) return nullptr;
  return &*it;
}

}  // namespace bq::bridge
