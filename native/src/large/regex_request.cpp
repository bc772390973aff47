/*
 * Cuts matched text between characters, and expands a replacement template only once an upper
 * bound on the result has passed the limit.
 */
#include "large/regex_request.h"

#include <algorithm>
#include <limits>

#include "search/replace_template.h"

namespace bq::large {

std::string cut_match_text(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Count lead bytes; the cut falls before the 65,537th character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // The cut falls just before a lead byte, so no character is split; exactly 65,536 characters
      // come back whole.
      if (characters == max_match_text_characters) return std::string(text.substr(0, i));
      ++characters;
    }
  }
  return std::string(text);
}

std::expected<void, std::string> check_capture_expansion(const workspace::Captures& match, std::string_view replacement,
                                                         std::size_t dollars, std::string& out) {
  std::uint64_t span = 0;
  for (std::size_t i = 0; i < match.size(); ++i) {
    if (const auto& group = match.span(i)) span = std::max<std::uint64_t>(span, group->size());
  }
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t bound = replacement.size();
  const std::uint64_t references = dollars;
  // Dividing keeps the test itself from overflowing, and a zero span is ruled out first. A 5-byte
  // template with 2 dollars and a longest group of 10 bytes gives 5 + 2 * 10 = 25.
  if (span != 0 && references > (most - bound) / span) {
    bound = most;
  } else {
    bound += references * span;
  }
  if (bound > max_capture_expansion) {
    return std::unexpected("A capture expansion could exceed 32 MiB. Shorten the replacement template.");
  }
  out.clear();
  workspace::expand_template(replacement, match, out);
  return {};
}

}  // namespace bq::large
