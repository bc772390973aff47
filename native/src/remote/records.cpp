/*
 * Cleans up and checks the server details a user enters, wipes passwords and words the sentences
 * about exceeded limits, with figures taken from the limits passed in.
 */
#include "remote/records.h"

#include <openssl/crypto.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "documents/utf8.h"

namespace bq::remote {

// OPENSSL_cleanse is used because a compiler may drop an ordinary overwrite of memory that is
// about to be freed.
Login::~Login() {
  if (password) OPENSSL_cleanse(password->data(), password->size());
}

std::string trim_space(std::string_view text) { return std::string(documents::trim_white_space(text)); }

std::string lower_case(std::string_view text) {
  // The root locale keeps the result independent of the user's language; Turkish rules would lower
  // "I" to a dotless letter.
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

// Returns the first problem as a sentence, or none when the server is usable.
std::optional<std::string> validate_server(const Server& server) {
  std::string host = trim_space(server.host);
  if (host.empty() || host.find_first_of(" /@\\") != std::string::npos) {
    return "Enter the server's name or address, such as " + std::string(sample_host) + ".";
  }
  if (trim_space(server.user).empty()) return std::string("Enter the user name for the server.");
  if (server.port == 0) return std::string("Enter a port from 1 to 65535.");
  return std::nullopt;
}

namespace {

// 100000 as "100,000".
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  // Working from the right leaves the positions still to come valid: 1234567 becomes "1234,567",
  // then "1,234,567".
  for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string duration_text(std::chrono::milliseconds time) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
  // Only whole minutes are given as minutes: 120 seconds is "2 minutes", but 90 stays "90
  // seconds".
  if (seconds >= 60 && seconds % 60 == 0) {
    return std::to_string(seconds / 60) + (seconds == 60 ? " minute" : " minutes");
  }
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

std::string too_many_entries_sentence(const ListingLimits& limits) {
  return "The folder has more than " + grouped(limits.entries) + " entries, too many to list.";
}

std::string listing_too_large_sentence(const ListingLimits& limits) {
  return "The folder's listing is larger than " + std::to_string(limits.bytes / (1024 * 1024)) +
         " MB, too large to show.";
}

std::string listing_too_late_sentence(const ListingLimits& limits) {
  return "The server took more than " + duration_text(limits.time) + " to list the folder.";
}

std::string too_slow_sentence(const TransferPace& pace) {
  return "The server was slower than " + std::to_string(pace.bytes_per_second / 1024) +
         " KB a second, so Brightquill stopped the transfer.";
}

}  // namespace bq::remote
