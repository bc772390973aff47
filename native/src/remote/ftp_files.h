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
#include <string_view>
#include <vector>

#include "remote/ftp_client.h"
#include "remote/records.h"
#include "remote/trusted_servers.h"

namespace bq::remote {

std::expected<std::unique_ptr<FtpConnection>, std::string> connect_ftps(const ConfigFolder& folder, const Login& login,
                                                                        const TransferPace& pace = {});

// "name=value" facts of an MLST reply, names in lower case.
std::map<std::string, std::string> mlst_facts(const std::string& reply);

// Listing lines longer than this are skipped unread.
inline constexpr std::size_t listing_line_limit = 8 * 1024;

// One listing line (MLSD facts, or the Unix and DOS forms of LIST); none when
// it cannot be read, is longer than listing_line_limit or names nothing.
std::optional<RemoteEntry> parse_listing_line(std::string_view line, bool mlsd);

// The entries of a listing as its bytes arrive, in order, without "." and "..",
// within the limits' entries and bytes.
class ListingReader {
 public:
  explicit ListingReader(bool mlsd, const ListingLimits& limits = {}) : mlsd_(mlsd), limits_(limits) {}
  // False once the listing is past its limits; error() then says which.
  bool take(std::string_view bytes);
  // Reads the last line when it has no line break.
  bool finish();
  const std::string& error() const { return error_; }
  std::vector<RemoteEntry>& entries() { return entries_; }

 private:
  bool line(std::string_view text);
  bool mlsd_;
  ListingLimits limits_;
  std::string partial_;
  bool skipping_ = false;  // inside a line past the limit
  std::uint64_t bytes_ = 0;
  std::vector<RemoteEntry> entries_;
  std::string error_;
};

std::expected<RemoteListing, std::string> ftp_list_folder(FtpConnection& ftp, const std::string& path,
                                                          const ListingLimits& limits = {});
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
