// External tools and command lines with real children: the checks, argument
// vectors, capture limits, both streams, the drain at exit, cancellation of a
// process group, detached starts and the output decoders.
#include "tools/external_tools.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "support/file_contents.h"
#include "support/temp_folder.h"

namespace bq::workspace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::write_file;

// Prints each argument in brackets on a line of its own.
constexpr std::string_view echo_arguments = "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n";

// Calls run_captured directly, with no check_tool_command before it. The guard is registered
// without an id, so cancel_search has no name to reach this run by. A failed start is recorded as
// a test failure and answered with an empty ToolRun, so callers compare fields without testing for
// an error first.
ToolRun shell_run(const std::string& script, ToolOutputEncoding encoding = ToolOutputEncoding::Utf8,
                  const std::string& folder = "/") {
  auto guard = register_search(std::nullopt);
  auto run = run_captured(PreparedProcess{"/bin/sh", {"-c", script}, folder}, encoding, *guard);
  EXPECT_TRUE(run) << run.error();
  return run ? *run : ToolRun{};
}

// Signal 0 sends nothing and only asks whether the group still has a member; ESRCH means it has
// none. Polling is needed because a killed process counts as a member until it is reaped, a little
// after the kill.
bool group_gone_within(int group, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(CheckToolCommand, RefusalsAndLimits) {
  testing::TempFolder dir;
  const std::string tool = dir.path() + "/tool";
  write_file(tool, echo_arguments, 0700);
  write_file(dir.path() + "/plain", "text", 0600);
  fs::create_directory(dir.path() + "/folder");
  fs::create_symlink(tool, dir.path() + "/link");
  fs::create_symlink(dir.path() + "/missing", dir.path() + "/dangling");

  const std::string program = "Choose an existing program with a full path.";
  const std::string limit = "The tool arguments exceed the command-line limit.";
  const std::string folder = "Choose an existing working folder with a full path.";
  // 29,998 units plus one character above U+FFFF (two units) is exactly the limit.
  const std::string at_limit = std::string(29'998, 'a') + "\xF0\x9F\x98\x80";
  // A missing `directory` means the tool's own folder, here dir.path(). Two limits share one
  // sentence: 256 arguments pass and 257 are refused although they total only 257 units, and
  // at_limit passes with its 30,000 units while one more "b" makes 30,001.
  struct Case {
    std::string executable;
    std::vector<std::string> arguments;
    std::optional<std::string> directory;
    std::string error;  // empty: accepted
  } cases[] = {
      {"tool", {}, std::nullopt, program},
      {dir.path() + "/plain", {}, std::nullopt, program},
      {dir.path() + "/folder", {}, std::nullopt, program},
      {dir.path() + "/dangling", {}, std::nullopt, program},
      {dir.path() + "/link", {}, std::nullopt, ""},
      {tool, std::vector<std::string>(256, "x"), std::nullopt, ""},
      {tool, std::vector<std::string>(257, "x"), std::nullopt, limit},
      {tool, {at_limit}, std::nullopt, ""},
      {tool, {at_limit, "b"}, std::nullopt, limit},
      {tool, {}, std::string("folder"), folder},
      {tool, {}, dir.path() + "/nowhere", folder},
      {tool, {}, dir.path() + "/plain", folder},
  };
  for (const Case& c : cases) {
    auto prepared = check_tool_command(c.executable, c.arguments, c.directory);
    if (c.error.empty()) {
      ASSERT_TRUE(prepared) << c.executable << ": " << prepared.error();
      EXPECT_EQ(prepared->folder, c.directory.value_or(dir.path()));
    } else {
      ASSERT_FALSE(prepared) << c.executable;
      EXPECT_EQ(prepared.error(), c.error) << c.executable;
    }
  }
  // Two units for "ab", two for the character above U+FFFF and one for the accented letter:
  // nothing is added between arguments.
  EXPECT_EQ(utf16_units_total({"ab", "\xF0\x9F\x98\x80", "\xC3\xA9"}), 5u);
}

TEST(RunCaptured, ArgumentsArriveIntactInTheWorkingFolder) {
  testing::TempFolder dir;
  const std::string tool = dir.path() + "/tool";
  write_file(tool, std::string(echo_arguments) + "pwd\n", 0700);
  fs::create_directory(dir.path() + "/work");
  ToolCommand command{tool,
                      {"a b", "", "\"quoted\"", "it's", "$HOME;`x`|y", "tab\there"},
                      dir.path() + "/work",
                      ToolOutputEncoding::Utf8};
  auto run = run_external_tool(command, "tool-args-1");
  ASSERT_TRUE(run) << run.error();
  // The empty argument still prints its own [] line, and $HOME, the backquotes, the semicolon and
  // the pipe arrive as plain characters, which they would not if a shell parsed them.
  EXPECT_EQ(run->stdout_text, "[a b]\n[]\n[\"quoted\"]\n[it's]\n[$HOME;`x`|y]\n[tab\there]\n" + dir.path() + "/work\n");
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_FALSE(run->canceled);

  // Without a folder the tool runs in its own folder.
  command.directory.reset();
  command.arguments.clear();
  auto in_own_folder = run_external_tool(command, "tool-args-2");
  ASSERT_TRUE(in_own_folder);
  EXPECT_EQ(in_own_folder->stdout_text, dir.path() + "\n");
}

TEST(RunCaptured, ExitCodesAndStreams) {
  ToolRun quick = shell_run("printf out; printf err >&2; exit 3");
  EXPECT_EQ(quick.stdout_text, "out");
  EXPECT_EQ(quick.stderr_text, "err");
  EXPECT_EQ(quick.exit_code, 3);
  ToolRun silent = shell_run("true");
  EXPECT_EQ(silent.stdout_text, "");
  EXPECT_EQ(silent.stderr_text, "");
  EXPECT_EQ(silent.exit_code, 0);
  // Killed by someone else: 128 plus the signal.
  EXPECT_EQ(shell_run("kill -9 $$").exit_code, 137);
}

TEST(RunCaptured, KeepsOneMebibyteOfALargerStream) {
  // Writes twice the limit. The exit code 0 matters as much as the size: if reading stopped at the
  // limit, head would block on the full pipe or die by SIGPIPE once it closed.
  ToolRun run = shell_run("head -c 2097152 /dev/zero");
  EXPECT_EQ(run.stdout_text.size(), tool_capture_limit);
  EXPECT_TRUE(run.truncated);
  EXPECT_EQ(run.exit_code, 0);
}

TEST(RunCaptured, BothStreamsAtOnceNeverDeadlock) {
  // One head fills stdout while the other fills stderr, each with far more than a pipe holds, so
  // emptying one stream to its end before the other could block both sides for good. `wait` keeps
  // the shell alive for the background head, because a run ends at the shell's own exit.
  auto done = std::async(std::launch::async,
                         [] { return shell_run("head -c 4194304 /dev/zero & head -c 4194304 /dev/zero >&2; wait"); });
  ASSERT_EQ(done.wait_for(60s), std::future_status::ready);
  ToolRun run = done.get();
  EXPECT_EQ(run.stdout_text.size(), tool_capture_limit);
  EXPECT_EQ(run.stderr_text.size(), tool_capture_limit);
  EXPECT_TRUE(run.truncated);
  EXPECT_EQ(run.exit_code, 0);
}

TEST(RunCaptured, OutputWrittenRightBeforeTheExitIsKept) {
  testing::TempFolder dir;
  write_file(dir.path() + "/data", std::string(900 * 1024, 'd'), 0700);
  for (int round = 0; round < 5; ++round) {
    // bs equals the file size, 900 * 1024 = 921,600, so dd hands over everything in one block and
    // exits right after. The last part may still sit in the pipe at that moment and must be
    // drained. Five rounds give that race several chances to show.
    ToolRun run = shell_run("dd if=data bs=921600 count=1 status=none", ToolOutputEncoding::Utf8, dir.path());
    EXPECT_EQ(run.stdout_text.size(), 900u * 1024u) << "round " << round;
    EXPECT_FALSE(run.truncated);
  }
}

TEST(RunCaptured, AToolThatLeavesAChildHoldingThePipeEndsAtItsOwnExit) {
  auto start = std::chrono::steady_clock::now();
  // The shell prints its pid, starts a sleep that inherits stdout, and exits. The pipe stays open
  // for 30 seconds, so waiting for its end would break the 10-second bound below.
  ToolRun run = shell_run("echo $$; sleep 30 & echo left");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_FALSE(run.stdout_text.empty());
  // stoi stops at the line break after the pid. The shell leads its own process group, so the same
  // number serves as the group id.
  int group = std::stoi(run.stdout_text);
  EXPECT_NE(run.stdout_text.find("left\n"), std::string::npos);
  // A normal finish leaves what the tool started running.
  EXPECT_EQ(::kill(-group, 0), 0);
  ::kill(-group, SIGKILL);
}

TEST(RunCaptured, CancelEndsTheWholeGroupWithTheOutputSoFar) {
  auto running = std::async(std::launch::async, [] {
    ToolCommand command{
        "/bin/sh", {"-c", "echo $$; echo started >&2; sleep 100 & sleep 100 & wait"}, "/", ToolOutputEncoding::Utf8};
    return run_external_tool(command, "tool-cancel-1");
  });
  // Gives the request time to register and the shell time to print both lines; a cancel that came
  // too early would start nothing, as the next test shows.
  std::this_thread::sleep_for(300ms);
  cancel_search("tool-cancel-1");
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  auto run = running.get();
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->canceled);
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->stderr_text, "started\n");
  int group = std::stoi(run->stdout_text);
  EXPECT_TRUE(group_gone_within(group, 5000ms));
}

