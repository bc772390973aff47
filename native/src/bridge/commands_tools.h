// Bridge handlers of the external tools: a configured tool, one command line
// and a detached program, with the readers of their request records.
#pragma once

#include "bridge/args.h"
#include "bridge/command.h"
#include "tools/external_tools.h"

namespace bq::bridge {

template <>
struct Reader<workspace::ToolOutputEncoding> {
  static Read<workspace::ToolOutputEncoding> read(const Json& value);
};

// Each record is an object by key, or an array of its values in field order.
template <>
struct Reader<workspace::ToolCommand> {
  static Read<workspace::ToolCommand> read(const Json& value);
};

template <>
struct Reader<workspace::ProgramCommand> {
  static Read<workspace::ProgramCommand> read(const Json& value);
};

template <>
struct Reader<workspace::DosCommand> {
  static Read<workspace::DosCommand> read(const Json& value);
};

}  // namespace bq::bridge
