/*
 * Turns remote-file requests into calls on `remote` and reads the server and login records they
 * carry. The record readers share one routine, which accepts an object or an array and calls a
 * per-record function for each field, chosen by its index in the key table. A login contains a
 * server, so reading one runs that routine again for the inner record. The list, open, save and
 * forget handlers look up the configuration folder for each call, while the password check needs
 * only the server.
 */
#include "bridge/commands_remote.h"

#include <fmt/format.h>

#include "app/config.h"
#include "bridge/encoding_reader.h"
#include "bridge_args_remote.h"
#include "bridge_writers.h"
#include "platform/user_dirs.h"
#include "remote/remote_commands.h"

namespace bq::bridge {
namespace {

// These names end up in refusals: a Server array that is too short is answered with "struct Server
// with 5 elements" as the expected form.
constexpr std::string_view server_name = "struct Server";
constexpr std::string_view login_name = "struct Login";
// The order carries meaning three times: it gives the field numbers in read_server_field, the
// order of values in the array form, and which keys are required, as these are the first 4. A new
// key therefore means changing the switch and perhaps the count as well.
constexpr std::string_view server_keys[] = {"protocol", "host", "port", "user", "keyFile"};
constexpr std::string_view login_keys[] = {"server", "password", "remember", "trustKey"};

// Returns the reason for a refusal, and nullopt when the field was stored. The last field,
// `keyFile`, falls under default.
std::optional<std::string> read_server_field(std::size_t field, const Json& value, remote::Server& out) {
  std::string error;
  bool ok = true;
  switch (field) {
    case 0: ok = take(Reader<remote::Protocol>::read(value), out.protocol, error); break;
    case 1: ok = take(Reader<std::string>::read(value), out.host, error); break;
    case 2: ok = take(Reader<std::uint16_t>::read(value), out.port, error); break;
    case 3: ok = take(Reader<std::string>::read(value), out.user, error); break;
    default: ok = take(Reader<std::optional<std::string>>::read(value), out.key_file, error); break;
  }
  return ok ? std::nullopt : std::optional(error);
}

std::optional<std::string> read_login_field(std::size_t field, const Json& value, remote::Login& out) {
  std::string error;
  bool ok = true;
  switch (field) {
    case 0: ok = take(Reader<remote::Server>::read(value), out.server, error); break;
    // Null passes the check because a password is optional. A number is refused as "invalid type:
    // number, expected a string", without its digits.
    case 1:
      // The refusal names the kind of value only: it may be a password given in the wrong form.
      if (!value.is_null() && !value.is_string())
        return "invalid type: " + std::string(value.type_name()) + ", expected a string";
      ok = take(Reader<std::optional<std::string>>::read(value), out.password, error);
      break;
    case 2: ok = take(Reader<bool>::read(value), out.remember, error); break;
    default: ok = take(Reader<std::optional<std::string>>::read(value), out.trust_key, error); break;
  }
  return ok ? std::nullopt : std::optional(error);
}

// A record from an object (known keys in the object's order, then the first
// missing required key) or from an array of exactly N values.
template <class T, std::size_t N, class Field>
Read<T> read_record(const Json& value, const std::string_view (&keys)[N], std::size_t required, std::string_view name,
                    Field read_field) {
  // Fields whose keys are absent keep the values they have here.
  T out;
  if (value.is_array()) {
    // The size is checked before any value is read, and optional fields count too: a Server array
    // needs 5 values although an object needs only 4 keys.
    if (value.size() < N)
      return std::unexpected(reason::invalid_length(value.size(), fmt::format("{} with {} elements", name, N)));
    if (value.size() > N) return std::unexpected(reason::invalid_length(value.size(), "fewer elements in array"));
    for (std::size_t i = 0; i < N; ++i) {
      if (auto error = read_field(i, value[i], out)) return std::unexpected(*error);
    }
    return out;
  }
  if (!value.is_object()) return std::unexpected(reason::invalid_type(value, name));
  bool seen[N] = {};
  // Follows the object's own entries, so a bad value is reported before any missing key. A key
  // that matches no name is ignored.
  for (const auto& [key, item] : value.items()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (key != keys[i]) continue;
      if (auto error = read_field(i, item, out)) return std::unexpected(*error);
      seen[i] = true;
    }
  }
  // With 4 required keys, an object holding only `host` and `port` sets seen[1] and seen[2], and
  // is refused for `protocol`, the first gap.
  for (std::size_t i = 0; i < required; ++i) {
    if (!seen[i]) return std::unexpected(reason::missing_field(keys[i]));
  }
  return out;
}

remote::ConfigFolder config_folder() {
  auto folder = platform::roaming_data_folder(app::identifier);
  return folder;
}

}  // namespace

Read<remote::Protocol> Reader<remote::Protocol>::read(const Json& value) {
  // An object with a single key whose value is null stands for that key's name. The inner call
  // gets a string, so it goes one level deep at most.
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    return read(Json(value.begin().key()));
  }
  if (!value.is_string()) return std::unexpected(reason::invalid_type(value, "enum Protocol"));
  auto index = read_variant(value, {remote::protocol_names[0], remote::protocol_names[1]});
  if (!index) return std::unexpected(index.error());
  // The index becomes the enum value directly, so the enumerators have to stay in the order of
  // `protocol_names`.
  return static_cast<remote::Protocol>(*index);
}

Read<remote::Server> Reader<remote::Server>::read(const Json& value) {
  return read_record<remote::Server>(value, server_keys, 4, server_name, read_server_field);
}

// Only `server`, the first key, is required.
Read<remote::Login> Reader<remote::Login>::read(const Json& value) {
  return read_record<remote::Login>(value, login_keys, 1, login_name, read_login_field);
}

Reply remote_list(RemoteListArgs args, Context&) {
  return answer(remote::remote_list(config_folder(), args.login, args.path), record_json);
}

Reply remote_open(RemoteOpenArgs args, Context&) {
  return answer(remote::remote_open(config_folder(), args.login, args.path, args.encoding), record_json);
}

Reply remote_save(RemoteSaveArgs args, Context&) {
  return answer(
      remote::remote_save(config_folder(), args.login, args.path, args.text, args.encoding, args.expected, args.force));
}

Reply remote_forget(RemoteForgetArgs args, Context&) {
  return answer(remote::remote_forget(config_folder(), args.server));
}

Reply remote_has_password(RemoteHasPasswordArgs args, Context&) {
  return Json(remote::remote_has_password(args.server));
}

}  // namespace bq::bridge