TEST(RunCaptured, CancelBeforeTheRequestRegistersStartsNothing) {
  testing::TempFolder dir;
  // No request has this id yet, so the cancel has to be remembered until the one that carries it
  // arrives.
  cancel_search("tool-early-1");
  ToolCommand command{"/bin/sh", {"-c", "touch started"}, dir.path(), ToolOutputEncoding::Utf8};
  auto run = run_external_tool(command, "tool-early-1");
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "Search canceled.");
  EXPECT_FALSE(fs::exists(dir.path() + "/started"));
}

TEST(RunCaptured, StartFailureIsTheSystemText) {
  testing::TempFolder dir;
  // The mode lets the file pass as a program, but its four bytes are no format the system can run,
  // so the failure comes from exec itself.
  write_file(dir.path() + "/garbage", std::string("\x01\x02\x03\x04", 4), 0700);
  ToolCommand command{dir.path() + "/garbage", {}, std::nullopt, ToolOutputEncoding::Utf8};
  auto run = run_external_tool(command, "tool-fail-1");
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "Exec format error (os error 8)");
  command.executable = "/bin/sh";
  // The length 3 keeps the NUL inside the string. Exec takes NUL-terminated arguments and would
  // pass on only "a", so the run is refused with EINVAL instead.
  command.arguments = {std::string("a\0b", 3)};
  auto nul = run_external_tool(command, "tool-fail-2");
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "Invalid argument (os error 22)");
}

