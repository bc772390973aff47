#include "bridge/command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"

namespace bq::bridge {
namespace {

TEST(CommandTable, OneRowPerNameAndOnlyBuiltCommandsAreFound) {
  std::set<std::string_view> names;
  for (const Command& command : command_table()) {
    EXPECT_TRUE(names.insert(command.name).second) << "twice: " << command.name;
    if (command.handler == nullptr) {
      EXPECT_EQ(find_command(command.name), nullptr) << command.name;
      EXPECT_EQ(command.args.size(), 0u) << command.name << " lists keys but has no handler";
    } else {
      EXPECT_EQ(find_command(command.name), &command) << command.name;
    }
    std::set<std::string_view> keys;
    for (std::string_view entry : command.args) keys.insert(ArgKeys::key(entry));
    EXPECT_EQ(keys.size(), command.args.size()) << command.name << " lists a key twice";
  }
  EXPECT_EQ(find_command("no_such_command"), nullptr);
  EXPECT_EQ(not_found_text("compare_binary"), "Command compare_binary not found");
}

// The typed wrappers of the page: call<T>("name", ["key", value], ...).
std::map<std::string, std::vector<std::string>> page_wrappers() {
  std::ifstream in(std::string(BQ_SOURCE_DIR) + "/../web/src/documents/commands.ts");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();

  const std::regex call_start(R"re(\bcall<[^(]*>\(\s*"([a-z_]+)")re");
  const std::regex entry_key(R"re(\[\s*"([A-Za-z]+)"\s*,)re");
  std::vector<std::pair<std::string, std::size_t>> calls;  // name, end of the name
  for (auto it = std::sregex_iterator(source.begin(), source.end(), call_start); it != std::sregex_iterator(); ++it) {
    calls.emplace_back((*it)[1].str(), static_cast<std::size_t>(it->position() + it->length()));
  }
  std::map<std::string, std::vector<std::string>> wrappers;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // A call's keys run up to its closing parenthesis; the next call starts after it.
    std::size_t from = calls[i].second;
    std::size_t depth = 1, to = from;
    while (to < source.size() && depth > 0) {
      if (source[to] == '(') ++depth;
      if (source[to] == ')') --depth;
      ++to;
    }
    std::string body = source.substr(from, to - from);
    std::vector<std::string> keys;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), entry_key); it != std::sregex_iterator(); ++it) {
      keys.push_back((*it)[1].str());
    }
    EXPECT_TRUE(wrappers.emplace(calls[i].first, keys).second) << "two wrappers call " << calls[i].first;
  }
  return wrappers;
}

// A value no argument reader takes: every built command's first read key fails
// on it before the command does anything, so the error names that key.
TEST(CommandTable, HandlersReadTheFirstTableKeyFirst) {
  app::Application app;
  for (const Command& command : command_table()) {
    if (command.handler == nullptr || command.args.size() == 0) continue;
    Json args = Json::object();
    for (std::string_view entry : command.args) args[std::string(ArgKeys::key(entry))] = Json::parse("[[]]");
    std::promise<Reply> answered;
    ASSERT_TRUE(dispatch(app, "main", ParsedCall{std::string(command.name), {args, {}}},
                         [&](Reply reply) { answered.set_value(std::move(reply)); }));
    Reply reply = answered.get_future().get();
    ASSERT_FALSE(reply) << command.name;
    std::string first(ArgKeys::key(*command.args.begin()));
    EXPECT_TRUE(reply.error().starts_with("invalid args `" + first + "` for command `" + std::string(command.name)))
        << reply.error();
  }
}

TEST(CommandTable, PageWrappersNameTableCommandsWithTheirKeys) {
  auto wrappers = page_wrappers();
  ASSERT_GT(wrappers.size(), 30u) << "the wrappers were not found in commands.ts";
  for (const auto& [name, keys] : wrappers) {
    const Command* row = nullptr;
    for (const Command& command : command_table()) {
      if (command.name == name) row = &command;
    }
    ASSERT_NE(row, nullptr) << name << " is called by the page but is not in the table";
    if (row->handler == nullptr) continue;  // not built yet: its keys come with its handler
    // The wrapper sends the table's keys in the table's order, leaving out optional ones only.
    std::size_t sent = 0;
    for (std::string_view entry : row->args) {
      if (sent < keys.size() && keys[sent] == ArgKeys::key(entry)) {
        ++sent;
      } else {
        EXPECT_TRUE(ArgKeys::is_optional(entry)) << name << " leaves out its required key " << entry;
      }
    }
    EXPECT_EQ(sent, keys.size()) << name << " sends a key the table does not list in that place: "
                                 << (sent < keys.size() ? keys[sent] : "");
  }
}

}  // namespace
}  // namespace bq::bridge
