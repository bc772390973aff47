// Counting line breaks fast, for line numbers found only when a match needs
// one: CR LF is one break, and so are a lone CR and a lone LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bq::workspace {

// The line breaks in `text`; a CR LF pair cut by the end of `text` counts its
// CR as a break of its own.
std::uint64_t count_line_breaks(std::string_view text);

// Where the line that holds offset `at` of `text` starts, looking back no
// further than `from` (a line start). An offset on a line break belongs to
// the line that break ends.
std::size_t line_start_before(std::string_view text, std::size_t from, std::size_t at);

}  // namespace bq::workspace
