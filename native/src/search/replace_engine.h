// Replace All over a text held in memory: every match of a compiled pattern
// replaced, the text's own line breaks kept, with the count and short samples
// of what changed. Nothing here touches a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_pattern.h"

namespace bq::workspace {

// The largest new text, in UTF-8 bytes.
inline constexpr std::size_t max_replacement_size = 16 * 1024 * 1024;
inline constexpr std::size_t max_replacement_samples = 12;
inline constexpr std::size_t sample_characters = 1000;
inline constexpr std::size_t sample_context = 80;

inline constexpr std::string_view replacement_too_large_text = "Replacement exceeds the text editor size limit.";

struct StagedReplacement {
  std::string text;
  std::uint64_t count = 0;
  std::string sample_before;
  std::string sample_after;
};

// Appends `piece`, whose line breaks are LF, writing each LF as `line_break`;
// with an LF break, a piece that starts with LF right after a CR gets a CR
// first, so the two never read as one CR LF break.
void push_text_with_crlf(std::string& out, std::string_view piece, std::string_view line_break);

// Replaces every match. `regex`: the replacement is a template. Across lines
// the whole text is matched at once, else each line alone. With `special`
// pieces each match becomes the pieces joined by the match's own line break.
std::expected<StagedReplacement, std::string> replace_in_text(std::string_view text, const SearchPattern& pattern,
                                                              std::string_view replacement, bool regex,
                                                              bool across_lines,
                                                              const std::optional<std::vector<std::string>>& special);

struct StageRequest {
  std::string text;
  std::string query;
  std::string replacement;
  bool regex = false;
  bool case_sensitive = false;
  bool whole_word = false;
  bool across_lines = false;
  std::optional<std::vector<std::string>> special_replacement;
};

// Whether a replacement runs across lines: special pieces, the flag, or a
// query holding a CR or LF character.
bool replaces_across_lines(std::string_view query, bool across_lines, bool special);

// Builds the pattern and replaces in the request's text.
std::expected<StagedReplacement, std::string> stage_replacement(const StageRequest& request);

}  // namespace bq::workspace
