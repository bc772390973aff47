#include "app/forwarding.h"

namespace bq::app {
namespace {

// Length of the valid UTF-8 sequence at `at`, or 0.
std::size_t valid_sequence(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b = byte(at);
  if (b < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) n = 2;
  else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (at + n > s.size()) return 0;
  if (byte(at + 1) < lo || byte(at + 1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return n;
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
    std::size_t n = valid_sequence(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
      // A truncated sequence counts as one replacement: skip its continuation bytes.
      while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80 &&
             valid_sequence(bytes, i) == 0) {
        ++i;
      }
    }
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
