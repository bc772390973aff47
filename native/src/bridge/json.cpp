#include "bridge/json.h"

#include <set>
#include <vector>

#include <fmt/format.h>

namespace bq::bridge {
namespace {

// Thrown out of the parser when a value opens one level too many.
struct TooDeep {};

struct Frame {
  bool object = false;
  std::string owner;  // the key this value stands under in its parent ("" at the root)
  std::string last_key;
  std::set<std::string, std::less<>> keys;
};

// Parses `text`, recording keys given twice. `root_depth` is the nesting level of
// the argument object: 0 for a bare argument object, 1 for the "args" member of a
// call envelope.
struct DuplicateTracker {
  int root_depth;
  std::vector<Frame> frames;
  std::map<std::string, std::string, std::less<>> duplicates;
  std::string envelope_duplicate;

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

  bool on_event(nlohmann::detail::parse_event_t event, Json& parsed) {
    using E = nlohmann::detail::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start: {
        if (frames.size() >= max_nesting) throw TooDeep{};
        Frame frame;
        frame.object = event == E::object_start;
        if (!frames.empty() && frames.back().object) frame.owner = frames.back().last_key;
        frames.push_back(std::move(frame));
        break;
      }
      case E::object_end:
      case E::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case E::key: {
        Frame& top = frames.back();
        std::string key = parsed.get<std::string>();
        std::size_t level = frames.size() - 1;
        if (!top.keys.insert(key).second) {
          if (is_args_root(level)) {
            duplicates.try_emplace(key, key);
          } else if (auto arg = args_key_of(level)) {
            duplicates.try_emplace(*arg, key);
          } else if (envelope_duplicate.empty()) {
            envelope_duplicate = key;
          }
        }
        top.last_key = std::move(key);
        break;
      }
      case E::value:
        break;
    }
    return true;
  }
};

std::expected<Json, std::string> parse_tracked(std::string_view text, DuplicateTracker& tracker) {
  try {
    return Json::parse(text, [&](int, nlohmann::detail::parse_event_t event, Json& parsed) {
      return tracker.on_event(event, parsed);
    });
  } catch (const Json::exception& error) {
    return std::unexpected(std::string("malformed message: ") + error.what());
  } catch (const TooDeep&) {
    return std::unexpected(fmt::format("malformed message: nesting deeper than {} levels", max_nesting));
  }
}

}  // namespace

std::expected<ParsedArgs, std::string> parse_args(std::string_view text) {
  DuplicateTracker tracker{.root_depth = 0, .frames = {}, .duplicates = {}, .envelope_duplicate = {}};
  auto value = parse_tracked(text, tracker);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return std::unexpected("malformed message: the arguments are not an object");
  return ParsedArgs{std::move(*value), std::move(tracker.duplicates)};
}

std::expected<ParsedCall, std::string> parse_call(std::string_view text) {
  DuplicateTracker tracker{.root_depth = 1, .frames = {}, .duplicates = {}, .envelope_duplicate = {}};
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
