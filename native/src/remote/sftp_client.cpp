/*
 * Speaks SFTP version 3 over a byte stream: requests are packed, numbered and sent, and replies
 * are cut from an input buffer and matched by number. start must come first, since it exchanges
 * versions. Simple calls send one request and wait for its reply, while read_all and write_all
 * keep many in flight and accept answers in any order. A stream failure, a timeout or broken
 * framing is kept in broken_ and broken_text_; after that nothing more is sent, and receiving
 * fails once the buffered bytes run out. limit_ is the shared deadline that every wait respects.
 */
#include "remote/sftp_client.h"

#include <algorithm>
#include <cstring>

namespace bq::remote {
namespace {

enum : std::uint8_t {
  fxp_init = 1,
  fxp_version = 2,
  fxp_open = 3,
  fxp_close = 4,
  fxp_read = 5,
  fxp_write = 6,
  fxp_lstat = 7,
  fxp_setstat = 9,
  fxp_opendir = 11,
  fxp_readdir = 12,
  fxp_remove = 13,
  fxp_realpath = 16,
  fxp_stat = 17,
  fxp_rename = 18,
  fxp_status = 101,
  fxp_handle = 102,
  fxp_data = 103,
  fxp_name = 104,
  fxp_attrs = 105,
  fxp_extended = 200,
};

enum : std::uint32_t { fx_ok = 0, fx_eof = 1 };

// Each bit announces an optional field group. The groups follow the flags word in the order of the
// bits, which both the writer and the reader below rely on.
enum : std::uint32_t {
  attr_size = 0x1,
  attr_uidgid = 0x2,
  attr_permissions = 0x4,
  attr_acmodtime = 0x8,
  attr_extended = 0x80000000,
};

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t chunk = 32 * 1024;
// With 32 KiB a request, up to 2 MiB are under way at once, so a transfer does not wait a round
// trip for each chunk.
constexpr std::size_t in_flight = 64;
// Checked before a reply is buffered, so a false length cannot make the buffer grow without bound.
constexpr std::size_t largest_packet = 4 * 1024 * 1024;

void put_u32(std::string& out, std::uint32_t v) {
  char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(bytes, 4);
}

void put_u64(std::string& out, std::uint64_t v) {
  put_u32(out, static_cast<std::uint32_t>(v >> 32));
  put_u32(out, static_cast<std::uint32_t>(v));
}

void put_string(std::string& out, std::string_view s) {
  put_u32(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

// The ids share one flag, and so do the times, so a pair with only one half set is left out
// entirely.
void put_attributes(std::string& out, const SftpAttributes& a) {
  std::uint32_t flags = 0;
  if (a.size) flags |= attr_size;
  if (a.uid && a.gid) flags |= attr_uidgid;
  if (a.permissions) flags |= attr_permissions;
  if (a.accessed && a.modified) flags |= attr_acmodtime;
  put_u32(out, flags);
  if (a.size) put_u64(out, *a.size);
  if (flags & attr_uidgid) {
    put_u32(out, *a.uid);
    put_u32(out, *a.gid);
  }
  if (a.permissions) put_u32(out, *a.permissions);
  if (flags & attr_acmodtime) {
    put_u32(out, *a.accessed);
    put_u32(out, *a.modified);
  }
}

// Reads the fields of one reply body in order; any overrun marks it bad.
class Cursor {
 public:
  explicit Cursor(std::string_view body) : body_(body) {}
  bool ok() const { return ok_; }
  std::uint32_t u32() {
    // at_ never passes the end, so the subtraction cannot wrap. After the first failure every read
    // gives 0 or an empty view, which lets callers read a whole record and test ok() once.
    if (body_.size() - at_ < 4 || !ok_) return fail();
    auto b = reinterpret_cast<const unsigned char*>(body_.data() + at_);
    at_ += 4;
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
  }
  std::uint64_t u64() {
    // Read in its own statement, because the two operands of | may be evaluated in either order.
    std::uint64_t high = u32();
    return (high << 32) | u32();
  }
  // The view points into the reply body and is valid only as long as that body.
  std::string_view string() {
    std::uint32_t n = u32();
    if (!ok_ || body_.size() - at_ < n) {
      fail();
      return {};
    }
    auto out = body_.substr(at_, n);
    at_ += n;
    return out;
  }
  SftpAttributes attributes() {
    SftpAttributes a;
    std::uint32_t flags = u32();
    if (flags & attr_size) a.size = u64();
    if (flags & attr_uidgid) {
      a.uid = u32();
      a.gid = u32();
    }
    if (flags & attr_permissions) a.permissions = u32();
    if (flags & attr_acmodtime) {
      a.accessed = u32();
      a.modified = u32();
    }
    if (flags & attr_extended) {
      std::uint32_t count = u32();
      // Testing ok_ stops a huge false count as soon as the body runs out.
      for (std::uint32_t i = 0; i < count && ok_; ++i) {
        // The pairs are read only to step over them; in a name list the next entry starts right
        // behind.
        string();
        string();
      }
    }
    return a;
  }
  bool at_end() const { return at_ == body_.size(); }

 private:
  std::uint32_t fail() {
    ok_ = false;
    return 0;
  }
  std::string_view body_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::string_view status_name(std::uint32_t code) {
  switch (code) {
    case 0: return "OK";
    case 1: return "End of file";
    case 2: return "No such file";
    case 3: return "Permission denied";
    case 4: return "Failure";
    case 5: return "Bad message";
    case 6: return "No connection";
    case 7: return "Connection lost";
    case 8: return "Operation unsupported";
    default: return "Unknown status";
  }
}

std::string bad_reply() { return "The server sent a malformed SFTP reply."; }

// A STATUS body: its code and "<status>: <message>".
std::pair<std::uint32_t, std::string> read_status(std::string_view body) {
  Cursor c(body);
  std::uint32_t code = c.u32();
  // 99 is neither fx_ok nor fx_eof, so a malformed status can pass neither for success nor for the
  // end of a file.
  if (!c.ok()) return {fx_ok + 99, bad_reply()};
  std::string text(status_name(code));
  std::string_view message = c.string();
  // A missing or cut message is no error; the name of the status then stands alone.
  if (c.ok() && !message.empty()) {
    text += ": ";
    text += message;
  }
  return {code, text};
}

std::string unexpected_reply(std::uint8_t type) {
  return "The server sent an unexpected SFTP reply (type " + std::to_string(type) + ").";
}

std::string path_payload(std::string_view path) {
  std::string p;
  put_string(p, path);
  return p;
}

}  // namespace

SftpClient::SftpClient(SftpStream& stream, std::chrono::milliseconds reply_timeout, TransferPace pace)
    : stream_(stream), timeout_(reply_timeout), pace_(pace) {}

void SftpClient::limit_until(Clock::time_point until, std::string reason) { limit_ = Limit{until, std::move(reason)}; }

void SftpClient::fail(std::string text) {
  broken_ = true;
  broken_text_ = std::move(text);
}

std::string SftpClient::silence_text() const {
  // The cast drops fractions: 1500 ms is reported as 1 second.
  return "The server did not answer for " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout_).count()) + " seconds.";
}

// Picks the shorter of the reply timeout and the time left to the limit, and notes which one it
// was so that the right reason is given. With a timeout of 60 s and 5 s left, it answers 5 s,
// limited. No value means that the client has just been marked broken.
std::optional<SftpClient::Wait> SftpClient::next_wait() {
  if (!limit_) return Wait{timeout_, false};
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit_->until - Clock::now());
  if (left.count() <= 0) {
    fail(limit_->reason);
    return std::nullopt;
  }
  if (left < timeout_) return Wait{left, true};
  return Wait{timeout_, false};
}

// Remembers the limit in force before the transfer; moved(0) then sets the first deadline, when
// only the grace applies.
SftpClient::Paced::Paced(SftpClient& client) : client_(client), outer_(client.limit_), started_(Clock::now()) {
  moved(0);
}

// Moves the deadline with the bytes transferred. With the default pace, 1 MiB earns 1048576 * 1000
// / 16384 = 64000 ms, so the limit lies 184 s after the start.
void SftpClient::Paced::moved(std::uint64_t bytes) {
  moved_ += bytes;
  const TransferPace& pace = client_.pace_;
  // A rate of zero switches the pace off and keeps the division below from seeing it.
  if (pace.bytes_per_second == 0) return;
  auto until = started_ + pace.grace + std::chrono::milliseconds(moved_ * 1000 / pace.bytes_per_second);
  if (outer_ && outer_->until <= until) {
    // Put back explicitly, because an earlier call may have installed a pace limit that has since
    // moved past the outer one.
    client_.limit_ = outer_;
    return;
  }
  client_.limit_ = Limit{until, too_slow_sentence(pace)};
}

// Returns nothing: a failure is only recorded, and the caller meets it in the next receive. Any
// failure ends the use of the stream, since part of a packet may already have gone out.
void SftpClient::put(const std::string& packet) {
  if (broken_) return;
  auto wait = next_wait();
  if (!wait) return;
  switch (
      stream_.write(std::span(reinterpret_cast<const unsigned char*>(packet.data()), packet.size()), wait->length)) {
    case SftpStream::Written::All: break;
    case SftpStream::Written::TimedOut: fail(wait->limited ? limit_->reason : silence_text()); break;
    case SftpStream::Written::Failed: fail(stream_.error()); break;
  }
}

std::uint32_t SftpClient::send(std::uint8_t type, const std::string& payload) {
  std::uint32_t id = next_id_++;
  std::string packet;
  packet.reserve(payload.size() + 9);
  // The length counts the type byte and the four bytes of the id, but not itself: a payload of 10
  // gives 15, in a packet of 19 bytes.
  put_u32(packet, static_cast<std::uint32_t>(payload.size() + 5));
  packet.push_back(static_cast<char>(type));
  put_u32(packet, id);
  packet += payload;
  put(packet);
  return id;
}

SftpResult<SftpClient::Reply> SftpClient::receive() {
  // Checked even when a whole reply is already buffered, so a server that keeps sending cannot
  // outlast the limit.
  if (!broken_ && limit_ && Clock::now() >= limit_->until) {
    fail(limit_->reason);
    return std::unexpected(broken_text_);
  }
  auto buffered = [&] { return in_.size() - in_start_; };
  auto fill = [&](std::size_t want) -> SftpResult<void> {
    while (buffered() < want) {
      if (broken_) return std::unexpected(broken_text_);
      // Used bytes are dropped only when more must be read, so several replies from one read are
      // taken without moving the rest.
      if (in_start_ > 0) {
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(in_start_));
        in_start_ = 0;
      }
      auto wait = next_wait();
      // next_wait has recorded the failure, and the next turn of the loop returns it.
      if (!wait) continue;
      std::size_t old = in_.size();
      // Makes room for at least 64 KiB, to gather many small replies in one read; the buffer is
      // then cut back to what arrived.
      in_.resize(old + std::max<std::size_t>(65536, want - buffered()));
      int n = stream_.read(std::span(in_.data() + old, in_.size() - old), wait->length);
      in_.resize(old + static_cast<std::size_t>(std::max(n, 0)));
      // The stream answers 0 for a wait that ran out and a negative number for an error.
      if (n == 0) {
        fail(wait->limited ? limit_->reason : silence_text());
      } else if (n < 0) {
        fail(stream_.error());
      }
    }
    return {};
  };
  if (auto got = fill(4); !got) return std::unexpected(got.error());
  const unsigned char* b = in_.data() + in_start_;
  std::uint32_t length = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
  if (length < 1 || length > largest_packet) {
    fail(bad_reply());
    return std::unexpected(broken_text_);
  }
  if (auto got = fill(4 + length); !got) return std::unexpected(got.error());
  // Filling may have moved or reallocated the buffer, so the pointer is taken anew.
  b = in_.data() + in_start_;
  Reply reply;
  reply.type = b[4];
  std::size_t header = 5;
  // The version reply carries no id; the bytes after its type already belong to the body.
  if (reply.type != fxp_version) {
    if (length < 5) {
      fail(bad_reply());
      return std::unexpected(broken_text_);
    }
    reply.id = (std::uint32_t(b[5]) << 24) | (std::uint32_t(b[6]) << 16) | (std::uint32_t(b[7]) << 8) | b[8];
    header = 9;
  }
  reply.body.assign(reinterpret_cast<const char*>(b + header), 4 + length - header);
  in_start_ += 4 + length;
  // Counts the length field too, and also replies that are later skipped, so the listing's byte
  // limit covers everything received.
  received_ += 4 + length;
  return reply;
}

