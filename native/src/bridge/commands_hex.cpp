/*
 * Answers the hex view's search and replace requests. Each handler reads its arguments by key,
 * hands them to the function of the same name in `large`, and turns the outcome into a reply: an
 * error is passed back as it came, a result goes through its own JSON writer. No state is kept
 * between calls and the context is unused, so a request has to carry the whole position, including
 * the cursor to search from.
 */
#include "bridge/commands_hex.h"

#include "bridge/commands_documents.h"
#include "bridge/encoding_reader.h"
#include "bridge/hex_readers.h"

namespace bq::bridge {

Reply find_bytes(const Args& args, Context&) {
  auto path = args.required<std::string>("path");
  auto expected = args.required<std::string>("expected");
  auto pattern = args.required<std::vector<std::uint8_t>>("pattern");
  auto cursor = args.required<std::uint64_t>("cursor");
  auto backwards = args.required<bool>("backwards");
  auto inclusive = args.required<bool>("inclusive");
  // May be left out. No default is filled in here, so the search itself sees that no encoding was
  // given.
  auto text_encoding = args.optional<documents::Encoding>("textEncoding");
  auto found = large::find_bytes(path, expected, pattern, cursor, backwards, inclusive, text_encoding);
  if (!found) return std::unexpected(found.error());
  return byte_match_json(*found);
}

Reply find_ascii_regex(const Args& args, Context&) {
  auto path = args.required<std::string>("path");
  auto expected = args.required<std::string>("expected");
  auto query = args.required<std::string>("query");
  auto cursor = args.required<std::uint64_t>("cursor");
  auto backwards = args.required<bool>("backwards");
  auto inclusive = args.required<bool>("inclusive");
  auto found = large::find_ascii_regex(path, expected, query, cursor, backwards, inclusive);
  if (!found) return std::unexpected(found.error());
  return ascii_regex_match_json(*found);
}

Reply replace_hex_matches(const Args& args, Context&) {
  auto path = args.required<std::string>("path");
  auto expected = args.required<std::string>("expected");
  auto query = args.required<large::HexReplaceQuery>("query");
  auto start = args.required<std::uint64_t>("start");
  auto replacement = args.required<std::vector<std::uint8_t>>("replacement");
  // The count and the backup mode are both passed on as optionals, which lets the replace tell a
  // missing confirmation from a confirmed count of 0.
  auto confirmed_count = args.optional<std::uint64_t>("confirmedCount");
  auto backup = args.optional<documents::SaveBackup>("backup");
  auto result = large::replace_hex_matches(path, expected, query, start, replacement, confirmed_count, backup);
  if (!result) return std::unexpected(result.error());
  return hex_replace_result_json(*result);
}

}  // namespace bq::bridge
