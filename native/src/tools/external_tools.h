// External tools and command lines: the request records, the checks of the
// program, its arguments and working folder, and the captured run that reads
// both output streams of a process group until it ends or is cancelled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_cancel.h"

namespace bq::workspace {

enum class ToolOutputEncoding { Utf8, Windows1252, Utf16Le };
inline constexpr std::array<std::string_view, 3> tool_output_encoding_names = {"utf8", "windows1252", "utf16-le"};

inline constexpr std::size_t max_tool_arguments = 256;
inline constexpr std::size_t max_argument_units = 30'000;
inline constexpr std::size_t max_command_units = 30'000;
inline constexpr std::size_t tool_read_block = 65'536;
inline constexpr std::size_t tool_capture_limit = 1'048'576;

struct ToolCommand {
  std::string executable;
  std::vector<std::string> arguments;
  std::optional<std::string> directory;
  ToolOutputEncoding encoding = ToolOutputEncoding::Utf8;
};
inline constexpr std::array<std::string_view, 4> tool_command_keys = {"executable", "arguments", "directory",
                                                                      "encoding"};

struct ProgramCommand {
  std::string executable;
  std::vector<std::string> arguments;
  std::optional<std::string> directory;
};
inline constexpr std::array<std::string_view, 3> program_command_keys = {"executable", "arguments", "directory"};

struct DosCommand {
  std::optional<std::string> directory;
  ToolOutputEncoding encoding = ToolOutputEncoding::Utf8;
  std::string command;
};
inline constexpr std::array<std::string_view, 3> dos_command_keys = {"directory", "encoding", "command"};

struct ToolRun {
  std::string stdout_text;
  std::string stderr_text;
  std::optional<std::int32_t> exit_code;
  bool canceled = false;
  bool truncated = false;
};

// What check_tool_command prepared: the program, its arguments in order and the working folder.
struct PreparedProcess {
  std::string program;
  std::vector<std::string> arguments;
  std::string folder;
};

// The bytes kept of one stream.
struct CaptureBuffer {
  std::string bytes;
  bool truncated = false;
};

std::size_t utf16_units_total(const std::vector<std::string>& texts);

std::expected<PreparedProcess, std::string> check_tool_command(const std::string& executable,
                                                               const std::vector<std::string>& arguments,
                                                               const std::optional<std::string>& folder);

// Appends `got` to the buffer as far as it stays within the capture limit;
// the rest is dropped and marks the buffer truncated.
void keep_captured(CaptureBuffer& buffer, std::string_view got);

std::expected<ToolRun, std::string> run_captured(const PreparedProcess& process, ToolOutputEncoding encoding,
                                                 const SearchGuard& guard);

std::string decode_tool_output(std::string_view bytes, ToolOutputEncoding encoding);
std::string decode_utf16_lossy(std::span<const std::uint16_t> units);
std::vector<std::uint16_t> utf16le_units(std::string_view bytes);

std::expected<ToolRun, std::string> run_external_tool(const ToolCommand& command, std::string request_id);
std::expected<ToolRun, std::string> run_dos_command(const DosCommand& command, std::string request_id);
std::expected<void, std::string> launch_windows_program(const ProgramCommand& command);

}  // namespace bq::workspace
