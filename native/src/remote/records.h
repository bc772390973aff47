// The records of the remote commands: a server, one sign-in attempt, and the
// listings and files the commands answer with.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/encoding.h"

namespace bq::remote {

enum class Protocol { Sftp, Ftps };
inline constexpr std::array<std::string_view, 2> protocol_names = {"sftp", "ftps"};

inline std::string_view scheme(Protocol protocol) { return protocol_names[static_cast<std::size_t>(protocol)]; }

struct Server {
  Protocol protocol = Protocol::Sftp;
  std::string host;
  std::uint16_t port = 0;
  std::string user;
  std::optional<std::string> key_file;
};

// A server with the secrets and decisions of one sign-in. The password is
// wiped from memory when the record goes.
struct Login {
  Server server;
  std::optional<std::string> password;
  bool remember = false;
  std::optional<std::string> trust_key;

  Login() = default;
  Login(const Login&) = default;
  Login(Login&&) = default;
  Login& operator=(const Login&) = default;
  Login& operator=(Login&&) = default;
  ~Login();
};

struct RemoteEntry {
  std::string name;
  bool folder = false;
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> modified;
};

struct RemoteListing {
  std::string path;
  std::vector<RemoteEntry> entries;
};

struct RemoteFile {
  std::string text;
  documents::Encoding encoding;
  std::string stamp;
  std::uint64_t size = 0;
};

// The host named in the first sentence of validate_server.
inline constexpr std::string_view sample_host = "server.example.com";

// The sentence that refuses the server, or none.
std::optional<std::string> validate_server(const Server& server);

// Leading and trailing white space (in the Unicode sense) removed.
std::string trim_space(std::string_view text);
// The full Unicode lower-case mapping.
std::string lower_case(std::string_view text);

// The largest remote file the commands read or write: 16 MiB.
inline constexpr std::uint64_t remote_file_limit = 16 * 1024 * 1024;
inline constexpr std::string_view too_large_sentence =
    "The file is larger than 16 MB, too large to edit from a server.";

// The most a folder listing may hold and take, over either protocol.
struct ListingLimits {
  std::size_t entries = 100'000;
  std::uint64_t bytes = 64 * 1024 * 1024;  // of the server's answers
  std::chrono::milliseconds time = std::chrono::minutes(2);
};
std::string too_many_entries_sentence(const ListingLimits& limits);
std::string listing_too_large_sentence(const ListingLimits& limits);
std::string listing_too_late_sentence(const ListingLimits& limits);

// The slowest whole transfer of a file that is accepted: once `grace` has
// passed, a read or write must keep an average of `bytes_per_second`. The
// grace outlasts the reply timeout, so a server that sends nothing at all is
// named as silent, not as slow.
struct TransferPace {
  std::chrono::milliseconds grace = std::chrono::minutes(2);
  std::uint64_t bytes_per_second = 16 * 1024;
};
std::string too_slow_sentence(const TransferPace& pace);

}  // namespace bq::remote
