/*
 * Carries out the listing, reading and saving of remote files over FTPS, turning protocol failures
 * into sentences for the user. A task checks its path, has connect_ftps settle certificate trust
 * and sign in, works on that one connection and then quits it. Trust has to be settled first,
 * because the password goes out on the same connection, and binary mode is set last, before a
 * caller gets the connection. Listing bytes pass from the data connection into ListingReader,
 * which rebuilds lines across chunks and hands them to parse_listing_line. Saving prefers a
 * temporary file and a rename, and falls back to overwriting the target.
 */
#include "remote/ftp_files.h"

#include <re2/re2.h>

#include <cctype>
#include <ctime>
#include <sstream>

#include "platform/facility_names.h"
#include "remote/passwords.h"
#include "remote/remote_errors.h"
#include "remote/sftp_files.h"

namespace bq::remote {
namespace {

std::string lower(std::string text) {
  // The cast matters for bytes above 127: where char is signed they would reach std::tolower as
  // negative values, which is undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string& text) {
  auto start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// A line break would end the command early and leave the rest of the text to be read as another
// command.
const std::string line_break_refusal =
    "FTP can't send a path, user name or password that holds a line break or a NUL character.";

std::string secure_connection_error(const std::string& host, const FtpFailure& failure) {
  if (failure.lookup)
    return failure.text.empty() ? "Could not find " + host + "." : "Could not find " + host + ": " + failure.text;
  return "Could not open a secure connection to " + host + ": " + failure.text;
}

// Seconds since 1970 of an MLSD "modify" fact (YYYYMMDDHHMMSS[.sss], UTC).
std::optional<std::uint64_t> mlsd_time(const std::string& value) {
  // Fourteen characters cover the date and time, and a fraction after them is ignored.
  // "20240229120000" gives tm_year 124, tm_mon 1 and tm_mday 29, since std::tm counts years from
  // 1900 and months from 0.
  if (value.size() < 14) return std::nullopt;
  std::tm t{};
  try {
    t.tm_year = std::stoi(value.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(value.substr(4, 2)) - 1;
    t.tm_mday = std::stoi(value.substr(6, 2));
    t.tm_hour = std::stoi(value.substr(8, 2));
    t.tm_min = std::stoi(value.substr(10, 2));
    t.tm_sec = std::stoi(value.substr(12, 2));
  } catch (...) {
    // std::stoi throws on a field that doesn't start with a number, so a garbled fact costs the
    // entry its time but not its place in the listing.
    return std::nullopt;
  }
  std::time_t seconds = ::timegm(&t);
  if (seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(seconds);
}

// A whole number of decimal digits that fits; none otherwise.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  // Nineteen digits reach at most 9999999999999999999, below the 64-bit maximum of
  // 18446744073709551615, so the loop can't overflow. Any text of 20 digits is refused, even one
  // that would fit.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// Reads the date columns of a Unix listing as UTC, where `third` is either a clock time or a
// four-digit year. The std::stoi calls are unguarded, so the caller must pass digits, as the
// pattern in parse_listing_line ensures.
std::optional<std::uint64_t> unix_list_time(const std::string& month, const std::string& day,
                                            const std::string& third) {
  static const std::string months = "janfebmaraprmayjunjulaugsepoctnovdec";
  // The position in the table gives the month: "Mar" is found at 6, so month 2 counted from 0. A
  // match that straddles two names, such as "anf" at 1, isn't a multiple of 3 and is refused.
  auto at = months.find(lower(month));
  if (at == std::string::npos || at % 3 != 0) return std::nullopt;
  std::tm t{};
  t.tm_mon = static_cast<int>(at / 3);
  t.tm_mday = std::stoi(day);
  if (third.find(':') != std::string::npos) {
    std::time_t now = std::time(nullptr);
    std::tm today{};
    ::gmtime_r(&now, &today);
    t.tm_year = today.tm_year;
    t.tm_hour = std::stoi(third.substr(0, third.find(':')));
    t.tm_min = std::stoi(third.substr(third.find(':') + 1));
    std::time_t guess = ::timegm(&t);
    // A line with a clock time carries no year, so this year is tried first. Read on 10 January
    // 2025, "Dec 31 23:00" would land in December 2025 and is moved to 2024. The day of slack
    // keeps a file stamped slightly ahead, as by a server in another time zone, in the current
    // year.
    if (guess > now + 86400) {
      t.tm_year -= 1;
      guess = ::timegm(&t);
    }
    return guess < 0 ? std::nullopt : std::optional<std::uint64_t>(guess);
  }
  t.tm_year = std::stoi(third) - 1900;
  std::time_t seconds = ::timegm(&t);
  if (seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(seconds);
}

}  // namespace

// Takes the first line that holds a "=" and reads it up to its first space, where the path begins.
// " Type=file;Size=12;UNIX.mode=0644; /a.txt" gives type "file", size "12" and unix.mode "0644". A
// fact named twice keeps its last value, and a reply without facts gives an empty map.
std::map<std::string, std::string> mlst_facts(const std::string& reply) {
  std::map<std::string, std::string> facts;
  std::istringstream lines(reply);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find('=') == std::string::npos) continue;
    std::string text = trimmed(line);
    std::string part = text.substr(0, text.find(' '));
    std::istringstream pieces(part);
    std::string piece;
    while (std::getline(pieces, piece, ';')) {
      auto equals = piece.find('=');
      if (equals == std::string::npos) continue;
      facts[lower(trimmed(piece.substr(0, equals)))] = trimmed(piece.substr(equals + 1));
    }
    break;
  }
  return facts;
}

std::optional<RemoteEntry> parse_listing_line(std::string_view line, bool mlsd) {
  if (line.size() > listing_line_limit) return std::nullopt;
  auto named = [](RemoteEntry entry) -> std::optional<RemoteEntry> {
    if (entry.name.empty()) return std::nullopt;
    return entry;
  };
  if (mlsd) {
    // Only the first space separates facts from name, so "type=file;size=5; my notes.txt" keeps
    // the space inside "my notes.txt".
    auto space = line.find(' ');
    if (space == std::string::npos) return std::nullopt;
    auto facts = mlst_facts(std::string(line.substr(0, space)));
    RemoteEntry entry;
    entry.name = line.substr(space + 1);
    std::string type = lower(facts["type"]);
    entry.folder = type == "dir" || type == "cdir" || type == "pdir";
    // Here an unreadable size leaves the entry without one, whereas the LIST forms below drop the
    // whole line.
    if (!entry.folder && facts.contains("size")) entry.size = whole_number(facts["size"]);
    if (facts.contains("modify")) entry.modified = mlsd_time(facts["modify"]);
    return named(std::move(entry));
  }
  // RE2 takes linear time whatever the line holds; names are bytes, in any encoding.
  static const RE2::Options bytes = [] {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    return options;
  }();
  // A single \s stands before the name, so further leading spaces stay part of it. The fixed digit
  // counts also keep the later std::stoi calls from throwing.
  static const RE2 unix_form(
      R"(([\-dlbcps])[rwxsStT\-]{9}[+@.]?\s+\d+\s+\S+\s+\S+\s+(\d+)\s+(\w{3})\s+(\d{1,2})\s+(\d{1,2}:\d{2}|\d{4})\s(.+))",
      bytes);
  static const RE2 dos_form(R"((\d{2})-(\d{2})-(\d{2,4})\s+(\d{1,2}):(\d{2})([AP]M)\s+(<DIR>|\d+)\s+(.+))", bytes);
  const re2::StringPiece text(line.data(), line.size());
  std::string type, size, month, day, third, name;
  if (RE2::FullMatch(text, unix_form, &type, &size, &month, &day, &third, &name)) {
    RemoteEntry entry;
    entry.folder = type == "d";
    entry.name = name;
    // A link is listed as "name -> target" and only the name is kept. Without an arrow, find gives
    // npos and substr keeps the whole text.
    if (type == "l") entry.name = entry.name.substr(0, entry.name.find(" -> "));
    if (!entry.folder) {
      entry.size = whole_number(size);
      if (!entry.size) return std::nullopt;
    }
    entry.modified = unix_list_time(month, day, third);
    return named(std::move(entry));
  }
  std::string year, hour, minute, half;
  if (RE2::FullMatch(text, dos_form, &month, &day, &year, &hour, &minute, &half, &size, &name)) {
    RemoteEntry entry;
    entry.folder = size == "<DIR>";
    entry.name = name;
    if (!entry.folder) {
      entry.size = whole_number(size);
      if (!entry.size) return std::nullopt;
    }
    std::tm t{};
    int y = std::stoi(year);
    // Two-digit years from 70 to 99 belong to the 1900s and those from 00 to 69 to the 2000s: "99"
    // becomes 1999 and "24" becomes 2024, stored as 124.
    t.tm_year = (y < 100 ? (y < 70 ? 2000 + y : 1900 + y) : y) - 1900;
    t.tm_mon = std::stoi(month) - 1;
    t.tm_mday = std::stoi(day);
    // The remainder turns 12 into 0 before the afternoon is added, so 12 AM is 0, 12 PM is 12 and
    // 3 PM is 15.
    t.tm_hour = std::stoi(hour) % 12 + (half == "PM" ? 12 : 0);
    t.tm_min = std::stoi(minute);
    std::time_t seconds = ::timegm(&t);
    if (seconds >= 0) entry.modified = static_cast<std::uint64_t>(seconds);
    return named(std::move(entry));
  }
  return std::nullopt;
}

// A chunk may end anywhere, so the text after its last line break waits in partial_ for the next
// call: "ab" and then "c\r\n" make one line. The byte limit is checked before any parsing and
// counts skipped lines too. After an error each further call answers false, which stops the
// transfer.
bool ListingReader::take(std::string_view bytes) {
  if (!error_.empty()) return false;
  bytes_ += bytes.size();
  if (bytes_ > limits_.bytes) {
    error_ = listing_too_large_sentence(limits_);
    return false;
  }
  while (!bytes.empty()) {
    auto end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end);
    if (!skipping_) {
      // The extra byte leaves room for the "\r" that line() strips, so a name line of exactly
      // listing_line_limit bytes still gets read.
      if (partial_.size() + piece.size() > listing_line_limit + 1) {
        skipping_ = true;  // too long to read: dropped up to its line break
        partial_.clear();
      } else {
        partial_.append(piece);
      }
    }
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
    if (!skipping_ && !line(partial_)) return false;
    partial_.clear();
    skipping_ = false;
  }
  return true;
}

bool ListingReader::finish() {
  if (!error_.empty()) return false;
  // The order matters: an overlong last line is dropped and an empty rest is fine, so line() sees
  // only a real unfinished line. Clearing partial_ afterwards keeps a second call from adding the
  // entry again.
  bool read = skipping_ || partial_.empty() || line(partial_);
  partial_.clear();
  skipping_ = false;
  return read;
}

bool ListingReader::line(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  auto entry = parse_listing_line(text, mlsd_);
  // Unreadable lines, such as the "total 12" heading of a Unix listing, are passed over without
  // ending the listing. They don't count towards the entry limit, nor do "." and "..".
  if (!entry || entry->name == "." || entry->name == "..") return true;
  // Checked before adding, so a folder with exactly the permitted number of entries is listed and
  // the next entry fails it.
  if (entries_.size() == limits_.entries) {
    error_ = too_many_entries_sentence(limits_);
    return false;
  }
  entries_.push_back(std::move(*entry));
  return true;
}

std::expected<std::unique_ptr<FtpConnection>, std::string> connect_ftps(const ConfigFolder& folder, const Login& login,
                                                                        const TransferPace& pace) {
  const Server& server = login.server;
  const std::string host = trim_space(server.host);
  const std::string user = trim_space(server.user);
  if (!fits_control_line(user) || (login.password && !fits_control_line(*login.password))) {
    return std::unexpected(line_break_refusal);
  }
  auto stored = lookup_trusted_server(folder, server);
  if (!stored) return std::unexpected(stored.error());

  std::optional<std::string> seen;
  std::unique_ptr<FtpConnection> ftp;
  // The system judges when that was stored earlier, or when nothing is stored and the user has
  // accepted no fingerprint. Otherwise the connection is pinned, and a stored fingerprint outranks
  // the one in login.trust_key.
  const bool by_system = (*stored && **stored == trusted_by_system) || (!*stored && !login.trust_key);
  if (by_system) {
    auto validated = FtpConnection::open(host, server.port, {true, std::nullopt}, seen, pace);
    if (!validated) {
      if (!validated.error().tls) return std::unexpected(secure_connection_error(host, validated.error()));
      // Only to learn the certificate.
      std::optional<std::string> learned;
      // With neither validation nor an expected fingerprint this handshake fails once the
      // certificate has been seen, so no password can follow it. If it learns nothing, the first
      // failure is the one reported.
      auto second = FtpConnection::open(host, server.port, {false, std::nullopt}, learned, pace);
      if (learned) {
        return std::unexpected(
            remote_error_owned(*stored ? "certificate-changed" : "certificate-untrusted", std::move(*learned)));
      }
      return std::unexpected(secure_connection_error(host, validated.error()));
    }
    ftp = std::move(*validated);
    // Trust is recorded only after a connection succeeded under it, and only when nothing was
    // stored before.
    if (!*stored) {
      if (auto kept = set_trusted_server(folder, server, std::string(trusted_by_system)); !kept) {
        return std::unexpected(kept.error());
      }
    }
  } else {
    const std::string expected = *stored ? **stored : *login.trust_key;
    auto pinned = FtpConnection::open(host, server.port, {false, expected}, seen, pace);
    if (!pinned) {
      // A certificate that matches the pin means something else went wrong, so only a different
      // one is reported as changed or untrusted.
      if (seen && *seen != expected) {
        return std::unexpected(
            remote_error_owned(*stored ? "certificate-changed" : "certificate-untrusted", std::move(*seen)));
      }
      return std::unexpected(secure_connection_error(host, pinned.error()));
    }
    ftp = std::move(*pinned);
    if (!*stored) {
      if (auto kept = set_trusted_server(folder, server, expected); !kept) return std::unexpected(kept.error());
    }
  }

  // A Login is used as the holder because its destructor wipes the password, on the early returns
  // as well.
  Login secrets;
  secrets.password = login.password ? login.password : read_credential(credential_target(server));
  if (!secrets.password) return std::unexpected(remote_error("password-needed", "password"));
  // A password from the keyring wasn't covered by the check at the top.
  if (!fits_control_line(*secrets.password)) return std::unexpected(line_break_refusal);
  if (auto signed_in = ftp->sign_in(user, *secrets.password); !signed_in) {
    if (signed_in.error().code == 530) return std::unexpected(remote_error("sign-in-failed", user));
    return std::unexpected("Could not sign in to " + host + ": " + signed_in.error().text);
  }
  // Comes after the sign-in so that a rejected password is never remembered.
  if (auto remembered = remember_password(login); !remembered) return std::unexpected(remembered.error());
  // Binary type keeps the server from converting line endings in transferred files.
  if (auto image = ftp->command("TYPE I", 200); !image) return std::unexpected(image.error().text);
  return ftp;
}

std::expected<RemoteListing, std::string> ftp_list_folder(FtpConnection& ftp, const std::string& path,
                                                          const ListingLimits& limits) {
  if (!fits_control_line(path)) return std::unexpected(line_break_refusal);
  // One deadline spans all the commands of the listing. The work sits in a lambda so that each of
  // its returns still reaches clear_deadline.
  ftp.set_deadline(std::chrono::steady_clock::now() + limits.time, listing_too_late_sentence(limits));
  auto listed = [&]() -> std::expected<RemoteListing, std::string> {
    if (!path.empty()) {
      if (auto changed = ftp.command("CWD " + path, 250); !changed) {
        return std::unexpected("Could not open the folder: " + changed.error().text);
      }
    }
    auto pwd = ftp.command("PWD", 257);
    if (!pwd) return std::unexpected(pwd.error().text);
    RemoteListing listing;
    auto open = pwd->text.find('"');
    auto close = pwd->text.rfind('"');
    if (open != std::string::npos && close > open) {
      listing.path = pwd->text.substr(open + 1, close - open - 1);
      // A quote inside the name is doubled.
      for (std::size_t at = 0; (at = listing.path.find("\"\"", at)) != std::string::npos; ++at)
        listing.path.erase(at, 1);
    }
    for (const char* command : {"MLSD", "LIST"}) {
      ListingReader reader(command == std::string_view("MLSD"), limits);
      auto received = ftp.receive(command, [&](std::string_view bytes) { return reader.take(bytes); });
      // The reader's error comes first, because receive also ends when take answers false and the
      // limit is then the real reason.
      if (!reader.error().empty()) return std::unexpected(reader.error());
      if (received) {
        if (!reader.finish()) return std::unexpected(reader.error());
        listing.entries = std::move(reader.entries());
        return listing;
      }
      // Only a server that refuses MLSD is asked for LIST.
      if (received.error().code == 0 || command == std::string_view("LIST"))
        return std::unexpected(received.error().text);
    }
    return std::unexpected(std::string("The server could not list the folder."));
  }();
  ftp.clear_deadline();
  return listed;
}

std::expected<std::string, std::string> ftp_read_file(FtpConnection& ftp, const std::string& path) {
  if (!fits_control_line(path)) return std::unexpected(line_break_refusal);
  // SIZE only saves a pointless download: a failed or unreadable answer is ignored. substr(4)
  // skips the code, so "213 1200" gives 1200. The check after the download covers a server that
  // named no size or too small a one.
  if (auto size = ftp.command("SIZE " + path, 213); size && size->text.size() > 4) {
    auto bytes = whole_number(trimmed(size->text.substr(4)));
    if (bytes && *bytes > remote_file_limit) return std::unexpected(std::string(too_large_sentence));
  }
  auto bytes = ftp.download("RETR " + path, remote_file_limit);
  if (bytes && bytes->size() > remote_file_limit) return std::unexpected(std::string(too_large_sentence));
  if (!bytes) return std::unexpected("Could not download the file: " + bytes.error().text);
  return std::move(*bytes);
}

std::expected<void, std::string> ftp_write_file(FtpConnection& ftp, const std::string& path,
                                                std::span<const unsigned char> bytes) {
  if (!fits_control_line(path)) return std::unexpected(line_break_refusal);
  auto in_place = [&]() -> std::expected<void, std::string> {
    if (auto stored = ftp.upload("STOR " + path, bytes); !stored) {
      return std::unexpected("Could not save the file: " + stored.error().text);
    }
    return {};
  };
  auto target = ftp.command("MLST " + path, 250);
  if (!target) return in_place();
  auto facts = mlst_facts(target->text);
  const std::string mode = facts["unix.mode"];
  // The rename gives the path a new file, so it is tried only for a plain file whose mode is known
  // and can be copied. Requiring octal digits also keeps other text out of the SITE CHMOD line.
  if (lower(facts["type"]) != "file" || mode.empty() || mode.find_first_not_of("01234567") != std::string::npos) {
    return in_place();
  }
  const std::string temporary = temp_save_path(path);
  auto abandon = [&] {
    (void)ftp.command("DELE " + temporary, 250);
    return in_place();
  };
  if (auto uploaded = ftp.upload("STOR " + temporary, bytes); !uploaded) {
    (void)ftp.command("DELE " + temporary, 250);
    // A 5xx reply is a lasting refusal, for instance of new files in that folder, so the target is
    // written directly. After other failures the save stops with the target untouched.
    if (uploaded.error().code >= 500) return in_place();
    return std::unexpected("Could not upload the file: " + uploaded.error().text);
  }
  if (!ftp.command("SITE CHMOD " + mode + " " + temporary, 200)) return abandon();
  auto copy = ftp.command("MLST " + temporary, 250);
  if (!copy) return abandon();
  auto copied = mlst_facts(copy->text);
  auto plain = [](std::map<std::string, std::string>& f, const char* name) -> std::optional<std::string> {
    auto it = f.find(name);
    if (it == f.end()) return std::nullopt;
    std::string value = it->second;
    // Leading zeros are dropped so that "0644" equals "644". A fact missing from both files counts
    // as equal, one missing from a single file as different, and then the temporary file is given
    // up.
    value.erase(0, value.find_first_not_of('0') == std::string::npos ? value.size() : value.find_first_not_of('0'));
    return value;
  };
  for (const char* name : {"unix.mode", "unix.uid", "unix.gid", "unix.owner", "unix.group"}) {
    if (plain(facts, name) != plain(copied, name)) return abandon();
  }
  if (!ftp.command("RNFR " + temporary, 350) || !ftp.command("RNTO " + path, 250)) return abandon();
  return {};
}

std::expected<RemoteListing, std::string> ftp_list_task(const ConfigFolder& folder, const Login& login,
                                                        const std::string& path) {
  // Checked before connecting, so a path that can't be sent costs no sign-in.
  if (!fits_control_line(path)) return std::unexpected(line_break_refusal);
  auto ftp = connect_ftps(folder, login);
  if (!ftp) return std::unexpected(ftp.error());
  auto listing = ftp_list_folder(**ftp, path);
  (*ftp)->quit();
  return listing;
}

std::expected<std::string, std::string> ftp_open_task(const ConfigFolder& folder, const Login& login,
                                                      const std::string& path) {
  if (!fits_control_line(path)) return std::unexpected(line_break_refusal);
  auto ftp = connect_ftps(folder, login);
  if (!ftp) return std::unexpected(ftp.error());
  auto bytes = ftp_read_file(**ftp, path);
  (*ftp)->quit();
  return bytes;
}

std::expected<void, std::string> ftp_save_task(const ConfigFolder& folder, const Login& login, const std::string& path,
                                               std::span<const unsigned char> bytes,
                                               const std::optional<std::string>& expected) {
  if (!fits_control_line(path)) return std::unexpected(line_break_refusal);
  auto ftp = connect_ftps(folder, login);
  if (!ftp) return std::unexpected(ftp.error());
  auto saved = [&]() -> std::expected<void, std::string> {
    // With a stamp to compare, the file is read again on this connection, and a failed read or a
    // mismatch returns before anything is written. Without one, the file is written
    // unconditionally.
    if (expected) {
      auto current = ftp_read_file(**ftp, path);
      if (!current) return std::unexpected(current.error());
      auto same = check_remote_stamp(
          std::span(reinterpret_cast<const unsigned char*>(current->data()), current->size()), *expected, path);
      if (!same) return same;
    }
    return ftp_write_file(**ftp, path, bytes);
  }();
  (*ftp)->quit();
  return saved;
}

}  // namespace bq::remote
