/*
 * Runs each remote command from start to finish. Listing, opening and saving check the server
 * record first, then take the FTPS or the SFTP path, and give back a value or a sentence of
 * refusal. Their bodies are lambdas called on the spot, so that each early return inside still
 * passes through exported. Opening stamps the file with the SHA-256 of its raw bytes; saving takes
 * such a stamp as the expected state and answers with the stamp of the bytes it sent.
 */
#include "remote/remote_commands.h"

#include "documents/checksum.h"
#include "remote/ftp_files.h"
#include "remote/passwords.h"
#include "remote/remote_errors.h"
#include "remote/sftp_files.h"
#include "remote/ssh_connection.h"

namespace bq::remote {
namespace {

// Consumes the result, because export_remote_error takes the error text by rvalue; a success is
// moved through unchanged.
template <class T>
std::expected<T, std::string> exported(std::expected<T, std::string>&& result) {
  if (!result) return std::unexpected(export_remote_error(std::move(result.error())));
  return std::move(result);
}

}  // namespace

std::expected<RemoteListing, std::string> list_sftp_folder(SftpClient& client, const std::string& path,
                                                           const ListingLimits& limits) {
  // One deadline covers the whole listing, link lookups included, and not each reply on its own.
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  const std::string late = listing_too_late_sentence(limits);
  client.limit_until(deadline, late);
  // The client belongs to the caller and outlives this call, so the guard lifts the limit on every
  // return path; otherwise later requests would fail at this listing's deadline.
  struct Unlimit {
    SftpClient& client;
    ~Unlimit() { client.clear_limit(); }
  } unlimit{client};
  // The client's counter is not reset between calls, so only the difference from this mark is
  // charged to the listing.
  const std::uint64_t received = client.received_bytes();

  auto canonical = client.realpath(path.empty() ? "." : path);
  if (!canonical) return std::unexpected(canonical.error());
  RemoteListing listing{*canonical, {}};
  auto handle = client.opendir(listing.path);
  if (!handle) return std::unexpected(handle.error());
  std::vector<SftpName> names;
  for (;;) {
    // The limits are checked after each batch, so a listing can pass them by at most one reply
    // before it is refused.
    auto batch = client.readdir(*handle);
    std::optional<std::string> refused;
    if (!batch) {
      refused = batch.error();
    } else if (client.received_bytes() - received > limits.bytes) {
      refused = listing_too_large_sentence(limits);
    } else if (*batch) {
      for (auto& name : **batch) {
        if (name.name != "." && name.name != "..") names.push_back(std::move(name));
      }
      if (names.size() > limits.entries) {
        refused = too_many_entries_sentence(limits);
      }
    }
    // Every refusal closes the folder handle first. The outcome of the close is ignored, since the
    // refusal is what the caller needs.
    if (refused) {
      (void)client.close(*handle);
      return std::unexpected(*refused);
    }
    // Only the empty optional means the end; a batch without names just leads to the next request.
    if (!*batch) break;
  }
  (void)client.close(*handle);
  // Keeps the root from doubling its slash: "/" stays "/", while "/home" becomes "/home/".
  const std::string base = listing.path.ends_with('/') ? listing.path : listing.path + "/";
  for (const SftpName& name : names) {
    const auto& a = name.attributes;
    // Without permissions the type is 0, which matches neither folder nor link, so the entry is
    // listed as no folder.
    std::uint32_t type = a.permissions ? *a.permissions & file_type_mask : 0;
    bool folder = type == type_folder;
    if (type == type_link) {
      // A link whose target cannot be asked about is no folder, unless the whole listing is late.
      auto target = client.stat(base + name.name);
      // Past the deadline every further lookup would fail as well, and the remaining links would
      // all be shown as no folders.
      if (!target && std::chrono::steady_clock::now() >= deadline) return std::unexpected(late);
      folder = target && target->permissions && (*target->permissions & file_type_mask) == type_folder;
    }
    std::optional<std::uint64_t> modified;
    if (a.modified) modified = *a.modified;
    listing.entries.push_back({name.name, folder, a.size, modified});
  }
  return listing;
}

std::expected<RemoteListing, std::string> remote_list(const ConfigFolder& folder, const Login& login,
                                                      const std::string& path) {
  return exported([&]() -> std::expected<RemoteListing, std::string> {
    if (auto refused = validate_server(login.server)) return std::unexpected(*refused);
    if (login.server.protocol == Protocol::Ftps) return ftp_list_task(folder, login, path);
    auto session = connect_sftp(folder, login);
    if (!session) return std::unexpected(session.error());
    return list_sftp_folder((*session)->client(), path);
  }());
}

std::expected<RemoteFile, std::string> remote_open(const ConfigFolder& folder, const Login& login,
                                                   const std::string& path,
                                                   std::optional<documents::Encoding> encoding) {
  return exported([&]() -> std::expected<RemoteFile, std::string> {
    if (auto refused = validate_server(login.server)) return std::unexpected(*refused);
    std::expected<std::string, std::string> bytes;
    if (login.server.protocol == Protocol::Ftps) {
      bytes = ftp_open_task(folder, login, path);
    } else {
      // The session lives only in this block, so it is gone before the bytes are hashed and
      // decoded.
      auto session = connect_sftp(folder, login);
      if (!session) return std::unexpected(session.error());
      bytes = sftp_read_file((*session)->client(), path);
    }
    if (!bytes) return std::unexpected(bytes.error());
    auto view = std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    // Hashed before decoding, so the stamp does not depend on the encoding chosen.
    auto stamp = documents::sha256_hex(view);
    if (!stamp) return std::unexpected(stamp.error());
    auto decoded = documents::decode_text(view, encoding, true);
    if (!decoded) return std::unexpected(std::string("This file is not text Brightquill can edit."));
    return RemoteFile{std::move(decoded->text), decoded->encoding, std::move(*stamp), bytes->size()};
  }());
}

std::expected<std::string, std::string> remote_save(const ConfigFolder& folder, const Login& login,
                                                    const std::string& path, const std::string& text,
                                                    documents::Encoding encoding,
                                                    const std::optional<std::string>& expected, bool force) {
  return exported([&]() -> std::expected<std::string, std::string> {
    if (auto refused = validate_server(login.server)) return std::unexpected(*refused);
    // Encoding and hashing come before any connection, so text that does not fit the encoding
    // fails without the server being contacted.
    auto bytes = documents::encode_text(text, encoding);
    if (!bytes) return std::unexpected(bytes.error());
    auto stamp = documents::sha256_hex(*bytes);
    if (!stamp) return std::unexpected(stamp.error());
    // With force the expected stamp is withheld from the write; without it, an absent stamp is
    // passed on as absent.
    auto send = force ? std::nullopt : expected;
    auto written = login.server.protocol == Protocol::Ftps ? ftp_save_task(folder, login, path, *bytes, send)
                                                           : sftp_write_file(folder, login, path, *bytes, send);
    if (!written) return std::unexpected(written.error());
    return std::move(*stamp);
  }());
}

std::expected<void, std::string> remote_forget(const ConfigFolder& folder, const Server& server) {
  return exported(forget_server(folder, server));
}

bool remote_has_password(const Server& server) { return has_remembered_password(server); }

}  // namespace bq::remote
