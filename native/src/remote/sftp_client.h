// An SFTP version 3 client over any two-way byte stream (an SSH channel, or a
// pipe to a local server in tests). It sends only the requests the remote
// commands need, waits a bounded time for every reply, keeps up to 64 reads or
// writes of 32 KiB in flight, holds a whole transfer to a slowest pace, and
// opens files without attributes unless asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote/records.h"

namespace bq::remote {

// The byte stream the client speaks over.
class SftpStream {
 public:
  enum class Written { All, TimedOut, Failed };
  virtual ~SftpStream() = default;
  // Every byte within `timeout`; TimedOut when the other side took too few of
  // them in that time, Failed when the stream ended or failed (error() says why).
  virtual Written write(std::span<const unsigned char> bytes, std::chrono::milliseconds timeout) = 0;
  // Some bytes (their count), 0 when nothing came within `timeout`, -1 when the
  // stream ended or failed.
  virtual int read(std::span<unsigned char> buffer, std::chrono::milliseconds timeout) = 0;
  virtual std::string error() = 0;
};

// What the server tells about a path; each field only when the server sent it.
struct SftpAttributes {
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> uid;
  std::optional<std::uint32_t> gid;
  std::optional<std::uint32_t> permissions;
  std::optional<std::uint32_t> accessed;
  std::optional<std::uint32_t> modified;
};

struct SftpName {
  std::string name;
  SftpAttributes attributes;
};

inline constexpr std::uint32_t sftp_read = 0x01;
inline constexpr std::uint32_t sftp_write = 0x02;
inline constexpr std::uint32_t sftp_create = 0x08;
inline constexpr std::uint32_t sftp_truncate = 0x10;
inline constexpr std::uint32_t sftp_exclusive = 0x20;

inline constexpr std::uint32_t file_type_mask = 0xF000;
inline constexpr std::uint32_t type_folder = 0x4000;
inline constexpr std::uint32_t type_link = 0xA000;

template <class T>
using SftpResult = std::expected<T, std::string>;

class SftpClient {
 public:
  explicit SftpClient(SftpStream& stream, std::chrono::milliseconds reply_timeout = std::chrono::seconds(60),
                      TransferPace pace = {});

  // INIT and the server's VERSION with its extensions.
  SftpResult<void> start();
  bool has_extension(std::string_view name) const { return extensions_.contains(std::string(name)); }

  SftpResult<SftpAttributes> stat(std::string_view path);
  SftpResult<SftpAttributes> lstat(std::string_view path);
  SftpResult<std::string> realpath(std::string_view path);
  // A handle; `attributes` none sends an empty attribute set.
  SftpResult<std::string> open(std::string_view path, std::uint32_t flags,
                               const std::optional<SftpAttributes>& attributes = std::nullopt);
  SftpResult<void> close(std::string_view handle);
  // Reads from offset 0 until the end of the file or more than `limit` bytes.
  SftpResult<std::string> read_all(std::string_view handle, std::uint64_t limit);
  SftpResult<void> write_all(std::string_view handle, std::span<const unsigned char> bytes);
  SftpResult<void> setstat(std::string_view path, const SftpAttributes& attributes);
  SftpResult<void> rename(std::string_view from, std::string_view to);
  SftpResult<void> posix_rename(std::string_view from, std::string_view to);
  SftpResult<void> remove(std::string_view path);
  SftpResult<std::string> opendir(std::string_view path);
  // The next names of a folder; none at its end.
  SftpResult<std::optional<std::vector<SftpName>>> readdir(std::string_view handle);

  // Until clear_limit, every wait for the server ends by `until`; the client
  // then fails with `reason`, and so does every later call.
  void limit_until(std::chrono::steady_clock::time_point until, std::string reason);
  void clear_limit() { limit_.reset(); }
  // Every byte of the replies so far.
  std::uint64_t received_bytes() const { return received_; }

 private:
  struct Limit {
    std::chrono::steady_clock::time_point until;
    std::string reason;
  };
  struct Wait {
    std::chrono::milliseconds length;
    bool limited;  // the limit, not the silence, ends it
  };
  // Holds one transfer to the pace while it lives (an earlier limit still
  // holds), then puts that earlier limit back.
  class Paced {
   public:
    explicit Paced(SftpClient& client);
    ~Paced() { client_.limit_ = outer_; }
    Paced(const Paced&) = delete;
    Paced& operator=(const Paced&) = delete;
    void moved(std::uint64_t bytes);

   private:
    SftpClient& client_;
    std::optional<Limit> outer_;
    std::chrono::steady_clock::time_point started_;
    std::uint64_t moved_ = 0;
  };

  struct Reply {
    std::uint8_t type = 0;
    std::uint32_t id = 0;
    std::string body;  // after type and id
  };

  void fail(std::string text);
  std::string silence_text() const;
  // The next wait, or none when the limit has passed (the client has then failed).
  std::optional<Wait> next_wait();
  void put(const std::string& packet);
  std::uint32_t send(std::uint8_t type, const std::string& payload);
  SftpResult<Reply> receive();
  SftpResult<Reply> wait_for(std::uint32_t id);
  SftpResult<Reply> call(std::uint8_t type, const std::string& payload);
  SftpResult<void> call_status(std::uint8_t type, const std::string& payload);
  SftpResult<SftpAttributes> call_attributes(std::uint8_t type, std::string_view path);
  SftpResult<std::string> call_handle(std::uint8_t type, const std::string& payload);
  void drain(std::map<std::uint32_t, std::pair<std::uint64_t, std::uint32_t>>& pending);

  SftpStream& stream_;
  std::chrono::milliseconds timeout_;
  TransferPace pace_;
  std::uint32_t next_id_ = 1;
  std::map<std::string, std::string> extensions_;
  std::vector<unsigned char> in_;
  std::size_t in_start_ = 0;
  bool broken_ = false;
  std::string broken_text_;
  std::optional<Limit> limit_;
  std::uint64_t received_ = 0;
};

}  // namespace bq::remote
