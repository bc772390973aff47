/*
 * Runs external tools, command lines and detached programs from records sent in a request. Each
 * record type has a key table, a list of flags for optional fields and a function that stores one
 * field by index; read_record combines the three for both the object and the array form. The
 * handlers then pass the finished command to `workspace` and send back its result or error.
 */
#include "bridge/commands_tools.h"

#include <fmt/format.h>

#include "bridge_args_tools.h"
#include "bridge_writers.h"

namespace bq::bridge {
namespace {

using workspace::DosCommand;
using workspace::ProgramCommand;
using workspace::ToolCommand;
using workspace::ToolOutputEncoding;

// Reads field `i` of a record from `value` into `out`; the error is the reason.
template <class Record>
using FieldReader = bool (*)(std::size_t i, const Json& value, Record& out, std::string& error);

// A record by key (unknown keys ignored; `optional` marks the fields that may
// be absent), or an array holding every field in order.
template <class Record, std::size_t N>
Read<Record> read_record(const Json& value, const std::array<std::string_view, N>& keys,
                         const std::array<bool, N>& optional, std::string_view name, FieldReader<Record> field) {
  Record out;
  std::string error;
  if (value.is_array()) {
    // The optional flags play no part in the array form: a DosCommand array needs all 3 values,
    // though its object form may omit the directory.
    if (value.size() < N) {
      return std::unexpected(reason::invalid_length(value.size(), fmt::format("{} with {} elements", name, N)));
    }
    if (value.size() > N) return std::unexpected(reason::invalid_length(value.size(), "fewer elements in array"));
    for (std::size_t i = 0; i < N; ++i) {
      if (!field(i, value[i], out, error)) return std::unexpected(error);
    }
    return out;
  }
  if (!value.is_object()) return std::unexpected(reason::invalid_type(value, name));
  // Goes by the key table, not by the object's order, so the first problem in table order is the
  // one reported: a missing `executable` comes before a malformed `arguments`. Other keys are
  // never looked up.
  for (std::size_t i = 0; i < N; ++i) {
    auto it = value.find(keys[i]);
    if (it == value.end()) {
      // An absent optional field keeps the value from the record's default construction.
      if (optional[i]) continue;
      return std::unexpected(reason::missing_field(keys[i]));
    }
    if (!field(i, *it, out, error)) return std::unexpected(error);
  }
  return out;
}

// The case numbers are positions in `workspace::tool_command_keys`. Reordering that table without
// this switch would store values in the wrong fields; default is position 3, the encoding.
bool read_tool_field(std::size_t i, const Json& value, ToolCommand& out, std::string& error) {
  switch (i) {
    case 0: return take(Reader<Path>::read(value), out.executable, error);
    case 1: return take(Reader<std::vector<std::string>>::read(value), out.arguments, error);
    case 2: return take(Reader<std::optional<Path>>::read(value), out.directory, error);
    default: return take(Reader<ToolOutputEncoding>::read(value), out.encoding, error);
  }
}

bool read_program_field(std::size_t i, const Json& value, ProgramCommand& out, std::string& error) {
  switch (i) {
    case 0: return take(Reader<Path>::read(value), out.executable, error);
    case 1: return take(Reader<std::vector<std::string>>::read(value), out.arguments, error);
    default: return take(Reader<std::optional<Path>>::read(value), out.directory, error);
  }
}

// The optional directory comes first here, unlike in the other two records, so its flag is the
// first one as well.
bool read_dos_field(std::size_t i, const Json& value, DosCommand& out, std::string& error) {
  switch (i) {
    case 0: return take(Reader<std::optional<Path>>::read(value), out.directory, error);
    case 1: return take(Reader<ToolOutputEncoding>::read(value), out.encoding, error);
    default: return take(Reader<std::string>::read(value), out.command, error);
  }
}

}  // namespace

Read<ToolOutputEncoding> Reader<ToolOutputEncoding>::read(const Json& value) {
  const auto& names = workspace::tool_output_encoding_names;
  auto index = read_variant(value, std::vector<std::string_view>(names.begin(), names.end()));
  if (!index) return std::unexpected(index.error());
  // Relies on the enumerators having the same order as the names, since the index is cast without
  // a lookup.
  return static_cast<ToolOutputEncoding>(*index);
}

// The flags go with the keys by position: only the third field, the directory, may be absent. A
// key added to the table without a flag here would be required, because missing array entries are
// filled with false.
Read<ToolCommand> Reader<ToolCommand>::read(const Json& value) {
  return read_record<ToolCommand>(value, workspace::tool_command_keys, {false, false, true, false},
                                  "struct ToolCommand", read_tool_field);
}

Read<ProgramCommand> Reader<ProgramCommand>::read(const Json& value) {
  return read_record<ProgramCommand>(value, workspace::program_command_keys, {false, false, true},
                                     "struct ProgramCommand", read_program_field);
}

Read<DosCommand> Reader<DosCommand>::read(const Json& value) {
  return read_record<DosCommand>(value, workspace::dos_command_keys, {true, false, false}, "struct DosCommand",
                                 read_dos_field);
}

Reply run_external_tool(RunExternalToolArgs args, Context&) {
  // The handler owns its arguments, so the request id can be moved out; `args` is not used again.
  return answer(workspace::run_external_tool(args.command, std::move(args.request_id)), record_json);
}

Reply run_dos_command(RunDosCommandArgs args, Context&) {
  return answer(workspace::run_dos_command(args.command, std::move(args.request_id)), record_json);
}

// Takes no request id, unlike the two runs above, and passes no record writer.
Reply launch_windows_program(LaunchWindowsProgramArgs args, Context&) {
  return answer(workspace::launch_windows_program(args.command));
}

}  // namespace bq::bridge