// Replies with another id are lost here, so no single call may run while answers to other requests
// are still wanted.
SftpResult<SftpClient::Reply> SftpClient::wait_for(std::uint32_t id) {
  for (;;) {
    auto reply = receive();
    if (!reply) return reply;
    if (reply->id == id) return reply;  // replies to abandoned requests are skipped
  }
}

SftpResult<SftpClient::Reply> SftpClient::call(std::uint8_t type, const std::string& payload) {
  return wait_for(send(type, payload));
}

SftpResult<void> SftpClient::call_status(std::uint8_t type, const std::string& payload) {
  auto reply = call(type, payload);
  if (!reply) return std::unexpected(reply.error());
  if (reply->type != fxp_status) return std::unexpected(unexpected_reply(reply->type));
  auto [code, text] = read_status(reply->body);
  if (code != fx_ok) return std::unexpected(text);
  return {};
}

SftpResult<SftpAttributes> SftpClient::call_attributes(std::uint8_t type, std::string_view path) {
  auto reply = call(type, path_payload(path));
  if (!reply) return std::unexpected(reply.error());
  // A status is a failure here whatever its code, because only attributes answer the question.
  if (reply->type == fxp_status) return std::unexpected(read_status(reply->body).second);
  if (reply->type != fxp_attrs) return std::unexpected(unexpected_reply(reply->type));
  Cursor c(reply->body);
  SftpAttributes a = c.attributes();
  if (!c.ok()) return std::unexpected(bad_reply());
  return a;
}

