/*
 * Holds the command table, the shared contract and the page's TypeScript wrappers to one another,
 * so that a command changed in one place fails here until the others follow. The table is compared
 * with the contract in both directions; the wrappers are read as source text with regular
 * expressions and their keys checked against the contract. One test dispatches the commands that
 * take arguments with unusable values to see which key is read first. The last feeds sample
 * answers to the contract's result checker.
 */
#include "bridge/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/contract.h"
#include "bridge/dispatcher.h"
#include "bridge/permissions.h"

namespace bq::bridge {
namespace {

// A row may exist without a handler. Such a row must be invisible to find_command and list no
// keys; for the others the lookup must return the very row in the table, which the pointer
// comparison proves.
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
    // Compares the bare keys, so "x" and "x?" in one row would count as the same key given twice.
    for (std::string_view entry : command.args) keys.insert(ArgKeys::key(entry));
    EXPECT_EQ(keys.size(), command.args.size()) << command.name << " lists a key twice";
  }
  EXPECT_EQ(find_command("no_such_command"), nullptr);
  EXPECT_EQ(not_found_text("compare_binary"), "Command compare_binary not found");
}

// The page's generated wrappers, in every area client: call<T>("name", ["key", value], ...).
struct PageWrapper {
  std::vector<std::string> keys;
  bool record = false;  // sends one record's fields as its arguments
};

// Collects the wrappers by joining the client sources into one string and scanning it. The order
// in which the folder lists its files does not matter, as the result is a map by call name.
std::map<std::string, PageWrapper> page_wrappers() {
  std::string source;
  for (const auto& file : std::filesystem::directory_iterator(std::string(BQ_SOURCE_DIR) + "/../web/src/backend")) {
    const std::string name = file.path().filename().string();
    // Leaves out call.ts, the tests and anything that is not TypeScript, so calls written there
    // are not counted as wrappers.
    if (name == "call.ts" || name.ends_with(".test.ts") || !name.ends_with(".ts")) continue;
    std::ifstream in(file.path());
    std::stringstream text;
    text << in.rdbuf();
    source += text.str();
  }

  // Group 1 is the call's name, made of lower-case letters, underscores and dots, as in
  // "window.inner_size". The match ends just after its closing quote, and that offset is where the
  // key scan starts.
  const std::regex call_start(R"re(\bcall<[^(]*>\(\s*"([a-z_.]+)")re");
  const std::regex entry_key(R"re(\[\s*"([A-Za-z]+)"\s*,)re");
  std::vector<std::pair<std::string, std::size_t>> calls;  // name, end of the name
  for (auto it = std::sregex_iterator(source.begin(), source.end(), call_start); it != std::sregex_iterator(); ++it) {
    calls.emplace_back((*it)[1].str(), static_cast<std::size_t>(it->position() + it->length()));
  }
  std::map<std::string, PageWrapper> wrappers;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // A call's keys run up to its closing parenthesis; the next call starts after it.
    std::size_t from = calls[i].second;
    // Starts at 1 because the pattern has already passed the call's own opening parenthesis. A
    // nested f(x) raises the depth to 2 and brings it back to 1; the scan stops one past the
    // parenthesis that makes it 0.
    std::size_t depth = 1, to = from;
    while (to < source.size() && depth > 0) {
      if (source[to] == '(') ++depth;
      if (source[to] == ')') --depth;
      ++to;
    }
    std::string body = source.substr(from, to - from);
    PageWrapper wrapper;
    // A wrapper that spreads a record has no literal keys to find, so it is marked here and its
    // keys are not compared later.
    wrapper.record = body.find("...Object.entries(") != std::string::npos;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), entry_key); it != std::sregex_iterator(); ++it) {
      wrapper.keys.push_back((*it)[1].str());
    }
    EXPECT_TRUE(wrappers.emplace(calls[i].first, wrapper).second) << "two wrappers call " << calls[i].first;
  }
  return wrappers;
}

