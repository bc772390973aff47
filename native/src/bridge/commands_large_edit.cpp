/*
 * Serves line lookups in large texts and three kinds of edit: saving a page, patching bytes and
 * splicing bytes. Each handler reads its arguments by key, calls the matching function in `large`,
 * and returns that function's error or its result as JSON. Every request also carries `expected`,
 * which is passed on untouched and not checked here. Page saves and splices share one result
 * writer, while the other replies are built in place.
 */
#include "bridge/commands_large_edit.h"

#include "bridge/commands_documents.h"
#include "bridge/commands_files.h"
#include "bridge/encoding_reader.h"
#include "large/byte_edit.h"
#include "large/line_index.h"
#include "large/page_edit.h"

namespace bq::bridge {

using documents::Encoding;
using documents::SaveBackup;

Reply large_text_line_at(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  auto encoding = args.required<Encoding>("encoding");
  auto offset = args.required<std::uint64_t>("offset");
  auto position = large::large_text_line_at(path, expected, encoding, offset);
  if (!position) return std::unexpected(position.error());
  // The position has no writer of its own, so the reply's two keys are set here by hand.
  Json out = Json::object();
  out["line"] = position->line;
  out["lines"] = position->lines;
  return out;
}

// Goes the other way from large_text_line_at: a line comes in, and the reply is one bare value
// instead of an object.
Reply large_text_line_start(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto expected = args.required<std::string>("expected");
  auto encoding = args.required<Encoding>("encoding");
  auto line = args.required<std::uint64_t>("line");
  auto start = large::large_text_line_start(path, expected, encoding, line);
  if (!start) return std::unexpected(start.error());
  return Json(*start);
}

Reply save_text_page(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto offset = args.required<std::uint64_t>("offset");
  auto expected = args.required<std::string>("expected");
  auto encoding = args.required<Encoding>("encoding");
  auto text = args.required<std::string>("text");
  auto backup = args.optional<SaveBackup>("backup");
  // Separate from `expected`, which is required: this one may be left out, and then reaches the
  // save as an empty optional.
  auto expected_hash = args.optional<std::string>("expectedHash");
  auto saved = large::save_text_page(path, offset, expected, encoding, text, backup, expected_hash);
  if (!saved) return std::unexpected(saved.error());
  return save_result_json(*saved);
}

Reply patch_bytes(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto offset = args.required<std::uint64_t>("offset");
  auto bytes = args.required<std::vector<std::uint8_t>>("bytes");
  auto expected = args.required<std::string>("expected");
  auto previous = args.optional<std::vector<std::uint8_t>>("previous");
  auto backup = args.optional<SaveBackup>("backup");
  // The span borrows from `previous`, so that vector has to outlive the call below; both are
  // locals of this handler. When the request has no previous bytes the optional stays empty, which
  // is not the same as a span of length 0.
  std::optional<std::span<const std::uint8_t>> previous_bytes;
  if (previous) previous_bytes = std::span<const std::uint8_t>(*previous);
  auto stamp = large::patch_bytes(path, offset, bytes, expected, previous_bytes, backup);
  if (!stamp) return std::unexpected(stamp.error());
  // A patch answers with the bare stamp, unlike a splice, which answers with a whole save result.
  return Json(*stamp);
}

Reply splice_bytes(const Args& args, Context&) {
  auto path = args.required<Path>("path");
  auto offset = args.required<std::uint64_t>("offset");
  // Both lists are required, so a request that only inserts must still send `remove`. Their
  // lengths are not compared here.
  auto remove = args.required<std::vector<std::uint8_t>>("remove");
  auto insert = args.required<std::vector<std::uint8_t>>("insert");
  auto expected = args.required<std::string>("expected");
  auto backup = args.optional<SaveBackup>("backup");
  auto saved = large::splice_bytes(path, offset, remove, insert, expected, backup);
  if (!saved) return std::unexpected(saved.error());
  return save_result_json(*saved);
}

}  // namespace bq::bridge