SftpResult<std::string> SftpClient::call_handle(std::uint8_t type, const std::string& payload) {
  auto reply = call(type, payload);
  if (!reply) return std::unexpected(reply.error());
  if (reply->type == fxp_status) return std::unexpected(read_status(reply->body).second);
  if (reply->type != fxp_handle) return std::unexpected(unexpected_reply(reply->type));
  Cursor c(reply->body);
  // Copied, because the reply goes when this method returns. The handle is opaque and goes back to
  // the server byte for byte.
  std::string handle(c.string());
  if (!c.ok()) return std::unexpected(bad_reply());
  return handle;
}

SftpResult<void> SftpClient::start() {
  std::string packet;
  // The opening packet has no id, so it bypasses send: one type byte and four bytes of version
  // make 5.
  put_u32(packet, 5);
  packet.push_back(static_cast<char>(fxp_init));
  put_u32(packet, 3);
  put(packet);
  if (broken_) return std::unexpected(broken_text_);
  auto reply = receive();
  if (!reply) return std::unexpected(reply.error());
  if (reply->type != fxp_version) return std::unexpected(unexpected_reply(reply->type));
  Cursor c(reply->body);
  std::uint32_t version = c.u32();
  if (!c.ok()) return std::unexpected(bad_reply());
  if (version < 3) return std::unexpected("The server speaks SFTP version " + std::to_string(version) + ", not 3.");
  // The rest of the body is pairs of extension name and data. A cut pair is left out and ends the
  // loop without failing the start.
  while (c.ok() && !c.at_end()) {
    std::string name(c.string());
    std::string data(c.string());
    if (c.ok()) extensions_[name] = data;
  }
  return {};
}

