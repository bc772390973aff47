// Readers and writers of the large-text search and Replace All records, and
// the handlers of their commands (find_large_text_regex, replace_large_text,
// discard_multiline_snapshot), which run on the blocking pool.
#pragma once

#include "bridge/command.h"
#include "large/large_text.h"

namespace bq::bridge {

// A `ReplaceText` from an object by key (unknown keys ignored) or from an
// array in declaration order.
template <>
struct Reader<large::ReplaceText> {
  static Read<large::ReplaceText> read(const Json& value);
};

// {count, saved}: saved is a SaveResult or null.
Json large_replace_result_json(const large::LargeReplaceResult& result);

// path, query (FindRegex) -> LargeRegexMatch or null.
Reply find_large_text_regex(const Args& args, Context& context);
// path, request (ReplaceText) -> LargeReplaceResult.
Reply replace_large_text(const Args& args, Context& context);
// paths (list of texts) -> null.
Reply discard_multiline_snapshot(const Args& args, Context& context);

}  // namespace bq::bridge
