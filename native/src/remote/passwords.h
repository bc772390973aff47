// Passwords remembered in the system keyring, one per protocol, user, host and
// port ("Brightquill:{scheme}://{user}@{host}:{port}").
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "remote/records.h"
#include "remote/trusted_servers.h"

namespace bq::remote {

std::string credential_target(const Server& server);

std::optional<std::string> read_credential(const std::string& target);
std::expected<void, std::string> write_credential(const std::string& target, const std::string& password);

// Writes the login's password when it carries one and asks to remember it.
std::expected<void, std::string> remember_password(const Login& login);
bool has_remembered_password(const Server& server);
// Deletes the remembered password, then the trusted key or certificate.
std::expected<void, std::string> forget_server(const ConfigFolder& folder, const Server& server);

}  // namespace bq::remote