SftpResult<SftpAttributes> SftpClient::stat(std::string_view path) { return call_attributes(fxp_stat, path); }

SftpResult<SftpAttributes> SftpClient::lstat(std::string_view path) { return call_attributes(fxp_lstat, path); }

SftpResult<std::string> SftpClient::realpath(std::string_view path) {
  auto reply = call(fxp_realpath, path_payload(path));
  if (!reply) return std::unexpected(reply.error());
  if (reply->type == fxp_status) return std::unexpected(read_status(reply->body).second);
  if (reply->type != fxp_name) return std::unexpected(unexpected_reply(reply->type));
  Cursor c(reply->body);
  std::uint32_t count = c.u32();
  if (c.ok() && count == 0) return std::unexpected(std::string("The server named no path."));
  // Only the first name is used; whatever follows it in the reply is not read.
  std::string name(c.string());
  if (!c.ok()) return std::unexpected(bad_reply());
  return name;
}

SftpResult<std::string> SftpClient::open(std::string_view path, std::uint32_t flags,
                                         const std::optional<SftpAttributes>& attributes) {
  std::string p = path_payload(path);
  put_u32(p, flags);
  // The flags word must be present even without attributes; it is then 0 and no field follows.
  put_attributes(p, attributes.value_or(SftpAttributes{}));
  return call_handle(fxp_open, p);
}

