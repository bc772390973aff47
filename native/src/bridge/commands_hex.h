// Bridge handlers of the hex view's searches and Replace All.
#pragma once

#include "bridge/command.h"

namespace bq::bridge {

// Async; path, expected, pattern, cursor, backwards, inclusive, textEncoding?.
Reply find_bytes(const Args& args, Context& context);
// Async; path, expected, query, cursor, backwards, inclusive.
Reply find_ascii_regex(const Args& args, Context& context);
// Async; path, expected, query, start, replacement, confirmedCount?, backup?.
Reply replace_hex_matches(const Args& args, Context& context);

}  // namespace bq::bridge