TEST(DosCommand, RefusalsQuotesAndTheCurrentFolder) {
  const std::string refusal = "Enter one command within the command-line limit.";
  for (std::string line : {std::string("   "), std::string(""), std::string("echo a\necho b"), std::string("a\rb"),
                           std::string("a\0b", 3), std::string(30'001, 'e')}) {
    auto run = run_dos_command(DosCommand{std::nullopt, ToolOutputEncoding::Utf8, line}, "dos-refused");
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), refusal);
  }
  // printf repeats its format for each argument, so "a  b", with both spaces, and c each end in a
  // bar. With no folder given, pwd prints the test's own current folder.
  auto quoted = run_dos_command(DosCommand{std::nullopt, ToolOutputEncoding::Utf8, "printf '%s|' \"a  b\" 'c'; pwd"},
                                "dos-quotes");
  ASSERT_TRUE(quoted) << quoted.error();
  EXPECT_EQ(quoted->stdout_text, "a  b|c|" + fs::current_path().string() + "\n");
  auto missing =
      run_dos_command(DosCommand{std::string("/nowhere/at/all"), ToolOutputEncoding::Utf8, "true"}, "dos-folder");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Choose an existing working folder with a full path.");
}

TEST(LaunchProgram, ReturnsWhileTheProgramRuns) {
  testing::TempFolder dir;
  // The script writes its pid under a temporary name and renames it, so once `pid` exists its
  // content is complete. The sleep keeps the program alive for the checks after the launch.
  auto launched = launch_windows_program(
      ProgramCommand{"/bin/sh", {"-c", "echo $$ > pid.tmp; mv pid.tmp pid; sleep 30"}, dir.path()});
  ASSERT_TRUE(launched) << launched.error();
  const std::string pid_file = dir.path() + "/pid";
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(pid_file) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(pid_file));
  std::ifstream in(pid_file);
  int pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::kill(pid, 0), 0);
  // A session of its own.
  EXPECT_NE(::getsid(pid), ::getsid(0));
  ::kill(pid, SIGKILL);

  testing::TempFolder other;
  write_file(other.path() + "/garbage", std::string("\x01\x02\x03\x04", 4), 0700);
  auto failed = launch_windows_program(ProgramCommand{other.path() + "/garbage", {}, std::nullopt});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Exec format error (os error 8)");
}

