// Reading a whole remote file of at most 16 MiB, and saving one: never over a
// file that changed on the server, through its link, by a temporary sibling
// that takes the file's mode, owner and group, in place only when the server
// cannot give it those or cannot rename it over the file.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "remote/records.h"
#include "remote/sftp_client.h"
#include "remote/ssh_connection.h"
#include "remote/trusted_servers.h"

namespace bq::remote {

// "." + name + "." + 16 random hexadecimal digits + ".brightquill-save" in the path's folder.
std::string temp_save_path(std::string_view path);

struct ReadOptions {
  bool stat_first = true;  // off: only the read limit guards the size
};

std::expected<std::string, std::string> sftp_read_file(SftpClient& client, std::string_view path,
                                                       ReadOptions options = {});

// The save's work on a started session, after the connection.
std::expected<void, std::string> sftp_save_over(SftpClient& client, std::string_view path,
                                                std::span<const unsigned char> bytes,
                                                const std::optional<std::string>& expected);

std::expected<void, std::string> sftp_write_file(const ConfigFolder& folder, const Login& login, std::string_view path,
                                                 std::span<const unsigned char> bytes,
                                                 const std::optional<std::string>& expected,
                                                 const SshTimes& times = {});

}  // namespace bq::remote
