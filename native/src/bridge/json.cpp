#include "bridge/json.h"

#include <set>
#include <vector>

#include <fmt/format.h>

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

std::expected<Json, std::string> parse_tracked(std::string_view text, DuplicateTracker& tracker) {
  if (!Json::sax_parse(text, &tracker)) {
    if (tracker.too_deep) return std::unexpected(fmt::format("malformed message: nesting deeper than {} levels", max_nesting));
    if (!tracker.too_wide.empty()) return std::unexpected("malformed message: " + tracker.too_wide);
    return std::unexpected("malformed message: " + tracker.error);
  }
  try {
    return Json::parse(text);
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