// A value no argument reader takes: every built command's first read key fails
// on it before the command does anything, so the error names that key.
TEST(CommandTable, HandlersReadTheFirstTableKeyFirst) {
  app::Application app;
  for (const Command& command : command_table()) {
    // Rows without a handler cannot be dispatched, and rows without keys have no first key to
    // report.
    if (command.handler == nullptr || command.args.size() == 0) continue;
    Json args = Json::object();
    // Fills all the keys with an array holding an empty array, so whichever key the handler reads
    // first is the one named in the error.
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

TEST(CommandTable, RowsAreTheContractsCommands) {
  for (const Command& command : command_table()) {
    const ContractCall* call = find_contract_call(command.name);
    ASSERT_NE(call, nullptr) << command.name << " is in the table but not in the contract";
    EXPECT_FALSE(call->service) << command.name;
    std::vector<std::string> row, declared;
    for (std::string_view entry : command.args) row.emplace_back(entry);
    for (const ContractArg& arg : call->args) declared.push_back(arg.key + (arg.optional ? "?" : ""));
    // Compares vectors, so the order of the keys and their optional marks must agree as well as
    // the names.
    EXPECT_EQ(row, declared) << command.name;
  }
  for (const ContractCall& call : contract_calls()) {
    if (!call.service) {
      // find_command also gives null for a row without a handler, so each contract command needs a
      // working handler and not just a row.
      EXPECT_NE(find_command(call.name), nullptr) << call.name << " has no row";
    }
    // Every service but the ones the script answers is granted.
    if (call.service && !call.script) {
      EXPECT_TRUE(admit("main", call.name)) << call.name;
    }
  }
}

// Every command and service the page calls goes through a generated wrapper
// that sends only its declared keys, each once, and every required one.
TEST(CommandTable, PageWrappersSendTheContractsKeys) {
  auto wrappers = page_wrappers();
  for (const ContractCall& call : contract_calls()) {
    // Services may go without a wrapper; commands may not.
    if (!call.service) {
      EXPECT_TRUE(wrappers.contains(call.name)) << call.name << " has no page wrapper";
    }
  }
  // Guards against a moved folder or a changed call style: with few or no matches, the loop below
  // would have little to check and could pass.
  ASSERT_GT(wrappers.size(), 70u) << "the wrappers were not found in web/src/backend";
  for (const auto& [name, wrapper] : wrappers) {
    const ContractCall* call = find_contract_call(name);
    ASSERT_NE(call, nullptr) << name << " is called by the page but is not in the contract";
    if (wrapper.record) continue;  // the record's fields are the declared keys
    std::set<std::string> sent;
    for (const std::string& key : wrapper.keys) {
      EXPECT_TRUE(sent.insert(key).second) << name << " sends " << key << " twice";
      // Contract keys carry no "?", as the optional mark is a separate field, so they compare
      // directly with what the page sends.
      bool declared =
          std::any_of(call->args.begin(), call->args.end(), [&](const ContractArg& a) { return a.key == key; });
      EXPECT_TRUE(declared) << name << " sends the undeclared key " << key;
    }
    for (const ContractArg& arg : call->args) {
      // An optional key may be left out; its absence is not reported.
      if (!arg.optional) {
        EXPECT_TRUE(sent.contains(arg.key)) << name << " leaves out its required key " << arg.key;
      }
    }
  }
}

// The checker the dispatching tests run every answer through.
TEST(CommandTable, ContractCatchesAnswersThatBreakTheirType) {
  const Json opened = Json::parse(R"({"path":"/a","size":1,"text":"x","encoding":"utf8","largeTextEncoding":null,
                                       "contentHash":null,"stamp":"s","readOnly":false})");
  EXPECT_EQ(result_mismatch("open_file", opened), std::nullopt);
  struct Case {
    std::string call;
    std::string result;
    std::string why;
  };
  // Each answer breaks one rule: a field missing, undeclared or of the wrong type, a text outside
  // its allowed set, or an unknown call. The reason gives the path to the fault, so a null size is
  // accepted in rows[0].right and the absent stamp beside it is what gets reported.
  const Case cases[] = {
      {"open_file",
       R"({"path":"/a","size":1,"text":"x","encoding":"utf8","largeTextEncoding":null,"stamp":"s","readOnly":false})",
       "result: missing field `contentHash`"},
      {"save_file", R"({"stamp":"s","size":1,"hash":"h"})", "result: undeclared field `hash`"},
      {"save_file", R"({"stamp":"s","size":"1"})", "result.size: \"1\" is not a number"},
      {"compare_folders",
       R"({"rows":[{"relative":"a","status":"same","left":null,"right":{"path":"p","size":null,"kind":"file"},"issue":null}],"truncated":false})",
       "result.rows[0].right: missing field `stamp`"},
      {"update_progress", R"({"stage":"paused","version":"1","received":0,"total":null,"error":null})",
       "result.stage: \"paused\" is none of [\"downloading\",\"verifying\",\"ready\",\"installing\",\"failed\"]"},
      {"file_modified_times", R"([1, null, "x"])", "result[2]: \"x\" is not a number"},
      {"window.inner_size", R"({"width":1})", "result: missing field `height`"},
      {"no_such_call", "null", "no_such_call is not in the contract"},
  };
  for (const Case& c : cases) EXPECT_EQ(result_mismatch(c.call, Json::parse(c.result)), c.why) << c.result;
  // Raw bytes are a valid answer for a page read.
  EXPECT_EQ(result_mismatch("read_page", Json::binary({1, 2})), std::nullopt);
  // Elements of one array may take different forms, here a saved file's stamp and size next to an
  // error.
  EXPECT_EQ(result_mismatch("save_files", Json::parse(R"([{"stamp":"s","size":1},{"error":"no"}])")), std::nullopt);
}

}  // namespace
}  // namespace bq::bridge