TEST(DecodeToolOutput, Table) {
  using E = ToolOutputEncoding;
  // Some literals are split after a hex escape because the escape takes in every hex digit that
  // follows, and "b" is one. Explicit lengths keep zero bytes at which a plain literal would end.
  // The expected text is UTF-8 whatever the encoding.
  struct Case {
    std::string bytes;
    E encoding;
    std::string text;
  } cases[] = {
      {"", E::Utf8, ""},
      {"", E::Utf16Le, ""},
      {"\xEF\xBB\xBFok", E::Utf8, "ok"},
      {"a\xFF"
       "b",
       E::Utf8,
       "a\xEF\xBF\xBD"
       "b"},
      {"\x80", E::Windows1252, "\xE2\x82\xAC"},
      {std::string("\xFF\xFE"
                   "h\0i\0",
                   6),
       E::Utf16Le, "hi"},
      {std::string("o\0k\0", 4), E::Utf16Le, "ok"},
      {"abc", E::Utf16Le, "abc"},                              // odd length: 8-bit text
      {"abcd", E::Utf16Le, "abcd"},                            // even, no zero bytes: 8-bit text
      {"\xC3\xA9t\xC3\xA9", E::Utf16Le, "\xC3\xA9t\xC3\xA9"},  // valid UTF-8 as it is
      {"caf\xE9!", E::Utf16Le, "caf\xEF\xBF\xBD!"},            // neither: UTF-8 with U+FFFD
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), E::Utf16Le, "\xF0\x9F\x98\x80"},
      {std::string("\xFF\xFE\x00\xD8"
                   "a\0",
                   6),
       E::Utf16Le,
       "\xEF\xBF\xBD"
       "a"},                                                 // unpaired surrogate
      {std::string("\xFF\xFEz\0\x01", 5), E::Utf16Le, "z"},  // odd trailing byte dropped
  };
  for (const Case& c : cases) EXPECT_EQ(decode_tool_output(c.bytes, c.encoding), c.text) << c.bytes;
  // The low byte comes first, so 01 02 gives 0x0201, and the unpaired 03 is dropped.
  EXPECT_EQ(utf16le_units(std::string("\x01\x02\x03", 3)), std::vector<std::uint16_t>{0x0201});
}

}  // namespace
}  // namespace bq::workspace
