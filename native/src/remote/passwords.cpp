/*
 * Builds the keyring name for a server's password and uses that name to read, write, check and
 * delete it. Forgetting a server also clears its stored trust.
 */
#include "remote/passwords.h"

#include "platform/facility_names.h"
#include "platform/secret_store.h"

namespace bq::remote {

// The name must come out the same on every call, or a remembered password is no longer found.
// Spaces around user and host and the host's case make no difference, but the user's case does.
std::string credential_target(const Server& server) {
  return "Brightquill:" + std::string(scheme(server.protocol)) + "://" + trim_space(server.user) + "@" +
         lower_case(trim_space(server.host)) + ":" + std::to_string(server.port);
}

std::optional<std::string> read_credential(const std::string& target) { return platform::read_secret(target); }

std::expected<void, std::string> write_credential(const std::string& target, const std::string& password) {
  if (!platform::write_secret(target, password)) {
    return std::unexpected(std::string(platform::keyring_name) + " could not remember the password.");
  }
  return {};
}

// Having nothing to remember counts as success.
std::expected<void, std::string> remember_password(const Login& login) {
  if (!login.password || !login.remember) return {};
  return write_credential(credential_target(login.server), *login.password);
}

bool has_remembered_password(const Server& server) {
  auto password = read_credential(credential_target(server));
  Login wipe;  // wipes the copy when it goes
  wipe.password = std::move(password);
  return wipe.password.has_value();
}

std::expected<void, std::string> forget_server(const ConfigFolder& folder, const Server& server) {
  platform::delete_secret(credential_target(server));
  return set_trusted_server(folder, server, std::nullopt);
}

}  // namespace bq::remote
