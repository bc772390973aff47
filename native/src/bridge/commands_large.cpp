#include "bridge/commands_large.h"

#include "bridge/commands_documents.h"
#include "bridge/encoding_reader.h"
#include "bridge/hex_readers.h"
#include "bridge/large_text_readers.h"
#include "bridge/raw_body.h"
#include "bridge/search_readers.h"
#include "bridge_writers.h"
#include "compare/binary_compare.h"
#include "large/byte_edit.h"
#include "large/large_text_multiline.h"
#include "large/large_text_regex.h"
#include "large/line_index.h"
#include "large/page_edit.h"

namespace bq::bridge {

using documents::Encoding;
using documents::SaveBackup;

Reply read_page(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto offset = args.required<std::uint64_t>("offset");
  auto length = args.required<std::uint64_t>("length");
  auto bytes = large::read_page(path, offset, length);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return raw_body(std::move(*bytes));
}

Reply read_text_page(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto offset = args.required<std::uint64_t>("offset");
  auto expected = args.required<std::string>("expected");
  auto encoding = args.required<Encoding>("encoding");
  return answer(large::read_text_page(path, offset, expected, encoding), record_json);
}

Reply large_text_line_at(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  auto encoding = args.required<Encoding>("encoding");
  auto offset = args.required<std::uint64_t>("offset");
  return answer(large::large_text_line_at(path, expected, encoding, offset), record_json);
}

Reply large_text_line_start(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  auto encoding = args.required<Encoding>("encoding");
  auto line = args.required<std::uint64_t>("line");
  return answer(large::large_text_line_start(path, expected, encoding, line));
}

Reply save_text_page(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto offset = args.required<std::uint64_t>("offset");
  auto expected = args.required<std::string>("expected");
  auto encoding = args.required<Encoding>("encoding");
  auto text = args.required<TextToEncode>("text");
  auto backup = args.optional<SaveBackup>("backup");
  auto expected_hash = args.optional<std::string>("expectedHash");
  return answer(large::save_text_page(path, offset, expected, encoding, text, backup, expected_hash), record_json);
}

Reply patch_bytes(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto offset = args.required<std::uint64_t>("offset");
  auto bytes = args.required<std::vector<std::uint8_t>>("bytes");
  auto expected = args.required<std::string>("expected");
  auto previous = args.optional<std::vector<std::uint8_t>>("previous");
  auto backup = args.optional<SaveBackup>("backup");
  std::optional<std::span<const std::uint8_t>> previous_bytes;
  if (previous) previous_bytes = std::span<const std::uint8_t>(*previous);
  return answer(large::patch_bytes(path, offset, bytes, expected, previous_bytes, backup));
}

Reply splice_bytes(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto offset = args.required<std::uint64_t>("offset");
  auto remove = args.required<std::vector<std::uint8_t>>("remove");
  auto insert = args.required<std::vector<std::uint8_t>>("insert");
  auto expected = args.required<std::string>("expected");
  auto backup = args.optional<SaveBackup>("backup");
  return answer(large::splice_bytes(path, offset, remove, insert, expected, backup), record_json);
}

Reply find_large_text_regex(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto query = args.required<large::FindRegex>("query");
  return answer(large::find_large_text_regex(path, query), record_json);
}

Reply replace_large_text(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto request = args.required<large::ReplaceText>("request");
  return answer(large::replace_large_text(path, request), record_json);
}

Reply discard_multiline_snapshot(const Args& args, Context&) {
  auto paths = args.required<std::vector<Path>>("paths");
  large::discard_multiline_snapshot(paths);
  return Json(nullptr);
}

Reply compare_binary(const Args& args, Context&) {
  auto left = args.required<Path>("left");
  auto right = args.required<Path>("right");
  return answer(large::compare_binary(left, right), record_json);
}

Reply find_bytes(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  auto pattern = args.required<std::vector<std::uint8_t>>("pattern");
  auto cursor = args.required<std::uint64_t>("cursor");
  auto backwards = args.required<bool>("backwards");
  auto inclusive = args.required<bool>("inclusive");
  auto text_encoding = args.optional<documents::Encoding>("textEncoding");
  return answer(large::find_bytes(path, expected, pattern, cursor, backwards, inclusive, text_encoding), record_json);
}

Reply find_ascii_regex(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  auto query = args.required<std::string>("query");
  auto cursor = args.required<std::uint64_t>("cursor");
  auto backwards = args.required<bool>("backwards");
  auto inclusive = args.required<bool>("inclusive");
  return answer(large::find_ascii_regex(path, expected, query, cursor, backwards, inclusive), record_json);
}

Reply replace_hex_matches(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  auto query = args.required<large::HexReplaceQuery>("query");
  auto start = args.required<std::uint64_t>("start");
  auto replacement = args.required<std::vector<std::uint8_t>>("replacement");
  auto confirmed_count = args.optional<std::uint64_t>("confirmedCount");
  auto backup = args.optional<documents::SaveBackup>("backup");
  return answer(large::replace_hex_matches(path, expected, query, start, replacement, confirmed_count, backup),
                record_json);
}

}  // namespace bq::bridge
