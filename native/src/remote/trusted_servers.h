// The servers the user decided to trust: "remote-hosts.json" in the
// configuration folder maps "{scheme}://{host}:{port}" to an SSH host-key
// fingerprint, a certificate fingerprint or "trusted-by-windows". Every
// operation reads the file anew; changes rewrite it whole under one lock.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "remote/records.h"

namespace bq::remote {

// The program's configuration folder; none when it cannot be determined.
using ConfigFolder = std::optional<std::string>;

using TrustedServers = std::map<std::string, std::string>;

inline constexpr std::string_view trusted_by_system = "trusted-by-windows";

std::string trust_store_key(const Server& server);

// The file's path, after creating the folder (mode 0700).
std::expected<std::string, std::string> trusted_servers_path(const ConfigFolder& folder);
std::expected<TrustedServers, std::string> read_trusted_servers(const std::string& path);
// The map of a file's text: one JSON object of strings and white space around
// it; none for anything else.
std::optional<TrustedServers> parse_trusted_servers(std::string_view text);
// The written form: sorted, two-space indent, no final line break; "{}" when empty.
std::string write_trusted_servers(const TrustedServers& servers);

std::expected<std::optional<std::string>, std::string> lookup_trusted_server(const ConfigFolder& folder,
                                                                             const Server& server);
// Stores `value` under the server's key, or removes the key without one.
std::expected<void, std::string> set_trusted_server(const ConfigFolder& folder, const Server& server,
                                                    const std::optional<std::string>& value);

}  // namespace bq::remote
