/*
 * Runs programs and shell command lines and turns their output into UTF-8 text. A captured request
 * is first registered for cancelling, then checked by check_tool_command, then handed to
 * run_captured, which reads both pipes in turn into bounded buffers until the child exits or the
 * guard reports a cancel. What is left in the pipes is drained before decode_tool_output makes
 * text of the bytes. A detached launch shares the checks but has no guard and captures nothing.
 * Errors travel back as text for the caller.
 */
#include "tools/external_tools.h"

#include <algorithm>
#include <chrono>

#include "documents/encoding.h"
#include "documents/utf8.h"
#include "platform/errors.h"
#include "platform/facility_names.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace bq::workspace {
namespace {

using platform::Child;
using platform::Stream;

// The longest single wait for activity, and so roughly how long a cancel can go unnoticed while
// the tool is quiet.
constexpr auto idle_round = std::chrono::milliseconds(15);
// The exit code of a process this runner ended.
constexpr std::int32_t ended_code = 1;

bool absolute(const std::string& path) { return path.starts_with('/'); }

// Needs a path with a slash, which the callers' absolute check ensures: "/usr/bin/env" gives
// "/usr/bin", and "/env" gives "/" instead of an empty string.
std::string parent_folder(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool existing_folder(const std::string& path) {
  auto info = platform::path_info(path);
  return info && info->folder();
}

// One read of the bytes waiting on a stream, at most one block; answers how
// many bytes came (0: none). `open` turns false at the stream's end.
std::expected<std::size_t, std::string> read_pipe_chunk(Child& child, Stream stream, CaptureBuffer& buffer, bool& open,
                                                        std::vector<unsigned char>& block) {
  if (!open) return 0;
  auto got = child.read_waiting(stream, block);
  if (!got) return std::unexpected(got.error().text());
  // No value means nothing is waiting yet and the stream stays open; a value of zero means its
  // end. Both answer 0, so `open` is what tells them apart.
  if (!*got) return 0;
  if (**got == 0) open = false;
  keep_captured(buffer, std::string_view(reinterpret_cast<const char*>(block.data()), **got));
  return **got;
}

// After the exit: what is still waiting, until the stream's end or nothing
// is waiting, and never more than the pipe holds, so a process the tool left
// behind that keeps writing cannot hold the run.
std::expected<void, std::string> drain(Child& child, Stream stream, CaptureBuffer& buffer, bool& open,
                                       std::vector<unsigned char>& block) {
  // The tool's unread bytes at its exit cannot exceed what the pipe holds, so a budget of that
  // size is enough to reach them.
  const std::size_t budget = child.pipe_capacity(stream);
  std::size_t taken = 0;
  while (open && taken < budget) {
    auto read = read_pipe_chunk(child, stream, buffer, open, block);
    if (!read) return std::unexpected(read.error());
    if (*read == 0) break;
    taken += *read;
  }
  return {};
}

// Ends and reaps the child on an error path, then hands the text back so the caller can return it
// in one expression. The wait's own result is dropped to keep the first error.
std::string failed_run(Child& child, const std::string& text) {
  child.kill_group();
  child.kill();
  (void)child.wait();
  return text;
}

}  // namespace

// Sums UTF-16 units, not bytes: "é" counts one and a character beyond U+FFFF counts two.
std::size_t utf16_units_total(const std::vector<std::string>& texts) {
  std::size_t total = 0;
  for (const std::string& text : texts) total += documents::utf16_length(text);
  return total;
}

std::expected<PreparedProcess, std::string> check_tool_command(const std::string& executable,
                                                               const std::vector<std::string>& arguments,
                                                               const std::optional<std::string>& folder) {
  auto program = platform::path_info(executable);
  // The program must be an absolute path to a regular file that may be executed; there is no PATH
  // lookup. This has to come before parent_folder, which relies on the slash.
  if (!absolute(executable) || !program || !program->regular() || !platform::may_execute(executable)) {
    return std::unexpected(platform::choose_program_text);
  }
  if (arguments.size() > max_tool_arguments || utf16_units_total(arguments) > max_argument_units) {
    return std::unexpected(platform::tool_arguments_limit_text);
  }
  // Without a folder the tool runs beside its executable. An empty string is not the same as no
  // folder: it fails the absolute check.
  std::string working = folder ? *folder : parent_folder(executable);
  if (!absolute(working) || !existing_folder(working)) {
    return std::unexpected("Choose an existing working folder with a full path.");
  }
  return PreparedProcess{executable, arguments, working};
}

void keep_captured(CaptureBuffer& buffer, std::string_view got) {
  // The min keeps the unsigned subtraction from wrapping. With 1,048,570 bytes held and 10
  // arriving, room is 6: six are kept and the buffer is marked truncated. Filling it exactly does
  // not mark it.
  std::size_t room = tool_capture_limit - std::min(tool_capture_limit, buffer.bytes.size());
  buffer.bytes.append(got.substr(0, room));
  if (got.size() > room) buffer.truncated = true;
}

std::expected<ToolRun, std::string> run_captured(const PreparedProcess& process, ToolOutputEncoding encoding,
                                                 const SearchGuard& guard) {
  // A cancel before the start is an error, as there is no run to report; a later one gives a
  // ToolRun with `canceled` set and the output so far.
  if (guard.canceled()) return std::unexpected("Search canceled.");
  platform::ProgramRun run;
  run.program = process.program;
  run.arguments = process.arguments;
  run.folder = process.folder;
  auto started = Child::start_captured(run);
  if (!started) return std::unexpected(started.error().text());
  Child& child = *started;

  CaptureBuffer output;
  CaptureBuffer errors;
  bool output_open = true;
  bool errors_open = true;
  std::vector<unsigned char> block(tool_read_block);
  std::optional<std::int32_t> exit_code;
  bool canceled = false;
  bool first_round = true;

  for (;;) {
    if (guard.canceled()) {
      // The status is taken before the kill, so a tool that had already ended keeps its own exit
      // code; otherwise ended_code stands in. Killing the group also reaches processes the tool
      // started in it.
      auto before = child.exit_status();
      if (!before) return std::unexpected(failed_run(child, before.error().text()));
      child.kill_group();
      auto status = child.wait();
      if (!status) return std::unexpected(failed_run(child, status.error().text()));
      exit_code = *before ? platform::exit_code_of(**before) : ended_code;
      canceled = true;
      break;
    }
    // The wait replaces a pause: it ends as soon as a stream has bytes or the process exits.
    if (!first_round) child.wait_for_activity(idle_round, output_open, errors_open);
    first_round = false;
    // Going back to the top leaves the ending of a cancelled run to one place.
    if (guard.canceled()) continue;
    // Each round reads at most one block per stream, so a busy stream cannot starve the other and
    // leave the tool stuck on a full pipe. Reading goes on past the capture limit for the same
    // reason.
    auto out = read_pipe_chunk(child, Stream::Output, output, output_open, block);
    if (!out) return std::unexpected(failed_run(child, out.error()));
    auto err = read_pipe_chunk(child, Stream::Errors, errors, errors_open, block);
    if (!err) return std::unexpected(failed_run(child, err.error()));
    auto status = child.exit_status();
    if (!status) return std::unexpected(failed_run(child, status.error().text()));
    if (*status) {
      exit_code = platform::exit_code_of(**status);
      auto reaped = child.wait();
      if (!reaped) return std::unexpected(failed_run(child, reaped.error().text()));
      break;
    }
  }

  // Both ways out of the loop come here with the child already waited for, so a failure needs no
  // failed_run.
  if (auto drained = drain(child, Stream::Output, output, output_open, block); !drained)
    return std::unexpected(drained.error());
  if (auto drained = drain(child, Stream::Errors, errors, errors_open, block); !drained)
    return std::unexpected(drained.error());

  ToolRun result;
  result.stdout_text = decode_tool_output(output.bytes, encoding);
  result.stderr_text = decode_tool_output(errors.bytes, encoding);
  result.exit_code = exit_code;
  result.canceled = canceled;
  result.truncated = output.truncated || errors.truncated;
  return result;
}

std::vector<std::uint16_t> utf16le_units(std::string_view bytes) {
  std::vector<std::uint16_t> units;
  units.reserve(bytes.size() / 2);
  // Testing i + 1 avoids wrapping on empty input and drops an odd last byte. The casts stop a
  // signed char from spreading its sign bit: the bytes AC 20 give 0x20AC.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                               (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
  }
  return units;
}

