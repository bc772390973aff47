#include "bridge/json.h"

#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "documents/utf8.h"

namespace bq::bridge {
namespace {

struct Frame {
  bool object = false;
  std::string owner;  // the key this value stands under in its parent ("" at the root)
  std::string last_key;
  std::set<std::string, std::less<>> keys;
  std::size_t members = 0;
};

// A first pass over `text` that builds nothing: it refuses nesting deeper than
// the limit and objects wider than theirs before any value is built, and
// records keys given twice.
// `root_depth` is the nesting level of the argument object: 0 for a bare
// argument object, 1 for the "args" member of a call envelope. (The DOM
// parser's own callback form rescans a container after each member, which made
// long arrays of records quadratic.)
struct DuplicateTracker : nlohmann::json_sax<Json> {
  explicit DuplicateTracker(int depth) : root_depth(depth) {}

  int root_depth;
  std::vector<Frame> frames;
  std::map<std::string, std::string, std::less<>> duplicates;
  std::string envelope_duplicate;
  bool too_deep = false;
  std::string too_wide;
  std::size_t member_steps = 0;
  std::string error;

  bool is_args_root(std::size_t level) const {
    if (static_cast<int>(level) != root_depth) return false;
    return root_depth == 0 || frames[level].owner == "args";
  }

  // The top-level argument key under which frame `level` lies, if it lies in the
  // argument object at all.
  std::optional<std::string> args_key_of(std::size_t level) const {
    auto root = static_cast<std::size_t>(root_depth);
    if (level <= root || !is_args_root(root)) return std::nullopt;
    return frames[root + 1].owner;
  }

  bool open(bool object) {
    if (frames.size() >= max_nesting) {
      too_deep = true;
      return false;
    }
    Frame frame;
    frame.object = object;
    if (!frames.empty() && frames.back().object) frame.owner = frames.back().last_key;
    frames.push_back(std::move(frame));
    return true;
  }

  bool close() {
    if (!frames.empty()) frames.pop_back();
    return true;
  }

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    Frame& top = frames.back();
    std::size_t level = frames.size() - 1;
    if (top.members >= max_members) {
      too_wide = fmt::format("an object with more than {} members", max_members);
      return false;
    }
    member_steps += top.members++;
    if (member_steps > max_member_steps) {
      too_wide = "objects with more members than one message may hold";
      return false;
    }
    if (!top.keys.insert(key).second) {
      if (is_args_root(level)) {
        duplicates.try_emplace(key, key);
      } else if (auto arg = args_key_of(level)) {
        duplicates.try_emplace(*arg, key);
      } else if (envelope_duplicate.empty()) {
        envelope_duplicate = key;
      }
    }
    top.last_key = key;
    return true;
  }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) override {
    error = failure.what();
    return false;
  }
};

// A page's strings are UTF-16 and may hold an unpaired surrogate, which its
// JSON writes as an escape ("\ud800") that the parser refuses. Such a string
// is carried as the surrogate's UTF-8 form (ED A0 80), so the command that
// encodes the text can refuse it with its own sentence and every other reader
// with its reader text. On the way the parser sees each one as two characters
// it accepts: a marker no string of the message holds (from U+10FFFD down),
// then U+100000 plus the surrogate's offset from U+D800.
struct SurrogateCarrier {
  std::string text;
  std::string marker;  // UTF-8 of the marker
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The unit of the escape "\uXXXX" at `at`, if it is one.
std::optional<char32_t> escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  char32_t unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int digit = hex_value(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit << 4 | static_cast<char32_t>(digit);
  }
  return unit;
}

void append_escaped(std::string& out, char32_t code) {
  static const char digits[] = "0123456789ABCDEF";
  auto unit = [&](char32_t u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 0xF];
  };
  unit(0xD800 + ((code - 0x10000) >> 10));
  unit(0xDC00 + ((code - 0x10000) & 0x3FF));
}

