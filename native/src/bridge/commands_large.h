// Bridge handlers of the large commands: large-text pages and their line
// index, the page save, search and Replace All in large texts, and the hex
// view's raw bytes and byte edits.
#pragma once

#include "bridge/command.h"
#include "large/large_text.h"

namespace bq::bridge {

Reply read_page(const Args& args, Context& context);
Reply read_text_page(const Args& args, Context& context);
Reply large_text_line_at(const Args& args, Context& context);
Reply large_text_line_start(const Args& args, Context& context);
Reply save_text_page(const Args& args, Context& context);
Reply patch_bytes(const Args& args, Context& context);
Reply splice_bytes(const Args& args, Context& context);
Reply compare_binary(const Args& args, Context& context);

// path, query (FindRegex) -> LargeRegexMatch or null.
Reply find_large_text_regex(const Args& args, Context& context);
// path, request (ReplaceText) -> LargeReplaceResult.
Reply replace_large_text(const Args& args, Context& context);
// paths (list of texts) -> null.
Reply discard_multiline_snapshot(const Args& args, Context& context);

// Async; path, expected, pattern, cursor, backwards, inclusive, textEncoding?.
Reply find_bytes(const Args& args, Context& context);
// Async; path, expected, query, cursor, backwards, inclusive.
Reply find_ascii_regex(const Args& args, Context& context);
// Async; path, expected, query, start, replacement, confirmedCount?, backup?.
Reply replace_hex_matches(const Args& args, Context& context);

}  // namespace bq::bridge