SftpResult<void> SftpClient::close(std::string_view handle) { return call_status(fxp_close, path_payload(handle)); }

// Takes in the replies still owed after a failed transfer, so they do not stand before the next
// answer. A failure here is dropped, since the caller already has an error to return.
void SftpClient::drain(std::map<std::uint32_t, std::pair<std::uint64_t, std::uint32_t>>& pending) {
  while (!pending.empty()) {
    auto reply = receive();
    if (!reply) return;
    pending.erase(reply->id);
  }
}

// The one byte beyond the limit lets the caller tell a file that is too large from one that just
// fits: with a limit of 100, a result of 101 bytes means more than allowed.
SftpResult<std::string> SftpClient::read_all(std::string_view handle, std::uint64_t limit) {
  // The bytes up to limit + 1 are asked for; a short answer asks again for the rest.
  const std::uint64_t wanted = limit + 1;
  std::string data;
  std::map<std::uint32_t, std::pair<std::uint64_t, std::uint32_t>> pending;  // id -> offset, length
  std::vector<std::pair<std::uint64_t, std::uint32_t>> again;
  std::uint64_t next = 0;
  std::uint64_t end = wanted;  // the lowest offset the server called the end
  Paced paced(*this);
  auto ask = [&](std::uint64_t offset, std::uint32_t length) {
    std::string p = path_payload(handle);
    put_u64(p, offset);
    put_u32(p, length);
    pending[send(fxp_read, p)] = {offset, length};
  };
  for (;;) {
    // Remainders go first, and they are asked for even when no new chunk is due.
    while (pending.size() < in_flight && (!again.empty() || next < end)) {
      if (!again.empty()) {
        ask(again.back().first, again.back().second);
        again.pop_back();
      } else {
        auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, end - next));
        ask(next, length);
        next += length;
      }
    }
    if (pending.empty()) break;
    auto reply = receive();
    if (!reply) return std::unexpected(reply.error());
    auto it = pending.find(reply->id);
    // An answer to an abandoned request of an earlier call; it must not be taken for data of this
    // file.
    if (it == pending.end()) continue;
    auto [offset, length] = it->second;
    pending.erase(it);
    if (reply->type == fxp_status) {
      auto [code, text] = read_status(reply->body);
      if (code != fx_eof) {
        drain(pending);
        return std::unexpected(text);
      }
      // Requests run ahead of the end, so several may report it and the lowest offset wins. For
      // 100000 bytes the chunk at 98304 brings 1696, the rest asked at 100000 reports the end, and
      // end drops from 131072 to 100000.
      end = std::min(end, offset);
      continue;
    }
    if (reply->type != fxp_data) {
      drain(pending);
      return std::unexpected(unexpected_reply(reply->type));
    }
    Cursor c(reply->body);
    std::string_view bytes = c.string();
    if (!c.ok() || bytes.size() > length) {
      drain(pending);
      return std::unexpected(bad_reply());
    }
    if (offset >= end) continue;
    std::uint64_t stop = offset + bytes.size();
    // Answers may come out of order; a gap is filled with zeros until its own chunk arrives.
    if (data.size() < stop) data.resize(stop);
    std::memcpy(data.data() + offset, bytes.data(), bytes.size());
    paced.moved(bytes.size());
    // A short answer does not mean the end: 20000 of 32768 bytes at offset 0 lead to a request for
    // 12768 at 20000.
    if (bytes.size() < length) again.emplace_back(stop, length - static_cast<std::uint32_t>(bytes.size()));
  }
  // Cuts off bytes stored from beyond an end that was reported only afterwards.
  if (data.size() > end) data.resize(end);
  return data;
}

