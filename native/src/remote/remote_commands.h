// The bodies of the remote commands. Each connecting command opens its own
// connection and ends it before it answers; every failure leaves through
// export_remote_error.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "documents/encoding.h"
#include "remote/records.h"
#include "remote/sftp_client.h"
#include "remote/trusted_servers.h"

namespace bq::remote {

// The listing of `path` ("" is the start folder) over a started session.
std::expected<RemoteListing, std::string> list_sftp_folder(SftpClient& client, const std::string& path,
                                                           const ListingLimits& limits = {});

std::expected<RemoteListing, std::string> remote_list(const ConfigFolder& folder, const Login& login,
                                                      const std::string& path);
std::expected<RemoteFile, std::string> remote_open(const ConfigFolder& folder, const Login& login,
                                                   const std::string& path,
                                                   std::optional<documents::Encoding> encoding);
// The new remote stamp.
std::expected<std::string, std::string> remote_save(const ConfigFolder& folder, const Login& login,
                                                    const std::string& path, const std::string& text,
                                                    documents::Encoding encoding,
                                                    const std::optional<std::string>& expected, bool force);
std::expected<void, std::string> remote_forget(const ConfigFolder& folder, const Server& server);
bool remote_has_password(const Server& server);

}  // namespace bq::remote
