// Typed readers for command arguments and records, with one fixed set of texts.
//
// A reader turns one JSON value into a C++ value or a reason text. `Args` reads
// the arguments of one call by key; a failure is the call's error, "invalid args
// `<key>` for command `<name>`: <reason>".
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/json.h"

namespace bq::bridge {

// The reasons every reader gives.
namespace reason {
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);
// "invalid type: string \"yes\", expected a boolean"
std::string invalid_type(const Json& got, std::string_view expected);
// "invalid value: integer `-1`, expected u32"
std::string invalid_value(const Json& got, std::string_view expected);
std::string too_large();  // "number too large to fit in target type"
// "unknown variant `x`, expected one of `a`, `b`"
std::string unknown_variant(std::string_view got, std::initializer_list<std::string_view> variants);
std::string unknown_variant(std::string_view got, const std::vector<std::string_view>& variants);
// "invalid length 3, expected 2 elements"
std::string invalid_length(std::size_t length, std::string_view expected);
// "invalid value: string with a NUL character, expected a path"
std::string nul_in_path();
// A string holding an unpaired surrogate, where only Unicode text is read.
std::string lone_surrogate(std::string_view expected);
// How a JSON value is named in the texts above: "string \"x\"", "integer `5`", "map".
std::string describe(const Json& value);
}  // namespace reason

template <class T>
using Read = std::expected<T, std::string>;

// Specialise `Reader<T>::read(const Json&) -> Read<T>` to make a type readable.
// A reader may also answer another type (see `Path`); `ReadValue<T>` names it.
template <class T, class = void>
struct Reader;

template <class T>
using ReadValue = typename decltype(Reader<T>::read(std::declval<const Json&>()))::value_type;

template <>
struct Reader<bool> {
  static Read<bool> read(const Json& value);
};

// Strings hold Unicode text: one with an unpaired surrogate (see `TextToEncode`) is refused.
template <>
struct Reader<std::string> {
  static Read<std::string> read(const Json& value);
};

// A text the command encodes itself. It reads as a `std::string` that may
// hold an unpaired surrogate from the page (as its UTF-8 form), so the
// encoder can refuse it with its own sentence.
struct TextToEncode {};

template <>
struct Reader<TextToEncode> {
  static Read<std::string> read(const Json& value);
};

// A path the system will act on. It reads as a `std::string` without U+0000: the
// system would stop at that character and act on a shorter path than the one checked.
struct Path {};

template <>
struct Reader<Path> {
  static Read<std::string> read(const Json& value);
};

template <>
struct Reader<double> {
  static Read<double> read(const Json& value);
};

template <>
struct Reader<Json> {
  static Read<Json> read(const Json& value);
};

// Integers: whole numbers in the type's range only.
Read<std::uint64_t> read_unsigned(const Json& value, std::uint64_t max, std::string_view name);
Read<std::int64_t> read_signed(const Json& value, std::int64_t min, std::int64_t max, std::string_view name);

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else return "i64";
}

template <class T>
struct Reader<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Read<T> read(const Json& value) {
    if constexpr (std::is_unsigned_v<T>) {
      auto v = read_unsigned(value, std::numeric_limits<T>::max(), integer_name<T>());
      if (!v) return std::unexpected(v.error());
      return static_cast<T>(*v);
    } else {
      auto v = read_signed(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), integer_name<T>());
      if (!v) return std::unexpected(v.error());
      return static_cast<T>(*v);
    }
  }
};

// A JSON null or a value.
template <class T>
struct Reader<std::optional<T>> {
  static Read<std::optional<ReadValue<T>>> read(const Json& value) {
    if (value.is_null()) return std::optional<ReadValue<T>>();
    auto inner = Reader<T>::read(value);
    if (!inner) return std::unexpected(inner.error());
    return std::optional<ReadValue<T>>(std::move(*inner));
  }
};