std::string decode_utf16_lossy(std::span<const std::uint16_t> units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t unit = units[i];
    // A high surrogate followed by a low one forms one character: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. The extra step of i skips the low half.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      documents::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A surrogate without its partner becomes U+FFFD, and the unit after it is still read on its
      // own.
      documents::append_utf8(out, 0xFFFD);
    } else {
      documents::append_utf8(out, unit);
    }
  }
  return out;
}

std::string decode_tool_output(std::string_view bytes, ToolOutputEncoding encoding) {
  if (bytes.empty()) return {};
  switch (encoding) {
    case ToolOutputEncoding::Utf8:
      if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
      return documents::lossy_utf8(bytes);
    case ToolOutputEncoding::Windows1252: return documents::decode_windows1252(documents::byte_view(bytes));
    // Only this encoding goes on below, where the bytes decide whether they really are UTF-16.
    case ToolOutputEncoding::Utf16Le: break;
  }
  if (bytes.starts_with("\xFF\xFE")) return decode_utf16_lossy(utf16le_units(bytes.substr(2)));
  // Without a byte order mark, an even length and enough units in U+0001 to U+00FF point to
  // UTF-16. One such unit in four passes (1 * 4 >= 4), one in five does not. Plain ASCII pairs
  // have a non-zero high byte and so count as none.
  if (bytes.size() >= 2 && bytes.size() % 2 == 0) {
    auto units = utf16le_units(bytes);
    auto narrow =
        std::count_if(units.begin(), units.end(), [](std::uint16_t u) { return (u >> 8) == 0 && (u & 0xFF) != 0; });
    if (static_cast<std::size_t>(narrow) * 4 >= units.size()) return decode_utf16_lossy(units);
  }
  // 8-bit text: there is no OEM code page here, so text that is not UTF-8 is
  // read as UTF-8 with U+FFFD for its invalid sequences.
  return documents::lossy_utf8(bytes);
}

