// Real calls through the dispatcher for the commands that need no server or
// window: each answer must carry exactly the fields the page's types declare
// (and dispatch_message checks every answer other tests see).
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>

#include "app/application.h"
#include "bridge/contract.h"
#include "bridge/dispatcher.h"
#include "bridge/json.h"
#include "bridge_args_documents.h"
#include "bridge_args_large.h"
#include "bridge_args_remote.h"
#include "bridge_args_shell.h"
#include "bridge_args_themes.h"
#include "bridge_args_tools.h"
#include "bridge_args_updates.h"
#include "bridge_args_workspace.h"
#include "bridge_writers.h"
#include "shell_service_args.h"
#include "support/temp_folder.h"
#include "updates/update_records.h"

namespace bq::bridge {
namespace {

// Fixture for command tests: each test gets its own folder with two small text files and its own
// application, and makes its calls through answer(). That helper checks the shape of a reply and
// not its values, so a test that cares about a value has to compare it itself.
class Contract : public ::testing::Test {
 protected:
  // The answer of a call that must succeed, checked against the contract.
  Json answer(std::string_view command, Json args) {
    // The call is dumped to text and parsed again, so it reaches the dispatcher through parse_call
    // as a message would, not as a ready-made Json value.
    auto parsed = parse_call(Json({{"command", command}, {"args", std::move(args)}}).dump());
    EXPECT_TRUE(parsed);
    // EXPECT_TRUE records a failure without stopping, so this return keeps the empty result from
    // being dereferenced below.
    if (!parsed) return Json();
    std::promise<Reply> answered;
    // The callback holds `answered` by reference, which works because this frame waits on the
    // future before it returns. The callback has to run exactly once: the wait ends only when a
    // value is set, and setting a second one throws.
    EXPECT_TRUE(dispatch(*app, "main", std::move(*parsed), [&](Reply r) { answered.set_value(std::move(r)); }));
    Reply reply = answered.get_future().get();
    EXPECT_TRUE(reply) << command << ": " << (reply ? "" : reply.error());
    if (!reply) return Json();
    // std::nullopt means the reply fits the contract. A mismatch fails the test but the reply is
    // still returned, so the remaining calls of the test run too.
    EXPECT_EQ(result_mismatch(command, *reply), std::nullopt) << command;
    return *reply;
  }

