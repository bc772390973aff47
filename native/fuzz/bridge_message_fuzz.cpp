// Bridge messages and argument reading: any message gives a call or an error
// text, and every argument reader gives a value or the reader's error text.
//
// An input is the message text itself, unless its first byte is 1. Then the
// rest is a recipe: a command name from the table and argument records built
// from the recipe's bytes, with deep nesting, long strings, duplicate keys and
// odd numbers, so that a small input reaches messages far larger and deeper
// than itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "bridge/args.h"
#include "bridge/command.h"
#include "bridge/dispatcher.h"
#include "bridge/encoding_reader.h"
#include "bridge/json.h"
#include "bridge/search_readers.h"

namespace {

using bq::bridge::Json;

// How deep one nesting step of a recipe may go: far past any stack.
constexpr std::size_t max_nesting = 300'000;
constexpr std::size_t max_string = 1 << 20;
constexpr std::size_t max_message = 4 << 20;
constexpr int max_recursion = 6;

void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "bridge message fuzz: %s %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Takes the recipe's bytes in order; past the end every byte is zero.
class Recipe {
 public:
  Recipe(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t number(int bytes) {
    std::uint64_t out = 0;
    for (int i = 0; i < bytes; ++i) out = out << 8 | byte();
    return out;
  }
  // A count: mostly 1 to 32; for a second byte of 224 and above, 1 to 256
  // times a power of two up to 2^max_shift.
  std::size_t scale(int max_shift) {
    const std::size_t mantissa = 1 + static_cast<std::size_t>(byte());
    const std::uint8_t shift = byte();
    if (shift < 224) return 1 + mantissa % 32;
    return mantissa << (shift % (max_shift + 1));
  }
  std::string_view text() {
    const std::size_t length = byte() % 24;
    const std::size_t start = std::min(at_, size_);
    const std::size_t taken = std::min(length, size_ - start);
    at_ = start + taken;
    return {reinterpret_cast<const char*>(data_ + start), taken};
  }
  bool done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Argument names the commands read, so that readers meet the values.
constexpr std::string_view known_keys[] = {
    "path",     "encoding", "text",   "bytes",      "offset",    "length",  "expected", "query",
    "cursor",   "stamp",    "line",   "extensions", "requestId", "options", "filters",  "name",
    "recreate", "label",    "folder", "lineEnding", "content",   "regex",   "paths",    "find",
};

constexpr std::string_view odd_numbers[] = {
    "-0",
    "0.0",
    "1e400",
    "-1e400",
    "18446744073709551615",
    "18446744073709551616",
    "-9223372036854775809",
    "0.5",
    "255",
    "256",
    "-1",
    "4294967295",
    "4294967296",
    "1E2",
    "1e-7",
    "-0.0",
    "2.0",
    "65535",
    "65536",
    "9007199254740993",
};

constexpr std::string_view odd_strings[] = {
    R"("\u0000")", R"("\ud800")", R"("\udc00\ud800")", R"("\ud83d\ude00")",    R"("a\u0000b")", R"("\/")",
    R"("\x")",     "\"\xC3\"",    "\"\xED\xA0\x80\"",  "\"\xF4\x90\x80\x80\"", R"("utf8")",     R"("utf-16le")",
};

void write_string(std::string_view raw, std::string& out) {
  out += '"';
  for (char c : raw) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static const char digits[] = "0123456789abcdef";
      out += "\\u00";
      out += digits[u >> 4];
      out += digits[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

void write_key(Recipe& recipe, std::string& out) {
  const std::uint8_t pick = recipe.byte();
  if (pick < 200) {
    write_string(known_keys[pick % std::size(known_keys)], out);
  } else {
    write_string(recipe.text(), out);
  }
}

void write_value(Recipe& recipe, std::string& out, int recursion);

void write_members(Recipe& recipe, std::string& out, int recursion, std::size_t count, bool repeat_key) {
  out += '{';
  std::string first_key;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    const std::size_t key_at = out.size();
    if (repeat_key && i > 0 && !first_key.empty()) {
      out += first_key;
    } else {
      write_key(recipe, out);
      if (i == 0) first_key = out.substr(key_at);
    }
    out += ':';
    write_value(recipe, out, recursion + 1);
  }
  out += '}';
}

// `depth` arrays or objects, one inside the other, around one value; the
// closing brackets are left out on request.
void write_nesting(Recipe& recipe, std::string& out, int recursion) {
  const std::size_t depth = recipe.scale(10);
  const std::uint8_t shape = recipe.byte();
  const bool objects = shape & 1;
  const bool unclosed = (shape & 6) == 6;
  const std::size_t levels = std::min(depth, max_nesting);
  for (std::size_t i = 0; i < levels; ++i) out += objects ? "{\"a\":" : "[";
  write_value(recipe, out, recursion + 1);
  if (unclosed) return;
  for (std::size_t i = 0; i < levels; ++i) out += objects ? '}' : ']';
}

void write_value(Recipe& recipe, std::string& out, int recursion) {
  if (out.size() > max_message) {
    out += "null";
    return;
  }
  const std::uint8_t kind = recipe.byte() % (recursion >= max_recursion ? 6 : 11);
  switch (kind) {
    case 0: out += "null"; break;
    case 1: out += recipe.byte() & 1 ? "true" : "false"; break;
    case 2: {
      const std::uint64_t n = recipe.number(8);
      out += recipe.byte() & 1 ? std::to_string(static_cast<std::int64_t>(n)) : std::to_string(n);
      break;
    }
    case 3: out += odd_numbers[recipe.byte() % std::size(odd_numbers)]; break;
    case 4: write_string(recipe.text(), out); break;
    case 5: {
      const std::uint8_t pick = recipe.byte();
      if (pick < 128) {
        out += odd_strings[pick % std::size(odd_strings)];
        break;
      }
      // A long string: one piece repeated.
      const std::string_view piece = recipe.text();
      const std::size_t times = recipe.scale(12);
      std::string raw;
      for (std::size_t i = 0; i < times && raw.size() < max_string; ++i) raw += piece.empty() ? "x" : piece;
      write_string(raw, out);
      break;
    }
    case 6: {
      const std::size_t count = recipe.byte() % 8;
      out += '[';
      for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        write_value(recipe, out, recursion + 1);
      }
      out += ']';
      break;
    }
    case 7: write_members(recipe, out, recursion, recipe.byte() % 8, false); break;
    case 8: write_members(recipe, out, recursion, 2 + recipe.byte() % 3, true); break;
    case 9: write_nesting(recipe, out, recursion); break;
    default: {
      // A byte array, with numbers out of range now and then.
      const std::size_t count = recipe.byte() % 32;
      out += '[';
      for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        const std::uint8_t b = recipe.byte();
        if (b == 0xFF) out += odd_numbers[recipe.byte() % std::size(odd_numbers)];
        else out += std::to_string(b);
      }
      out += ']';
      break;
    }
  }
}

std::string build_message(Recipe& recipe) {
  const auto commands = bq::bridge::command_table();
  const std::uint8_t envelope = recipe.byte();
  const std::size_t pick = recipe.byte();
  std::string out = "{\"command\":";
  if (pick < commands.size() * 4) {
    write_string(commands[pick % commands.size()].name, out);
  } else {
    write_string(recipe.text(), out);
  }
  if (envelope & 1) out += ",\"command\":\"build_target\"";
  switch (envelope >> 1 & 3) {
    case 0: break;  // no arguments
    case 1: out += ",\"args\":null"; break;
    case 2:
      out += ",\"args\":";
      write_value(recipe, out, 0);
      break;
    default:
      out += ",\"args\":";
      write_members(recipe, out, 0, recipe.byte() % 8, envelope & 8);
      break;
  }
  out += '}';
  return out;
}

// A reader's failure must be the argument error of its key.
template <class T>
void expect_reader(const bq::bridge::Args& args, const std::string& key, const bq::bridge::Read<T>& read) {
  if (read) return;
  const std::string prefix = "invalid args `" + key + "` for command `" + args.command() + "`: ";
  if (!read.error().starts_with(prefix)) fail("an argument error without its key", read.error());
}

void read_every_way(const bq::bridge::Args& args, const std::string& key) {
  using bq::documents::Encoding;
  expect_reader(args, key, args.read_optional<std::string>(key));
  expect_reader(args, key, args.read_optional<std::uint8_t>(key));
  expect_reader(args, key, args.read_optional<std::uint32_t>(key));
  expect_reader(args, key, args.read_optional<std::uint64_t>(key));
  expect_reader(args, key, args.read_optional<std::int64_t>(key));
  expect_reader(args, key, args.read_optional<double>(key));
  expect_reader(args, key, args.read_required<bool>(key));
  expect_reader(args, key, args.read_optional<std::vector<std::uint8_t>>(key));
  expect_reader(args, key, args.read_optional<std::vector<std::string>>(key));
  expect_reader(args, key, args.read_optional<std::optional<std::uint16_t>>(key));
  expect_reader(args, key, args.read_optional<Encoding>(key));
  expect_reader(args, key, args.read_optional<bq::large::FindRegex>(key));
}

// Commands that only compute from their arguments run for real.
constexpr std::string_view pure_commands[] = {
    "build_target",      "encode_hex_search_text", "encode_hex_replacement_text",
    "preview_code_page", "association_extensions", "cancel_workspace_search",
};

bool is_pure(std::string_view command) {
  for (auto name : pure_commands) {
    if (command == name) return true;
  }
  return false;
}

void dispatch_pure(bq::bridge::ParsedCall call) {
  static bq::app::Application app;
  int answers = 0;
  const bool found = bq::bridge::dispatch(app, "main", std::move(call), [&](bq::bridge::Reply reply) {
    ++answers;
    if (!reply && reply.error().empty()) fail("an empty error answer");
  });
  if (!found || answers != 1) fail("a pure command did not answer once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string built;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (size > 0 && data[0] == 1) {
    Recipe recipe(data + 1, size - 1);
    built = build_message(recipe);
    text = built;
  }
  auto call = bq::bridge::parse_call(text);
  if (!call) {
    if (!call.error().starts_with("malformed message: ")) fail("a parse error of another form", call.error());
    return 0;
  }
  if (call->command.empty()) fail("a call without a command name");
  if (!call->args.object.is_object()) fail("arguments that are not an object");
  for (const auto& [key, inner] : call->args.duplicates) {
    if (!call->args.object.contains(key)) fail("a duplicate under a key that is not there", key);
    (void)inner;
  }

  std::vector<std::string> keys;
  for (const auto& [key, _] : call->args.object.items()) keys.push_back(key);
  for (const auto& [key, _] : call->args.duplicates) keys.push_back(key);
  keys.emplace_back("absent");

  // As the window's message handler does: shell services read a copy of the
  // arguments, the command table gets the call itself.
  bq::bridge::Args args(call->command, call->args);
  for (const auto& key : keys) read_every_way(args, key);
  for (const auto& [key, value] : args.object().items()) {
    auto record = bq::bridge::RecordReader::open(value, "struct Fuzzed");
    if (!record) {
      if (value.is_object()) fail("an object that is no record");
      continue;
    }
    (void)record->field<std::string>("path");
    (void)record->optional_field<std::uint64_t>("offset");
    (void)bq::bridge::read_variant(value, {"a", "b"});
  }
  if (is_pure(call->command)) dispatch_pure(std::move(*call));
  return 0;
}
