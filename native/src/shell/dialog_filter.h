// A file-dialog filter as the page sends it: a name, its extensions and,
// optionally, the files the user may run.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bridge/args.h"

namespace bq::shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
  bool programs = false;  // files this user may run, whatever their name
};

}  // namespace bq::shell

namespace bq::bridge {

template <>
struct Reader<shell::DialogFilter> {
  static Read<shell::DialogFilter> read(const Json& value) {
    auto record = RecordReader::open(value, "struct DialogFilter");
    if (!record) return std::unexpected(record.error());
    auto name = record->field<std::string>("name");
    if (!name) return std::unexpected(name.error());
    auto extensions = record->field<std::vector<std::string>>("extensions");
    if (!extensions) return std::unexpected(extensions.error());
    auto programs = record->optional_field<bool>("programs");
    if (!programs) return std::unexpected(programs.error());
    return shell::DialogFilter{std::move(*name), std::move(*extensions), programs->value_or(false)};
  }
};

}  // namespace bq::bridge
