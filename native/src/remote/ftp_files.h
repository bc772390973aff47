// FTPS for the remote commands: one signed-in connection per command, its
// certificate judged by the system or pinned to a stored or accepted
// fingerprint, and the listing, reading and careful saving of one file.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "remote/ftp_client.h"
#include "remote/records.h"
#include "remote/trusted_servers.h"

namespace bq::remote {

std::expected<std::unique_ptr<FtpConnection>, std::string> connect_ftps(const ConfigFolder& folder, const Login& login);

// "name=value" facts of an MLST reply, names in lower case.
std::map<std::string, std::string> mlst_facts(const std::string& reply);
// One listing line (MLSD facts, or the Unix and DOS forms of LIST); none when it cannot be read.
std::optional<RemoteEntry> parse_listing_line(const std::string& line, bool mlsd);

std::expected<RemoteListing, std::string> ftp_list_folder(FtpConnection& ftp, const std::string& path);
std::expected<std::string, std::string> ftp_read_file(FtpConnection& ftp, const std::string& path);
std::expected<void, std::string> ftp_write_file(FtpConnection& ftp, const std::string& path,
                                                std::span<const unsigned char> bytes);

std::expected<RemoteListing, std::string> ftp_list_task(const ConfigFolder& folder, const Login& login,
                                                        const std::string& path);
std::expected<std::string, std::string> ftp_open_task(const ConfigFolder& folder, const Login& login,
                                                      const std::string& path);
std::expected<void, std::string> ftp_save_task(const ConfigFolder& folder, const Login& login, const std::string& path,
                                               std::span<const unsigned char> bytes,
                                               const std::optional<std::string>& expected);

}  // namespace bq::remote
