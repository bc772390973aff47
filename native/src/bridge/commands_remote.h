// Bridge handlers of the remote-file commands and the readers of their
// records: `Server` and `Login`, each from an object by key or an array in
// field order.
#pragma once

#include "bridge/command.h"
#include "remote/records.h"

namespace bq::bridge {

template <>
struct Reader<remote::Protocol> {
  static Read<remote::Protocol> read(const Json& value);
};

template <>
struct Reader<remote::Server> {
  static Read<remote::Server> read(const Json& value);
};

template <>
struct Reader<remote::Login> {
  static Read<remote::Login> read(const Json& value);
};

}  // namespace bq::bridge
