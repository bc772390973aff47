/*
 * Checks how command-line words become file records, and how those records and a taskbar request
 * reach the page. A fixture builds one folder tree for the whole suite; a large table of argument
 * lists is parsed against it, and the records are flattened to short strings for comparison.
 * Smaller tests call the number, switch and path-joining helpers directly. The last two put state
 * into an Application, send JSON commands through the bridge dispatcher and check that a second
 * request finds nothing left.
 */
#include "app/startup_args.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "app/application.h"
#include "bridge/dispatcher.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

namespace bq::app {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

// A working folder with files, a folder, wildcard matches and list files.
class StartupTree : public ::testing::Test {
 protected:
  // Runs once for the suite, not once per test, so a case has to leave the tree as it found it.
  static void SetUpTestSuite() {
    root_ = bq::testing::make_temp_folder("bq-startup");
    bq::testing::isolate_user_folders(root_);
    std::string t = root_ + "/work";
    for (const char* folder : {"", "/dir", "/w", "/w/sub.txt", "/lists"}) fs::create_directory(t + folder);
    // The non-ASCII name is split into two literals because B and C are hex digits and would
    // otherwise be taken into the \x84 escape.
    for (const char* file :
         {"/a.txt", "/b.txt", "/notes.txt", "/with space.txt", "/dir/12", "/w/B.Txt", "/w/a.txt", "/w/c.log",
          "/w/\xc3\x84"
          "BC.md",
          "/lists/x.txt"}) {
      write_file(t + file, "text\n");
    }
    // A link to a file counts as a wildcard match and is reported under its own name, not its
    // target's.
    fs::create_symlink(t + "/a.txt", t + "/w/link.txt");
    // Covers blanks around a quoted absolute path, an empty line that gives no record, and a
    // wildcard with a CRLF ending that stays literal.
    write_file(t + "/lists/list1.lst", "  \"" + t + "/with space.txt\"  \n\n*.txt\r\n");
    // The second line shows that "/5" is no line suffix inside a list: it stays in the path, and
    // the record is marked missing.
    write_file(t + "/lists/rel.lst", "x.txt\r\nx.txt/5\n");
    write_file(t + "/lists/quotes.lst", "\"\"\n\"\n \"a b\" \n\"c");
    // The explicit lengths here and for zero.lst keep the NUL bytes, at which a plain C string
    // would end. These 12 bytes are the two-byte UTF-16 little-endian mark and five two-byte
    // characters.
    write_file(t + "/lists/utf16.lst", std::string("\xff\xfex\0.\0t\0x\0t\0", 12));
    write_file(t + "/lists/zero.lst", std::string("x.txt\0\n", 7));
    // One byte over the limit, which makes the parser drop the whole list instead of reading part
    // of it.
    write_file(t + "/lists/big.lst", std::string(startup_list_limit + 1, 'a'));
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  static std::string work() { return root_ + "/work"; }

  // "$/a.txt l12 c5 ro find=x hash=md5 missing", with the working folder as "$".
  static std::string describe(const StartupFile& f) {
    std::string path = f.path;
    // Swapping the random folder for "$" lets expected strings be constants. Paths outside it,
    // such as "/r", stay whole.
    if (path.starts_with(work())) path = "$" + path.substr(work().size());
    std::string out = path;
    // Tests whether a value is present, not whether it is nonzero, so a line of 0 would show as
    // "l0" and fail the cases that expect no line.
    if (f.line) out += " l" + std::to_string(*f.line);
    if (f.column) out += " c" + std::to_string(*f.column);
    if (f.read_only) out += " ro";
    if (f.find) out += " find=" + *f.find;
    if (f.hash) out += " hash=" + *f.hash;
    if (f.missing) out += " missing";
    return out;
  }

  static std::vector<std::string> run(std::vector<std::string> arguments) {
    // Puts a program name first, as in a real argv. The empty case expects no records, so this
    // entry must not be taken for a path.
    arguments.insert(arguments.begin(), "/usr/bin/brightquill");
    std::vector<std::string> out;
    for (const auto& record : parse_startup_arguments(arguments, work())) out.push_back(describe(record));
    return out;
  }

  // Static because gtest makes a new fixture object for each test, while the suite set-up runs
  // before there is one.
  static inline std::string root_;
};

using Lines = std::vector<std::string>;

// Runs each argument list through the parser and compares the complete record list, so order,
// extra records and stray fields count as well.
TEST_F(StartupTree, CommandLinesGiveTheirRecords) {
  struct Case {
    Lines arguments;
    Lines records;
  };
  const Case cases[] = {
      // Line and column options apply to the last path argument's records.
      {{"a.txt", "-l12", "-c5"}, {"$/a.txt l12 c5"}},
      {{"-l12", "a.txt"}, {"$/a.txt"}},
      {{"w/*.txt", "-l3"}, {"$/w/B.Txt l3", "$/w/a.txt l3", "$/w/link.txt l3"}},
      {{"a.txt", "b.txt", "-L3", "-C4"}, {"$/a.txt", "$/b.txt l3 c4"}},
      {{"a.txt", "-l0"}, {"$/a.txt"}},
      {{"a.txt", "-l"}, {"$/a.txt"}},
      {{"a.txt", "-lx"}, {"$/a.txt"}},
      {{"a.txt", "-l5x"}, {"$/a.txt"}},
      {{"a.txt", "-L"}, {"$/a.txt"}},
      {{"a.txt", "-l99999999999"}, {"$/a.txt l4294967295"}},
      {{"a.txt", "-c7"}, {"$/a.txt c7"}},
      // The find option counts only as the very last argument.
      {{"a.txt", "-falpha"}, {"$/a.txt find=alpha"}},
      {{"a.txt", "-falpha", "b.txt"}, {"$/a.txt", "$/b.txt"}},
      {{"-falpha"}, {}},
      {{"a.txt", "-Falpha"}, {"$/a.txt"}},
      {{"a.txt", "-f"}, {"$/a.txt"}},
      {{"a.txt", "-f-l3 /r"}, {"$/a.txt find=-l3 /r"}},
      // Read-only marks earlier files too.
      {{"a.txt", "/r", "b.txt"}, {"$/a.txt ro", "$/b.txt ro"}},
      {{"a.txt", "/R"}, {"$/a.txt ro"}},
      // Checksum switches hold for the arguments after them.
      {{"/SHA256", "a.txt", "/md5", "b.txt"}, {"$/a.txt hash=sha256", "$/b.txt hash=md5"}},
      {{"a.txt", "/md5"}, {"$/a.txt"}},
      {{"/crc", "a.txt", "/CRC32", "b.txt", "/Sha1", "notes.txt"},
       {"$/a.txt hash=crc32", "$/b.txt hash=crc32", "$/notes.txt hash=sha1"}},
      // "--" makes every later argument a path, switches and "--" included.
      {{"--", "-l5", "/r", "--", "w/*.txt", "a.txt"},
       {"$/-l5 missing", "/r missing", "$/-- missing", "$/w/*.txt missing", "$/a.txt"}},
      {{"/r", "--", "a.txt"}, {"$/a.txt ro"}},
      // Line and column suffixes.
      {{"notes.txt/12"}, {"$/notes.txt l12"}},
      {{"notes.txt/12/5"}, {"$/notes.txt l12 c5"}},
      {{"notes.txt/0"}, {"$/notes.txt/0 missing"}},
      {{"notes.txt/12x"}, {"$/notes.txt/12x missing"}},
      {{"notes.txt/0/5"}, {"$/notes.txt/0/5 missing"}},
      {{"notes.txt/"}, {"$/notes.txt/ missing"}},
      {{"notes.txt/99999999999"}, {"$/notes.txt l4294967295"}},
      {{"dir/12/5"}, {"$/dir/12 l5"}},
      {{"w/*.log/7"}, {"$/w/c.log l7"}},
      {{"/notes.txt/3"}, {"/notes.txt/3 missing"}},
      // Folders, wildcards and letter case.
      {{"dir"}, {"$/dir"}},
      {{"dir/"}, {"$/dir/"}},
      {{"w/*.zzz"}, {"$/w/*.zzz missing"}},
      {{"w/*.TXT"}, {"$/w/B.Txt", "$/w/a.txt", "$/w/link.txt"}},
      {{"w/?.txt"}, {"$/w/B.Txt", "$/w/a.txt"}},
      {{"w/\xc3\xa4"
        "bc.*"},
       {"$/w/\xc3\x84"
        "BC.md"}},
      {{"*/a.txt"}, {"$/*/a.txt missing"}},
      // List files: literal lines relative to the list's folder.
      {{"/f", "lists/list1.lst"}, {"$/with space.txt", "$/lists/*.txt missing"}},
      {{"/r", "/md5", "/F", "lists/rel.lst"}, {"$/lists/x.txt ro hash=md5", "$/lists/x.txt/5 ro hash=md5 missing"}},
      {{"/f", "lists/rel.lst", "-l9"}, {"$/lists/x.txt l9", "$/lists/x.txt/5 l9 missing"}},
      {{"a.txt", "/f", "lists/rel.lst", "-fneedle"},
       {"$/a.txt", "$/lists/x.txt", "$/lists/x.txt/5 find=needle missing"}},
      // Quotes go only in pairs around a whole line; "" is the list's own folder.
      {{"/f", "lists/quotes.lst"}, {"$/lists/", "$/lists/\" missing", "$/lists/a b missing", "$/lists/\"c missing"}},
      {{"/f", "lists/utf16.lst"}, {"$/lists/x.txt"}},
      {{"/f"}, {}},
      {{"/f", "lists/none.lst", "-l5"}, {}},
      {{"a.txt", "/f", "lists/none.lst", "-l5"}, {"$/a.txt"}},
      {{"/f", "lists/big.lst"}, {}},
      {{"/f", "lists"}, {}},
      {{"/f", "lists/zero.lst"}, {}},
      {{"/f", "/f", "a.txt"}, {"$/a.txt"}},
      // Odd input never fails.
      {{}, {}},
      {{""}, {"$/"}},
      {{"-"}, {}},
      {{"-zzz", "--help"}, {}},
      {{"\xff\xfe", "a.txt"}, {"$/a.txt"}},
      {{"a.txt", "\xff", "-fend"}, {"$/a.txt find=end"}},
      {{"/no-such-switch"}, {"/no-such-switch missing"}},
      {{"w/nomatch*"}, {"$/w/nomatch* missing"}},
      {{"w/sub.*"}, {"$/w/sub.* missing"}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.arguments) shown += " [" + a + "]";
    // EXPECT lets the remaining rows run after a mismatch; the bracketed arguments identify the
    // failing row and make empty or blank ones visible.
    EXPECT_EQ(run(c.arguments), c.records) << "arguments:" << shown;
  }
}

TEST(StartupGrammar, LineNumbersAndHashSwitches) {
  // Digits alone are accepted, and zero in any length means no number. 4294967295 is the largest
  // 32-bit value; 4294967296, one more, is clamped to it and not wrapped to 0. The last text is
  // U+0661, a digit outside ASCII, and is refused.
  const std::pair<std::string_view, std::optional<std::uint32_t>> lines[] = {
      {"", std::nullopt},   {"0", std::nullopt},         {"000", std::nullopt},       {"1", 1},
      {"007", 7},           {"4294967295", 4294967295u}, {"4294967296", 4294967295u}, {"12x", std::nullopt},
      {"+1", std::nullopt}, {" 1", std::nullopt},        {"\xd9\xa1", std::nullopt},
  };
  for (const auto& [text, expected] : lines) EXPECT_EQ(parse_line_number(text), expected) << text;

  // Letter case is ignored but the rest must match exactly: a leading slash is required, a
  // trailing blank spoils the match, and both /crc and /crc32 give "crc32".
  const std::pair<std::string_view, std::optional<std::string>> switches[] = {
      {"/md5", "md5"},        {"/MD5", "md5"},         {"/crc", "crc32"},         {"/Crc32", "crc32"},
      {"/sha1", "sha1"},      {"/SHA256", "sha256"},   {"/sha512", std::nullopt}, {"md5", std::nullopt},
      {"-md5", std::nullopt}, {"/md5 ", std::nullopt},
  };
  for (const auto& [text, expected] : switches) EXPECT_EQ(parse_hash_switch(text), expected) << text;
}

// One slash separates the parts whether or not the base ends in one, an absolute argument replaces
// the base, and an empty base adds nothing. A backslash is an ordinary name character here, so
// "\x" is still relative.
TEST(StartupGrammar, JoinsArgumentsToTheBaseFolder) {
  EXPECT_EQ(join_startup_path("/base", "a"), "/base/a");
  EXPECT_EQ(join_startup_path("/base/", "a"), "/base/a");
  EXPECT_EQ(join_startup_path("/base", "/abs"), "/abs");
  EXPECT_EQ(join_startup_path("", "a"), "a");
  EXPECT_EQ(join_startup_path("/base", "\\x"), "/base/\\x");
}

// The commands that hand the records and the taskbar request to the page.
bridge::Reply call(Application& app, std::string_view text) {
  auto parsed = bridge::parse_call(text);
  EXPECT_TRUE(parsed) << parsed.error();
  // The reply arrives through a callback, so the promise turns it into a return value. get()
  // blocks until the callback has run; a command that never answers would hang the test.
  std::promise<bridge::Reply> answered;
  EXPECT_TRUE(bridge::dispatch(app, "main", std::move(*parsed), [&](bridge::Reply r) { answered.set_value(r); }));
  return answered.get_future().get();
}

TEST(StartupCommands, StartupFilesAnswersTheListOnceInItsJsonForm) {
  Application app;
  // The two records differ in all fields, so the JSON check covers both the set and the null form
  // of the optional ones.
  StartupFile found{"/w/a.txt", 12, 5, true, "needle", "sha256", false};
  StartupFile missing{"/w/none", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, true};
  app.state.startup_files.files = {found, missing};
  auto first = call(app, R"({"command":"startup_files","args":{}})");
  ASSERT_TRUE(first) << first.error();
  // Compares the dumped text, which fixes the key order too. "missing" is written for the missing
  // record and left out for the found one.
  EXPECT_EQ(first->dump(),
            R"([{"path":"/w/a.txt","line":12,"column":5,"readOnly":true,"find":"needle","hash":"sha256"},)"
            R"({"path":"/w/none","line":null,"column":null,"readOnly":false,"find":null,"hash":null,"missing":true}])");
  // The first answer emptied the stored list, so a page that asks again does not open the files
  // twice.
  EXPECT_EQ(call(app, R"({"command":"startup_files","args":{}})")->dump(), "[]");
}

TEST(StartupCommands, TaskbarCopyRequestIsTakenOnce) {
  Application app;
  // Asking before the flag is set shows that false is the resting answer; after the store, one
  // call gets true and the next is back to false.
  EXPECT_EQ(*call(app, R"({"command":"take_taskbar_copy_request","args":{}})"), bridge::Json(false));
  app.state.pending_taskbar_copy.store(true);
  EXPECT_EQ(*call(app, R"({"command":"take_taskbar_copy_request","args":{}})"), bridge::Json(true));
  EXPECT_EQ(*call(app, R"({"command":"take_taskbar_copy_request","args":{}})"), bridge::Json(false));
}

}  // namespace
}  // namespace bq::app
