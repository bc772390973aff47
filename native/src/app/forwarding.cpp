#include "app/forwarding.h"

namespace bq::app {
namespace {

// The UTF-8 sequence at `at`: its length and whether it is complete and valid.
// An invalid one is the longest prefix of a valid sequence (at least one byte),
// which becomes one U+FFFD.
struct Sequence {
  std::size_t length;
  bool valid;
};

Sequence sequence_at(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b = byte(at);
  if (b < 0x80) return {1, true};
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t length = 1;
  for (; length < n; ++length) {
    if (at + length >= s.size()) return {length, false};
    unsigned char c = byte(at + length);
    unsigned char low = length == 1 ? lo : 0x80, high = length == 1 ? hi : 0xBF;
    if (c < low || c > high) return {length, false};
  }
  return {n, true};
}

std::vector<std::string> split(std::string_view data, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    auto at = data.find(separator, start);
    parts.emplace_back(data.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    Sequence seq = sequence_at(bytes, i);
    if (seq.valid) out.append(bytes.substr(i, seq.length));
    else out += "\xEF\xBF\xBD";
    i += seq.length;
  }
  return out;
}

std::string encode_forwarding(std::string_view working_folder, const std::vector<std::string>& arguments) {
  std::string out = lossy_utf8(working_folder);
  for (const std::string& argument : arguments) {
    out += '\0';
    out += lossy_utf8(argument);
  }
  return out;
}

std::optional<Forwarded> decode_forwarding(std::uint32_t kind, std::string_view data) {
  std::vector<std::string> parts;
  if (kind == forward_kind) {
    parts = split(data, '\0');
  } else if (kind == legacy_forward_kind) {
    parts = split(data.substr(0, data.find('\0')), '|');
  } else {
    return std::nullopt;
  }
  Forwarded forwarded;
  forwarded.working_folder = lossy_utf8(parts.front());
  for (std::size_t i = 1; i < parts.size(); ++i) forwarded.arguments.push_back(lossy_utf8(parts[i]));
  return forwarded;
}

}  // namespace bq::app
