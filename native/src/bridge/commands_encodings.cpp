/*
 * Reads text or bytes and an encoding from a call's arguments and converts between them through
 * documents. Each handler reads its arguments in a fixed order before it converts anything.
 * encoded_character answers null for a part that cannot be encoded, while the other handlers
 * return the conversion's error sentence.
 */
#include "bridge/commands_encodings.h"

#include "bridge/encoding_reader.h"
#include "documents/hex_text.h"

namespace bq::bridge {

using documents::Encoding;

Reply encoded_character(const Args& args, Context&) {
  auto prefix = args.required<std::string>("prefix");
  auto character = args.required<std::string>("character");
  auto encoding = args.required<Encoding>("encoding");
  Json answer = Json::object();
  auto encoded_prefix = documents::encode_text(prefix, encoding);
  // The length is in encoded bytes, so a prefix of three characters that take two bytes each gives
  // 6. A prefix that fails leaves null here, and the character is still encoded below.
  answer["offset"] = encoded_prefix ? Json(encoded_prefix->size()) : Json(nullptr);
  auto bytes = documents::encode_hex_text(character, encoding);
  answer["bytes"] = bytes ? bytes_to_json(*bytes) : Json(nullptr);
  return answer;
}

Reply encode_hex_search_text(const Args& args, Context&) {
  auto text = args.required<std::string>("text");
  auto encoding = args.required<Encoding>("encoding");
  auto bytes = documents::encode_hex_search_bytes(text, encoding);
  // An encoding failure ends the call here, because the bytes may be dereferenced only on success.
  if (!bytes) return std::unexpected(bytes.error());
  return bytes_to_json(*bytes);
}

Reply encode_hex_replacement_text(const Args& args, Context&) {
  auto text = args.required<std::string>("text");
  auto encoding = args.required<Encoding>("encoding");
  auto bytes = documents::encode_hex_text(text, encoding);
  if (!bytes) return std::unexpected(bytes.error());
  return bytes_to_json(*bytes);
}

Reply preview_code_page(const Args& args, Context&) {
  auto bytes = args.required<std::vector<std::uint8_t>>("bytes");
  auto encoding = args.required<Encoding>("encoding");
  auto text = documents::preview_code_page(bytes, encoding);
  if (!text) return std::unexpected(text.error());
  return Json(std::move(*text));
}

}  // namespace bq::bridge