// A JSON array; `std::vector<std::uint8_t>` is the byte form (numbers 0 to 255).
template <class T>
struct Reader<std::vector<T>> {
  static Read<std::vector<ReadValue<T>>> read(const Json& value) {
    if (!value.is_array()) return std::unexpected(reason::invalid_type(value, "a sequence"));
    std::vector<ReadValue<T>> out;
    out.reserve(value.size());
    for (const Json& item : value) {
      auto element = Reader<T>::read(item);
      if (!element) return std::unexpected(element.error());
      out.push_back(std::move(*element));
    }
    return out;
  }
};

// One of a fixed list of strings; answers its index in the list.
Read<std::size_t> read_variant(const Json& value, std::initializer_list<std::string_view> variants);
Read<std::size_t> read_variant(const Json& value, const std::vector<std::string_view>& variants);

// Reads the fields of a record (a JSON object). Absent or null optional fields
// are not given.
class RecordReader {
 public:
  // Fails unless `value` is an object; `expected` names the record ("struct SearchScope").
  static Read<RecordReader> open(const Json& value, std::string_view expected);

  template <class T>
  Read<ReadValue<T>> field(std::string_view key) const {
    auto it = object_->find(key);
    if (it == object_->end()) {
      if constexpr (is_optional<T>::value) return ReadValue<T>();
      return std::unexpected(reason::missing_field(key));
    }
    return Reader<T>::read(*it);
  }

  template <class T>
  Read<std::optional<ReadValue<T>>> optional_field(std::string_view key) const {
    return field<std::optional<T>>(key);
  }

 private:
  template <class U>
  struct is_optional : std::false_type {};
  template <class U>
  struct is_optional<std::optional<U>> : std::true_type {};

  explicit RecordReader(const Json& object) : object_(&object) {}
  const Json* object_;
};

// Moves a read value into `into`, or its reason into `error`: the step of the
// readers that read field after field.
template <class T, class U>
bool take(Read<T> read, U& into, std::string& error) {
  if (!read) {
    error = std::move(read.error());
    return false;
  }
  into = std::move(*read);
  return true;
}

// The arguments of one call.
class Args {
 public:
  Args(std::string command, ParsedArgs args) : command_(std::move(command)), args_(std::move(args)) {}

  const std::string& command() const { return command_; }
  const Json& object() const { return args_.object; }

  // A required argument, or its error text: a missing or null value is an argument error.
  template <class T>
  Read<ReadValue<T>> read_required(std::string_view key) const {
    auto value = lookup(key);
    if (!value) return std::unexpected(std::move(value.error()));
    if (*value == nullptr || (*value)->is_null()) {
      return std::unexpected(error_text(key, "command " + command_ + " missing required key " + std::string(key)));
    }
    return convert<T>(key, **value);
  }

  // An optional argument, or its error text: absent or null is not given.
  template <class T>
  Read<std::optional<ReadValue<T>>> read_optional(std::string_view key) const {
    auto value = lookup(key);
    if (!value) return std::unexpected(std::move(value.error()));
    if (*value == nullptr || (*value)->is_null()) return std::optional<ReadValue<T>>();
    auto read = convert<T>(key, **value);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::optional<ReadValue<T>>(std::move(*read));
  }

  // An optional argument that reads as its type's empty value (false, an empty
  // list, a default record, null) when absent or null.
  template <class T>
  Read<ReadValue<T>> read_or_default(std::string_view key) const {
    auto read = read_optional<T>(key);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(*read).value_or(ReadValue<T>{});
  }

  std::string error_text(std::string_view key, std::string_view why) const;

 private:
  // The argument under `key` (null when absent), or the duplicate-field error.
  Read<const Json*> lookup(std::string_view key) const;

  template <class T>
  Read<ReadValue<T>> convert(std::string_view key, const Json& value) const {
    auto read = Reader<T>::read(value);
    if (!read) return std::unexpected(error_text(key, read.error()));
    return read;
  }

  std::string command_;
  ParsedArgs args_;
};

}  // namespace bq::bridge