std::expected<ToolRun, std::string> run_external_tool(const ToolCommand& command, std::string request_id) {
  // Registered before the checks, so a cancel during them is seen by run_captured; the guard stays
  // in scope until the run returns.
  auto guard = register_search(std::move(request_id));
  if (!guard) return std::unexpected(guard.error());
  auto prepared = check_tool_command(command.executable, command.arguments, command.directory);
  if (!prepared) return std::unexpected(prepared.error());
  return run_captured(*prepared, command.encoding, *guard);
}

std::expected<ToolRun, std::string> run_dos_command(const DosCommand& command, std::string request_id) {
  auto guard = register_search(std::move(request_id));
  if (!guard) return std::unexpected(guard.error());
  const std::string& line = command.command;
  bool blank = std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
  // The explicit length 3 is needed because the set starts with a NUL, which would otherwise end
  // it at once. An empty line counts as blank, since all_of holds for no characters.
  if (blank || line.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos ||
      documents::utf16_length(line) > max_command_units) {
    return std::unexpected(platform::command_line_limit_text);
  }
  std::vector<std::string> arguments = {platform::command_interpreter_switch, line};
  // Checked with no arguments, as the line has its own limit above; the switch and the line are
  // put in afterwards, the line as a single argument for the interpreter to parse.
  auto prepared = check_tool_command(platform::command_interpreter_path, {}, command.directory);
  if (!prepared) return std::unexpected(prepared.error());
  // The check filled in the interpreter's own folder as the default; a command line without a
  // directory starts in the current working folder instead.
  if (!command.directory) {
    auto current = platform::working_folder();
    if (!current) return std::unexpected(current.error().text());
    prepared->folder = *current;
  }
  prepared->arguments = std::move(arguments);
  return run_captured(*prepared, command.encoding, *guard);
}

// Success means the program was started; its output and exit code are not followed.
std::expected<void, std::string> launch_windows_program(const ProgramCommand& command) {
  auto prepared = check_tool_command(command.executable, command.arguments, command.directory);
  if (!prepared) return std::unexpected(prepared.error());
  platform::ProgramRun run;
  run.program = prepared->program;
  run.arguments = prepared->arguments;
  run.folder = prepared->folder;
  auto launched = platform::launch_detached(run);
  if (!launched) return std::unexpected(launched.error().text());
  return {};
}

}  // namespace bq::workspace