std::optional<SurrogateCarrier> carry_lone_surrogates(std::string_view text) {
  // Most messages hold no surrogate escape at all.
  if (text.find("\\ud") == std::string_view::npos && text.find("\\uD") == std::string_view::npos) return std::nullopt;
  std::vector<std::size_t> lone;     // where each unpaired escape starts
  std::set<char32_t> plane_sixteen;  // characters of the marker range the strings hold
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      ++i;
    } else if (c == '"') {
      in_string = false;
      ++i;
    } else if (c == '\\') {
      auto unit = escaped_unit(text, i);
      if (!unit) {
        i += 2;
      } else if (*unit >= 0xD800 && *unit <= 0xDBFF) {
        auto low = escaped_unit(text, i + 6);
        if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
          plane_sixteen.insert(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
          i += 12;
        } else {
          lone.push_back(i);
          i += 6;
        }
      } else {
        if (*unit >= 0xDC00 && *unit <= 0xDFFF) lone.push_back(i);
        i += 6;
      }
    } else if (static_cast<unsigned char>(c) == 0xF4 && i + 3 < text.size()) {
      plane_sixteen.insert(0x100000 | (static_cast<char32_t>(text[i + 1]) & 0x0F) << 12 |
                           (static_cast<char32_t>(text[i + 2]) & 0x3F) << 6 |
                           (static_cast<char32_t>(text[i + 3]) & 0x3F));
      i += 4;
    } else {
      ++i;
    }
  }
  if (lone.empty()) return std::nullopt;
  char32_t marker = 0x10FFFD;
  while (plane_sixteen.contains(marker)) {
    if (--marker < 0x100800) return std::nullopt;
  }
  SurrogateCarrier carrier;
  documents::append_utf8(carrier.marker, marker);
  std::size_t copied = 0;
  for (std::size_t at : lone) {
    carrier.text.append(text.substr(copied, at - copied));
    append_escaped(carrier.text, marker);
    append_escaped(carrier.text, 0x100000 + (*escaped_unit(text, at) - 0xD800));
    copied = at + 6;
  }
  carrier.text.append(text.substr(copied));
  return carrier;
}

// Each marker and the character after it become the surrogate's UTF-8 form.
std::string restore_surrogates(const std::string& text, const std::string& marker) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, copied)) {
    out.append(text, copied, at - copied);
    // The character after the marker is U+100000 to U+1007FF: F4 80 xx xx.
    char32_t offset = (static_cast<char32_t>(text[at + 6]) & 0x3F) << 6 | (static_cast<char32_t>(text[at + 7]) & 0x3F);
    char32_t code = 0xD800 + offset;
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
    copied = at + 8;
  }
  out.append(text, copied);
  return out;
}

void restore_surrogates(Json& value, const std::string& marker) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    if (text.find(marker) != std::string::npos) text = restore_surrogates(text, marker);
  } else if (value.is_array()) {
    for (auto& item : value) restore_surrogates(item, marker);
  } else if (value.is_object()) {
    bool renamed = false;
    for (auto& [key, item] : value.items()) {
      renamed = renamed || key.find(marker) != std::string::npos;
      restore_surrogates(item, marker);
    }
    if (renamed) {
      Json object = Json::object();
      for (auto& [key, item] : value.items()) object[restore_surrogates(key, marker)] = std::move(item);
      value = std::move(object);
    }
  }
}

std::expected<Json, std::string> parse_tracked(std::string_view text, DuplicateTracker& tracker) {
  auto carrier = carry_lone_surrogates(text);
  if (carrier) text = carrier->text;
  if (!Json::sax_parse(text, &tracker)) {
    if (tracker.too_deep)
      return std::unexpected(fmt::format("malformed message: nesting deeper than {} levels", max_nesting));
    if (!tracker.too_wide.empty()) return std::unexpected("malformed message: " + tracker.too_wide);
    return std::unexpected("malformed message: " + tracker.error);
  }
  try {
    Json value = Json::parse(text);
    if (carrier) {
      restore_surrogates(value, carrier->marker);
      std::map<std::string, std::string, std::less<>> duplicates;
      for (const auto& [key, inner] : tracker.duplicates) {
        duplicates.emplace(restore_surrogates(key, carrier->marker), restore_surrogates(inner, carrier->marker));
      }
      tracker.duplicates = std::move(duplicates);
      tracker.envelope_duplicate = restore_surrogates(tracker.envelope_duplicate, carrier->marker);
    }
    return value;
  } catch (const Json::exception& failure) {
    return std::unexpected(std::string("malformed message: ") + failure.what());
  }
}

}  // namespace

std::expected<ParsedArgs, std::string> parse_args(std::string_view text) {
  DuplicateTracker tracker(0);
  auto value = parse_tracked(text, tracker);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return std::unexpected("malformed message: the arguments are not an object");
  return ParsedArgs{std::move(*value), std::move(tracker.duplicates)};
}

std::expected<ParsedCall, std::string> parse_call(std::string_view text) {
  DuplicateTracker tracker(1);
  auto value = parse_tracked(text, tracker);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return std::unexpected("malformed message: not an object");
  if (!tracker.envelope_duplicate.empty()) {
    return std::unexpected("malformed message: duplicate key `" + tracker.envelope_duplicate + "`");
  }
  auto command = value->find("command");
  if (command == value->end() || !command->is_string() || command->get_ref<const std::string&>().empty()) {
    return std::unexpected("malformed message: no command name");
  }
  ParsedCall call;
  call.command = command->get<std::string>();
  if (auto key = value->find("key"); key != value->end() && key->is_string()) call.page_key = key->get<std::string>();
  auto args = value->find("args");
  if (args == value->end() || args->is_null()) {
    call.args.object = Json::object();
  } else if (!args->is_object()) {
    return std::unexpected("malformed message: the arguments are not an object");
  } else {
    call.args.object = std::move(*args);
  }
  call.args.duplicates = std::move(tracker.duplicates);
  return call;
}

}  // namespace bq::bridge
