/*
 * Packs a launch's working folder and arguments into one byte string and unpacks it again, also
 * accepting the older "|"-separated kind. Both directions pass each piece through the UTF-8
 * repair, so decoded text is valid whatever the sender wrote.
 */
#include "app/forwarding.h"

#include "documents/utf8.h"

namespace bq::app {
namespace {

// Yields at least one part, even for empty data, so the decoder can take the front unchecked.
// Empty parts are kept, which preserves empty arguments.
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
    // The older text ends at its first NUL, or at the end of the data if there is none.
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