  void SetUp() override {
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete on disk before a command reads them.
    std::ofstream(dir / "a.txt") << "alpha beta\ngamma alpha\n";
    std::ofstream(dir / "b.txt") << "beta\n";
  }
  // Declared before `app` on purpose: members are destroyed in reverse order, so the application
  // ends while the folder object still exists.
  testing::TempFolder dir;
  // Its own application, so its worker threads end with the test.
  std::unique_ptr<app::Application> app = std::make_unique<app::Application>();
};

TEST_F(Contract, DocumentCommandsAnswerTheirDeclaredFields) {
  const std::string a = dir / "a.txt";
  Json opened = answer("open_file", {{"path", a}});
  const std::string stamp = opened.value("stamp", "");
  // Writes back the same text that SetUp put in the file, so only the stamp handling matters here:
  // the stamp from opening is handed in and a new one comes back for the calls below.
  Json saved = answer("save_file", {{"path", a}, {"text", "alpha beta\ngamma alpha\n"}, {"expected", stamp}});
  const std::string now = saved.value("stamp", "");
  // One batch with two different entries: a new file with no expected stamp, and an existing file
  // whose stamp cannot match. The call as a whole must still succeed, and a.txt must stay as
  // saved, because `now` is used as its stamp afterwards.
  answer("save_files", {{"files", Json::array({{{"path", dir / "c.txt"}, {"text", "c"}, {"expected", nullptr}},
                                               {{"path", a}, {"text", "x"}, {"expected", "stale"}}})}});
  answer("resolve_save_destination", {{"path", a}});
  answer("file_read_only", {{"path", a}});
  // The answer is a bare string, the stamp after the change, which the hash call below passes on
  // as its expected one.
  const std::string cleared = answer("clear_read_only", {{"path", a}, {"expected", now}}).get<std::string>();
  answer("file_content_hash", {{"path", a}, {"expected", cleared}});
  // missing.txt is never created, so the answer has to have a valid form for a path that does not
  // exist.
  answer("file_modified_times", {{"paths", {a, dir / "missing.txt"}}});
  answer("file_tab_details", {{"path", a}});
  answer("list_dir", {{"path", dir.path()}});
  answer("path_is_folder", {{"path", dir.path()}});
  answer("file_stamp", {{"path", a}});
  // `known` is the text already read up to `offset`: "alpha " is six bytes in UTF-8, hence offset
  // 6.
  answer("read_file_tail", {{"path", a}, {"expected", now}, {"offset", 6}, {"known", "alpha "}, {"encoding", "utf8"}});
  answer("compute_hashes", {{"source", {{"kind", "file"}, {"path", a}}}});
  // The text form of the source, with an algorithm named; the file form above leaves the algorithm
  // out. "é" takes two bytes in UTF-8, so the encoding affects what is hashed.
  answer("compute_hashes", {{"source", {{"kind", "text"}, {"text", "é"}, {"encoding", "utf8"}, {"includeBom", false}}},
                            {"algorithm", "crc32"}});
  answer("git_head_text", {{"path", a}, {"encoding", "utf8"}});
  // Windows-1252 has "é" but not U+4E00, so these two calls cover a character that can be encoded
  // and one that cannot. Both must come back as successful replies.
  answer("encoded_character", {{"prefix", "a"}, {"character", "é"}, {"encoding", "windows1252"}});
  answer("encoded_character", {{"prefix", "a"}, {"character", "\u4e00"}, {"encoding", "windows1252"}});
  // In Windows-1252 the bytes 65 and 233 are "A" and "é".
  answer("preview_code_page", {{"bytes", {65, 233}}, {"encoding", "windows1252"}});
  Json renamed = answer(
      "rename_file",
      {{"path", dir / "b.txt"}, {"name", "d.txt"}, {"expected", answer("file_stamp", {{"path", dir / "b.txt"}})}});
  // The contract check would accept any string as the path, so the new location is compared here.
  EXPECT_EQ(renamed.value("path", ""), dir / "d.txt");
}

TEST_F(Contract, LargeFileAndHexCommandsAnswerTheirDeclaredFields) {
  const std::string a = dir / "a.txt";
  // Asks for the stamp anew at each use, since several calls below rewrite a.txt and a stamp kept
  // from before would be out of date.
  auto stamp = [&] { return answer("file_stamp", {{"path", a}}).get<std::string>(); };
  answer("read_page", {{"path", a}, {"offset", 0}, {"length", 4}});
  answer("read_text_page", {{"path", a}, {"offset", 0}, {"expected", stamp()}, {"encoding", "utf8"}});
  answer("large_text_line_at", {{"path", a}, {"expected", stamp()}, {"encoding", "utf8"}, {"offset", 12}});
  answer("large_text_line_start", {{"path", a}, {"expected", stamp()}, {"encoding", "utf8"}, {"line", 1}});
  answer(
      "save_text_page",
      {{"path", a}, {"offset", 0}, {"expected", stamp()}, {"encoding", "utf8"}, {"text", "alpha beta\ngamma alpha\n"}});
  // Byte 97 is "a" and 65 is "A", so the file now starts with "Alpha". `previous` has to match
  // what is at the offset, which holds because the page save above wrote the original text back.
  answer("patch_bytes", {{"path", a}, {"offset", 0}, {"bytes", {65}}, {"expected", stamp()}, {"previous", {97}}});
  // Depends on the patch before it: the byte to remove is the "A" just written. Putting two "a"
  // bytes in its place makes the file start with "aalpha" and grow by one byte.
  answer("splice_bytes", {{"path", a}, {"offset", 0}, {"remove", {65}}, {"insert", {97, 97}}, {"expected", stamp()}});
  // The request holds one stamp for both calls below, so the first, made without a confirmed
  // count, must leave the file unchanged. The second adds the count that the first reported.
  Json request = {{"encoding", "utf8"},     {"acrossLines", false}, {"query", "alpha"},
                  {"replacement", "delta"}, {"expected", stamp()},  {"regularExpression", false}};
  Json preview = answer("replace_large_text", {{"path", a}, {"request", request}});
  request["confirmedCount"] = preview.value("count", 0);
  answer("replace_large_text", {{"path", a}, {"request", request}});
  // "gam+a" matches "gamma" on the second line, searched once line by line and once across lines.
  for (bool across : {false, true}) {
    answer("find_large_text_regex", {{"path", a},
                                     {"query",
                                      {{"encoding", "utf8"},
                                       {"acrossLines", across},
                                       {"query", "gam+a"},
                                       {"expected", stamp()},
                                       {"cursor", 0},
                                       {"backwards", false},
                                       {"inclusive", true},
                                       {"caseSensitive", true}}}});
  }
  answer("discard_multiline_snapshot", {{"paths", {a}}});
  // Bytes 103 and 97 are "ga", the start of "gamma". The same search with bytes 1 and 2, which the
  // text does not contain, covers the answer for no match.
  answer("find_bytes", {{"path", a},
                        {"expected", stamp()},
                        {"pattern", {103, 97}},
                        {"cursor", 0},
                        {"backwards", false},
                        {"inclusive", true}});
  answer("find_bytes", {{"path", a},
                        {"expected", stamp()},
                        {"pattern", {1, 2}},
                        {"cursor", 0},
                        {"backwards", false},
                        {"inclusive", true}});
  answer(
      "find_ascii_regex",
      {{"path", a}, {"expected", stamp()}, {"query", "g.m"}, {"cursor", 0}, {"backwards", false}, {"inclusive", true}});
  // Byte 98 is "b" and 66 is "B". This call carries no confirmed count; the next one describes the
  // same search as a regular expression, so the count reported here also holds for it.
  Json hex = answer("replace_hex_matches", {{"path", a},
                                            {"expected", stamp()},
                                            {"query", {{"kind", "bytes"}, {"pattern", {98}}}},
                                            {"start", 0},
                                            {"replacement", {66}}});
  answer("replace_hex_matches", {{"path", a},
                                 {"expected", stamp()},
                                 {"query", {{"kind", "asciiRegex"}, {"query", "b"}}},
                                 {"start", 0},
                                 {"replacement", {66}},
                                 {"confirmedCount", hex.value("count", 0)}});
  answer("compare_binary", {{"left", a}, {"right", dir / "b.txt"}});
}

TEST_F(Contract, WorkspaceCommandsAnswerTheirDeclaredFields) {
  const std::string root = dir.path();
  // Runs the same query in each result mode, with a request id of its own each time, such as
  // "r-matches".
  for (const char* mode : {"matches", "filesWithMatch", "filesWithoutMatch", "linesWithoutMatch"}) {
    answer("search_workspace", {{"root", root},
                                {"query", "alpha"},
                                {"regex", false},
                                {"caseSensitive", false},
                                {"scope", {{"resultMode", mode}, {"requestId", std::string("r-") + mode}}}});
  }
  answer("workspace_files", {{"root", root}});
  answer("project_symbol_candidates", {{"root", root}});
  answer("preview_workspace_replacement", {{"root", root},
                                           {"query", "alpha"},
                                           {"replacement", "delta"},
                                           {"regex", false},
                                           {"caseSensitive", true},
                                           {"scope", Json::object()}});
  // Takes its text directly from the arguments, so it needs no file in the folder.
  answer("stage_replacement", {{"text", "alpha alpha"},
                               {"query", "alpha"},
                               {"replacement", "beta"},
                               {"regex", false},
                               {"caseSensitive", true},
                               {"wholeWord", true},
                               {"acrossLines", false}});
}

TEST_F(Contract, ThemeWindowAndUpdateCommandsAnswerTheirDeclaredFields) {
  // Saved before the other theme calls, so that they run after a theme has been written.
  answer("save_theme", {{"name", "Mine"}, {"text", "{}"}});
  answer("read_themes", Json::object());
  answer("themes_folder", Json::object());
  answer("themes_stamp", Json::object());
  answer("take_window_tabs", Json::object());
  answer("editor_window_at", {{"x", 1}, {"y", 2}});
  answer("set_window_backdrop", {{"dark", true}});
  answer("startup_files", Json::object());
  answer("take_taskbar_copy_request", Json::object());
  answer("build_target", Json::object());
  answer("association_extensions", Json::object());
  answer("update_progress", Json::object());
  answer("whats_new", Json::object());
}

// The argument records of every command and service, read without running it.
template <class A>
std::optional<std::string> read_error(const Args& args) {
  // The record that was read is dropped, as only the outcome matters: nullopt for success,
  // otherwise the error text. Each instantiation has the same signature, so it fits the function
  // pointer in ArgReader.
  auto read = A::read(args);
  if (read) return std::nullopt;
  return read.error();
}

struct ArgReader {
  std::string_view command;
  std::optional<std::string> (*read)(const Args& args);
};

// The rows come from an included file; the test below compares their number with the contract, so
// a command added without a row is noticed.
constexpr ArgReader arg_readers[] = {
#include "bridge_arg_reader_rows.inc"
};

// A value the declared type allows: its first literal, member or variant,
// with every optional field given.
Json sample(const Json& type) {
  // Follows a named type to its definition. The recursion has no depth limit, so a type must not
  // lead back to itself through the parts chosen here.
  if (type.contains("ref")) return sample(contract_type(type["ref"].get<std::string>()));
  if (type.contains("lit")) return type["lit"][0];
  if (type.contains("array")) return Json::array({sample(type["array"])});
  if (type.contains("map")) return Json{{"a.txt", sample(type["map"])}};
  if (type.contains("record")) {
    Json out = Json::object();
    // A field is an array with its name at index 0 and its type at index 2. The entry between them
    // is not consulted, which is why optional fields are filled in too.
    for (const Json& field : type["record"]) out[field[0].get<std::string>()] = sample(field[2]);
    return out;
  }
  if (type.contains("union")) {
    // Skips null so that a nullable type gives a real value: a union of null and string yields
    // "a". Null is returned only when the union has nothing else.
    for (const Json& member : type["union"]) {
      if (member != Json{{"p", "null"}}) return sample(member);
    }
    return nullptr;
  }
  // A type with no known form ends up here with an empty name and, like the null primitive, yields
  // null.
  const std::string primitive = type.value("p", "");
  if (primitive == "string") return "a";
  if (primitive == "number") return 1;
  if (primitive == "boolean") return true;
  if (primitive == "unknown") return Json{{"any", 1}};
  return nullptr;
}

// Each command's and service's reader takes every value its declared argument types allow,
// leaves out an optional argument that is absent or null, refuses a required
// one that is, and names the key of a value of the wrong kind.
TEST(ContractArguments, EveryCommandReadsWhatItsDeclaredTypesAllow) {
  std::size_t reading = 0;  // every command, and every service the shell answers that reads arguments
  // Adds one for each command, even one without arguments, but for a service only if it is not a
  // script one and takes arguments.
  for (const ContractCall& call : contract_calls()) reading += !call.service || (!call.script && !call.args.empty());
  EXPECT_EQ(std::size(arg_readers), reading);
  for (const ArgReader& reader : arg_readers) {
    const std::string name(reader.command);
    const ContractCall* call = find_contract_call(name);
    // ASSERT rather than EXPECT, because `call` is dereferenced from here on.
    ASSERT_NE(call, nullptr) << name;
    // Through the message parser, as the page's values arrive.
    auto read = [&](const Json& object) -> std::optional<std::string> {
      // The "unparsed: " text differs from the prefix checked below, so a parse failure cannot
      // pass for a proper refusal.
      auto parsed = parse_args(object.dump());
      if (!parsed) return "unparsed: " + parsed.error();
      return reader.read(Args(name, std::move(*parsed)));
    };
    // The baseline with every argument present. Each variation below copies it and changes a
    // single key, so a refusal can be put down to that key.
    Json full = Json::object();
    for (const ContractArg& arg : call->args) full[arg.key] = sample(arg.type);
    EXPECT_EQ(read(full), std::nullopt) << name << " " << full.dump();
    for (const ContractArg& arg : call->args) {
      const std::string prefix = "invalid args `" + arg.key + "` for command `" + name + "`: ";
      Json without = full;
      without.erase(arg.key);
      Json nulled = full;
      nulled[arg.key] = nullptr;
      if (arg.optional) {
        EXPECT_EQ(read(without), std::nullopt) << name << " without " << arg.key;
        EXPECT_EQ(read(nulled), std::nullopt) << name << " with a null " << arg.key;
      } else {
        // Absent and null must give the same message. For command c and key k it reads: invalid
        // args `k` for command `c`: command c missing required key k.
        const std::string missing = prefix + "command " + name + " missing required key " + arg.key;
        EXPECT_EQ(read(without), missing);
        EXPECT_EQ(read(nulled), missing);
      }
      if (arg.type == Json{{"p", "unknown"}}) continue;  // any value is one
      Json wrong = full;
      // An array holding an empty array is wrong for strings, numbers, booleans and records, and
      // also for a list of any of these, whose element would be an array. An argument type that
      // accepts nested arrays would fail this check.
      wrong[arg.key] = Json::parse("[[]]");
      auto refused = read(wrong);
      // Stops the test if the value was accepted, since the next line dereferences the error.
      ASSERT_TRUE(refused.has_value()) << name << " read [[]] as " << arg.key;
      EXPECT_TRUE(refused->starts_with(prefix)) << *refused;
    }
  }
}

// Pairs a contract type name with a function that takes nothing, so each row has to build the
// record it writes.
struct RecordWrite {
  std::string_view type;
  Json (*write)();
};

const RecordWrite record_writes[] = {
#include "bridge_writer_rows.inc"
};

// Every native record writer, generated or written by hand, writes the
// fields its declared type names, each of its type (the absent or null
// ones of a default value included).
TEST(ContractResults, EveryRecordWriterWritesItsDeclaredFields) {
  // A lower bound, not an exact count: new rows pass without an edit here, while a table that
  // loses rows and drops below 37 fails.
  EXPECT_GE(std::size(record_writes), 37u);
  for (const RecordWrite& record : record_writes) {
    EXPECT_EQ(record_mismatch(record.type, record.write()), std::nullopt) << record.type;
  }
  // Shows that the check can fail: `size` and `created` are there, `modified` is not, and the
  // message must name it.
  EXPECT_EQ(record_mismatch("TabDetails", Json{{"size", 1}, {"created", 2}}), "TabDetails: missing field `modified`");
  // A running search's records, as its event carries them (the files only for a search listing files).
  const std::vector<workspace::SearchMatch> matches = {
      {"/w/a.txt", "a.txt", 2, 3, "alpha", documents::Encoding::Utf16Le}};
  const std::vector<workspace::SearchFile> files = {{"/w/a.txt", "a.txt", std::nullopt}};
  Json progress = write_record(SearchResults{"r-1", matches, files});
  EXPECT_EQ(record_mismatch("SearchResults", progress), std::nullopt) << progress.dump();
  // Compares the exact text, which also fixes the key order and the encoding's spelling: Utf16Le
  // becomes "utf16-le". The file entry's third value is nullopt, and its key is left out rather
  // than written as null.
  EXPECT_EQ(
      progress.dump(),
      R"({"requestId":"r-1","matches":[{"path":"/w/a.txt","relative":"a.txt","line":2,"column":3,"preview":"alpha",)"
      R"("encoding":"utf16-le"}],"files":[{"path":"/w/a.txt","relative":"a.txt"}]})");
  // Without a file list the key is missing altogether, unlike an empty list, which would still be
  // present.
  EXPECT_FALSE(write_record(SearchResults{"r-2", matches, std::nullopt}).contains("files"));
  // An unknown type name must be reported, otherwise a misspelled name in the tables would pass
  // unnoticed.
  EXPECT_EQ(record_mismatch("NoSuchRecord", Json::object()), "NoSuchRecord is not in the contract");
}

// The update records are written by the updates module, below the bridge, by
// hand: each writer, empty and filled, writes its declared fields.
TEST(ContractResults, TheUpdateRecordsWrittenBelowTheBridgeWriteTheirDeclaredFields) {
  const updates::ReleaseNote note{"2.1.0", "2026-01-02", {"Faster search", "Fixes"}};
  // Uses the note twice, so the written list has more than one element.
  const updates::UpdateInfo info{"2.0.0", "2.1.0", {note, note}};
  const updates::UpdateProgress failed{"failed", "2.1.0", 10, 20, "The download failed."};
  // Each case pairs a contract type name with Json already written. The `{}` arguments stand for
  // default records, so empty strings and lists are checked beside the filled ones.
  const struct {
    std::string_view type;
    Json written;
  } cases[] = {
      {"ReleaseNote", updates::release_note_json({})},
      {"ReleaseNote", updates::release_note_json(note)},
      {"UpdateInfo", updates::update_info_json({})},
      {"UpdateInfo", updates::update_info_json(info)},
      {"StoredCheck", updates::whats_new_json({info, "dark"})},
      {"UpdateProgress", updates::update_progress_json(updates::progress_record("downloading", "2.1.0", 0, {}))},
      {"UpdateProgress", updates::update_progress_json(failed)},
  };
  for (const auto& [type, written] : cases) {
    EXPECT_EQ(record_mismatch(type, written), std::nullopt) << written.dump();
  }
}

}  // namespace
}  // namespace bq::bridge
