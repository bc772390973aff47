/*
 * Serves the requests on large files: reading pages, finding lines, searching, replacing,
 * comparing and editing bytes. Each handler receives its arguments already read into a struct,
 * makes one call into `large`, and gives the result to `answer`, with `record_json` as the writer
 * where the result is a record. Page bytes are the exception and leave as a raw body. The handlers
 * hold no state of their own, and the regex search alone draws on the context.
 */
#include "bridge_args_large.h"

#include "bridge/commands_documents.h"
#include "bridge/raw_body.h"
#include "bridge_writers.h"
#include "compare/binary_compare.h"
#include "large/byte_edit.h"
#include "large/large_text_multiline.h"
#include "large/large_text_regex.h"
#include "large/line_index.h"
#include "large/page_edit.h"

namespace bq::bridge {

Reply read_page(ReadPageArgs args, Context&) {
  auto bytes = large::read_page(args.path, args.offset, args.length);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The vector is moved, not copied, since nothing here needs the page after it is handed over.
  return raw_body(std::move(*bytes));
}

Reply read_text_page(ReadTextPageArgs args, Context&) {
  return answer(large::read_text_page(args.path, args.offset, args.expected, args.encoding), record_json);
}

Reply large_text_line_at(LargeTextLineAtArgs args, Context&) {
  return answer(large::large_text_line_at(args.path, args.expected, args.encoding, args.offset), record_json);
}

// No writer is passed: the result is a plain value, not a record with fields.
Reply large_text_line_start(LargeTextLineStartArgs args, Context&) {
  return answer(large::large_text_line_start(args.path, args.expected, args.encoding, args.line));
}

Reply save_text_page(SaveTextPageArgs args, Context&) {
  return answer(large::save_text_page(args.path, args.offset, args.expected, args.encoding, args.text, args.backup,
                                      args.expected_hash),
                record_json);
}

Reply patch_bytes(PatchBytesArgs args, Context&) {
  // A view, not a copy: it points into `args.previous`, which lives until the handler returns
  // because `args` is held by value. An absent list stays nullopt, while a list that is present
  // but empty becomes a span of length 0, so the two remain distinct for the patch.
  std::optional<std::span<const std::uint8_t>> previous_bytes;
  if (args.previous) previous_bytes = std::span<const std::uint8_t>(*args.previous);
  return answer(large::patch_bytes(args.path, args.offset, args.bytes, args.expected, previous_bytes, args.backup));
}

Reply splice_bytes(SpliceBytesArgs args, Context&) {
  return answer(large::splice_bytes(args.path, args.offset, args.remove, args.insert, args.expected, args.backup),
                record_json);
}

Reply find_large_text_regex(FindLargeTextRegexArgs args, Context& context) {
  // The context supplies the helpers of the blocking pool, which the search takes as its third
  // argument.
  return answer(large::find_large_text_regex(args.path, args.query, blocking_pool_helpers(context)), record_json);
}

Reply replace_large_text(ReplaceLargeTextArgs args, Context&) {
  return answer(large::replace_large_text(args.path, args.request), record_json);
}

// Nothing about the outcome is reported: the reply is null once the call returns.
Reply discard_multiline_snapshot(DiscardMultilineSnapshotArgs args, Context&) {
  large::discard_multiline_snapshot(args.paths);
  return Json(nullptr);
}

Reply compare_binary(CompareBinaryArgs args, Context&) {
  return answer(large::compare_binary(args.left, args.right), record_json);
}

Reply find_bytes(FindBytesArgs args, Context&) {
  return answer(large::find_bytes(args.path, args.expected, args.pattern, args.cursor, args.backwards, args.inclusive,
                                  args.text_encoding),
                record_json);
}

Reply find_ascii_regex(FindAsciiRegexArgs args, Context&) {
  return answer(
      large::find_ascii_regex(args.path, args.expected, args.query, args.cursor, args.backwards, args.inclusive),
      record_json);
}

Reply replace_hex_matches(ReplaceHexMatchesArgs args, Context&) {
  return answer(large::replace_hex_matches(args.path, args.expected, args.query, args.start, args.replacement,
                                           args.confirmed_count, args.backup),
                record_json);
}

}  // namespace bq::bridge
