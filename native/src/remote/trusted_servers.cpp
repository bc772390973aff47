/*
 * Keeps a JSON object on disk that maps each server to the one key text accepted for it. Lookups
 * and changes both read the file afresh under one process-wide lock, so nothing is cached between
 * calls. A missing file is an empty list, but one that cannot be read or parsed is an error, which
 * connect_sftp turns into a refusal to connect. Changes go to a sibling file that is then renamed
 * over the list.
 */
#include "remote/trusted_servers.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/config_files.h"

namespace bq::remote {
namespace {

// Held from the read to the rename, so two threads cannot each save a list that lacks the other's
// change. It is not recursive: the helpers called under it must not take it.
std::mutex& store_lock() {
  static std::mutex lock;
  return lock;
}

std::string refusal(const std::string& path) {
  return "Brightquill can't read its list of trusted servers (" + path +
         "), so it won't connect: a server whose key changed could look new. Delete that file to start the list "
         "again, then check each server's fingerprint when asked.";
}

std::string not_remembered(const platform::SystemError& error) {
  return "Could not remember the server: " + error.text();
}

}  // namespace

// Case and outer spaces in the host do not matter: " Example.COM " and "example.com" on port 22
// share an entry, while port 2222 gets its own.
std::string trust_store_key(const Server& server) {
  return std::string(scheme(server.protocol)) + "://" + lower_case(trim_space(server.host)) + ":" +
         std::to_string(server.port);
}

std::expected<std::string, std::string> trusted_servers_path(const ConfigFolder& folder) {
  if (!folder) {
    return std::unexpected(
        std::string("The configuration folder could not be determined: neither XDG_CONFIG_HOME nor HOME is set."));
  }
  if (auto made = platform::create_private_folders(*folder); !made) return std::unexpected(made.error().text());
  return *folder + "/remote-hosts.json";
}

std::expected<TrustedServers, std::string> read_trusted_servers(const std::string& path) {
  auto text = platform::read_whole_file(path);
  if (!text) {
    // Only a file that is not there counts as empty. Treating other failures the same way would
    // make known servers look new.
    if (text.error().kind() == platform::ErrorKind::NotFound) return TrustedServers{};
    return std::unexpected(refusal(path));
  }
  auto parsed = parse_trusted_servers(*text);
  if (!parsed) return std::unexpected(refusal(path));
  return std::move(*parsed);
}

std::optional<TrustedServers> parse_trusted_servers(std::string_view text) {
  // The false turns parse exceptions off; bad input, including an empty text, comes back as a
  // discarded value.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  TrustedServers out;
  for (const auto& [key, value] : parsed.items()) {
    // One value that is not a string rejects the whole list, since skipping it would silently
    // forget a server.
    if (!value.is_string()) return std::nullopt;
    out[key] = value.get<std::string>();
  }
  return out;
}

std::string write_trusted_servers(const TrustedServers& servers) {
  if (servers.empty()) return "{}";
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : servers) object[key] = value;
  return object.dump(2);
}

std::expected<std::optional<std::string>, std::string> lookup_trusted_server(const ConfigFolder& folder,
                                                                             const Server& server) {
  std::lock_guard hold(store_lock());
  auto path = trusted_servers_path(folder);
  if (!path) return std::unexpected(path.error());
  auto servers = read_trusted_servers(*path);
  if (!servers) return std::unexpected(servers.error());
  auto it = servers->find(trust_store_key(server));
  // An unknown server is a success holding an empty optional, which callers must tell apart from
  // the error of an unreadable list.
  if (it == servers->end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

// A value adds or replaces the server's entry, and none removes it. A call that would change
// nothing returns before the file is written.
std::expected<void, std::string> set_trusted_server(const ConfigFolder& folder, const Server& server,
                                                    const std::optional<std::string>& value) {
  std::lock_guard hold(store_lock());
  auto path = trusted_servers_path(folder);
  if (!path) return std::unexpected(path.error());
  auto servers = read_trusted_servers(*path);
  if (!servers) return std::unexpected(servers.error());
  std::string key = trust_store_key(server);
  auto it = servers->find(key);
  if (value) {
    if (it != servers->end() && it->second == *value) return {};
    (*servers)[key] = *value;
  } else {
    if (it == servers->end()) return {};
    servers->erase(it);
  }
  std::string text = write_trusted_servers(*servers);
  // Written in full beside the list before the rename, so a failed write leaves the current list
  // as it was.
  std::string temporary = *path + ".new";
  auto bytes = std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  if (auto written = platform::write_file_synced(temporary, bytes); !written) {
    return std::unexpected(not_remembered(written.error()));
  }
  if (auto renamed = platform::rename_replacing(temporary, *path); !renamed) {
    return std::unexpected(not_remembered(renamed.error()));
  }
  return {};
}

}  // namespace bq::remote