SftpResult<void> SftpClient::write_all(std::string_view handle, std::span<const unsigned char> bytes) {
  std::map<std::uint32_t, std::pair<std::uint64_t, std::uint32_t>> pending;
  std::uint64_t next = 0;
  Paced paced(*this);
  for (;;) {
    while (pending.size() < in_flight && next < bytes.size()) {
      auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, bytes.size() - next));
      std::string p = path_payload(handle);
      put_u64(p, next);
      put_string(p, std::string_view(reinterpret_cast<const char*>(bytes.data() + next), length));
      pending[send(fxp_write, p)] = {next, length};
      next += length;
    }
    // Success needs an acknowledgement for every chunk. Empty input sends no request and succeeds
    // at once.
    if (pending.empty()) return {};
    auto reply = receive();
    if (!reply) return std::unexpected(reply.error());
    auto it = pending.find(reply->id);
    if (it == pending.end()) continue;
    const std::uint32_t length = it->second.second;
    pending.erase(it);
    if (reply->type != fxp_status) {
      drain(pending);
      return std::unexpected(unexpected_reply(reply->type));
    }
    auto [code, text] = read_status(reply->body);
    if (code != fx_ok) {
      // Other chunks, even later ones, may have been written by now, so after an error the remote
      // file can hold any part of the bytes.
      drain(pending);
      return std::unexpected(text);
    }
    // Counted when the server confirms the chunk and not when it is sent, so queued data earns no
    // extra time.
    paced.moved(length);
  }
}

SftpResult<void> SftpClient::setstat(std::string_view path, const SftpAttributes& attributes) {
  std::string p = path_payload(path);
  put_attributes(p, attributes);
  return call_status(fxp_setstat, p);
}

SftpResult<void> SftpClient::rename(std::string_view from, std::string_view to) {
  std::string p = path_payload(from);
  put_string(p, to);
  return call_status(fxp_rename, p);
}

// Unlike the plain rename of version 3, this OpenSSH extension replaces an existing target. The
// request is sent without a look at extensions_; a server that refuses it answers with a status,
// which comes back as the error.
SftpResult<void> SftpClient::posix_rename(std::string_view from, std::string_view to) {
  std::string p = path_payload("posix-rename@openssh.com");
  put_string(p, from);
  put_string(p, to);
  return call_status(fxp_extended, p);
}

SftpResult<void> SftpClient::remove(std::string_view path) { return call_status(fxp_remove, path_payload(path)); }

SftpResult<std::string> SftpClient::opendir(std::string_view path) {
  return call_handle(fxp_opendir, path_payload(path));
}

SftpResult<std::optional<std::vector<SftpName>>> SftpClient::readdir(std::string_view handle) {
  auto reply = call(fxp_readdir, path_payload(handle));
  if (!reply) return std::unexpected(reply.error());
  if (reply->type == fxp_status) {
    auto [code, text] = read_status(reply->body);
    // The empty optional marks the end of the folder, apart from a reply that merely holds no
    // names.
    if (code == fx_eof) return std::optional<std::vector<SftpName>>();
    return std::unexpected(text);
  }
  if (reply->type != fxp_name) return std::unexpected(unexpected_reply(reply->type));
  Cursor c(reply->body);
  std::uint32_t count = c.u32();
  std::vector<SftpName> names;
  // The count comes from the server, so nothing is reserved from it, and the loop ends when the
  // body does. A cut entry discards the whole batch.
  for (std::uint32_t i = 0; i < count && c.ok(); ++i) {
    SftpName entry;
    entry.name = std::string(c.string());
    c.string();  // the long form, unused
    entry.attributes = c.attributes();
    names.push_back(std::move(entry));
  }
  if (!c.ok()) return std::unexpected(bad_reply());
  return std::optional<std::vector<SftpName>>(std::move(names));
}

}  // namespace bq::remote
