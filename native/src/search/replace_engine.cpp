/*
 * Turns a text and a search request into the new text, a match count and before-and-after samples.
 * stage_replacement compiles the pattern and hands over to replace_in_text, which brings the
 * replacement to LF breaks and then works line by line or over the whole text. Both ways go
 * through the matches from left to right, copy the input between them and write each replacement
 * with the line break that belongs at that place. Either one gives up with an error once it finds
 * the output over max_replacement_size.
 */
#include "search/replace_engine.h"

#include <algorithm>

#include "documents/line_breaks.h"
#include "documents/utf8.h"
#include "search/replace_template.h"
#include "search/workspace_search.h"

namespace bq::workspace {
namespace {

bool ends_with_cr(const std::string& out) { return !out.empty() && out.back() == '\r'; }

// A CR at the end of the output and an LF at the start of the next piece
// would read as one break: a CR is put between them.
void guard_cr(std::string& out, std::string_view piece) {
  // Output "a\r" and piece "\nb" give "a\r\r\nb", which still reads as two breaks; joined directly
  // they would read as one.
  if (ends_with_cr(out) && !piece.empty() && piece.front() == '\n') out += '\r';
}

// The first `limit` characters of `text` from character `skip` on.
std::string_view characters(std::string_view text, std::size_t skip, std::size_t limit) {
  std::size_t at = 0;
  // Steps by whole UTF-8 characters, so the cut falls between characters; a skip beyond the end
  // gives an empty view.
  for (std::size_t n = 0; n < skip && at < text.size(); ++n) documents::next_utf8(text, at);
  std::size_t end = at;
  for (std::size_t n = 0; n < limit && end < text.size(); ++n) documents::next_utf8(text, end);
  return text.substr(at, end - at);
}

// The number of leading characters two texts share.
std::size_t shared_characters(std::string_view a, std::string_view b) {
  std::size_t at = 0;
  std::size_t count = 0;
  while (at < a.size() && at < b.size()) {
    std::size_t i = at;
    std::size_t j = at;
    const char32_t x = documents::next_utf8(a, i);
    const char32_t y = documents::next_utf8(b, j);
    if (x != y || i != j) break;
    at = i;
    ++count;
  }
  return count;
}

// The break of a line found by next_line, or `fallback` for a last line without one.
std::string_view break_of(std::string_view text, const TextLine& line, std::string_view fallback) {
  return line.break_length == 0 ? fallback : text.substr(line.start + line.length, line.break_length);
}

// The first line break of a text, or LF when it has none.
std::string_view first_break(std::string_view text) {
  std::size_t cursor = 0;
  while (auto line = next_line(text, cursor)) {
    if (line->break_length > 0) return text.substr(line->start + line->length, line->break_length);
  }
  return "\n";
}

// The next match; with `regex` its groups too, for the template.
std::optional<MatchSpan> next_match(MatchIterator& matches, bool regex, Captures& groups) {
  if (!regex) return matches.next();
  if (!matches.next(groups)) return std::nullopt;
  return groups.whole();
}

std::unexpected<std::string> too_large() { return std::unexpected(std::string(replacement_too_large_text)); }

std::expected<StagedReplacement, std::string> replace_per_line(std::string_view text, const SearchPattern& pattern,
                                                               const std::string& replacement, bool regex) {
  StagedReplacement result;
  std::string& out = result.text;
  out.reserve(text.size());
  const std::string_view text_break = first_break(text);
  // Groups come from a single line and hold no break of their own, so only an LF in the template
  // calls for the detour through a separate string whose breaks are translated.
  const bool template_has_lf = replacement.find('\n') != std::string::npos;
  std::size_t samples = 0;
  std::size_t cursor = 0;
  std::uint64_t number = 0;
  Captures groups;
  while (auto line = next_line(text, cursor)) {
    ++number;
    const std::string_view view = text.substr(line->start, line->length);
    const std::string_view line_break = break_of(text, *line, text_break);
    const std::size_t line_start = out.size();
    MatchIterator matches(pattern, view);
    std::size_t copied = 0;
    bool any = false;
    while (auto found = next_match(matches, regex, groups)) {
      const MatchSpan span = *found;
      any = true;
      out.append(view.substr(copied, span.start - copied));
      copied = span.end;
      if (regex && !template_has_lf) {
        expand_template(replacement, groups, out);
      } else if (regex) {
        std::string expanded;
        expand_template(replacement, groups, expanded);
        push_text_with_crlf(out, expanded, line_break);
      } else {
        push_text_with_crlf(out, replacement, line_break);
      }
      if (out.size() > max_replacement_size) return too_large();
      ++result.count;
    }
    if (any) {
      out.append(view.substr(copied));
      const std::string_view rebuilt = std::string_view(out).substr(line_start);
      if (samples < max_replacement_samples && rebuilt != view) {
        ++samples;
        const std::size_t shared = shared_characters(view, rebuilt);
        // Both samples start at the same character, up to 80 before the first difference: with 200
        // shared characters the first 120 are left out, with 50 none.
        const std::size_t skip = shared >= sample_context ? shared - sample_context : 0;
        const std::string label = std::to_string(number) + ": ";
        result.sample_before += label;
        result.sample_before += characters(view, skip, sample_characters);
        result.sample_before += '\n';
        result.sample_after += label;
        result.sample_after += characters(rebuilt, skip, sample_characters);
        result.sample_after += '\n';
      }
    } else {
      out.append(view);
    }
    if (line->break_length > 0) {
      // With "a\rx\n" and x replaced by nothing, the output ends in CR when the LF is due; the
      // extra CR keeps the two breaks apart.
      if (ends_with_cr(out) && text[line->start + line->length] == '\n') out += '\r';
      out.append(text.substr(line->start + line->length, line->break_length));
    }
  }
  // The check in the loop does not see what follows the last match.
  if (out.size() > max_replacement_size) return too_large();
  return result;
}

// Without pieces it matches against a copy with LF breaks but copies from the original text, so
// breaks outside the matches keep their bytes. With pieces the text is matched as it stands and
// the replacement string is not used.
std::expected<StagedReplacement, std::string> replace_across(std::string_view text, const SearchPattern& pattern,
                                                             const std::string& replacement, bool regex,
                                                             const std::vector<std::string>* pieces) {
  StagedReplacement result;
  std::string& out = result.text;
  out.reserve(text.size());
  const std::string_view text_break = first_break(text);

  // The text matched, and where its LFs stand for CR LF pairs of the input.
  std::string normalized;
  std::string_view haystack = text;
  std::vector<std::size_t> pairs;
  if (pieces == nullptr && documents::has_carriage_return(text)) {
    normalized = documents::normalize_line_breaks(std::string(text));
    haystack = normalized;
    // A lone CR becomes one LF and shifts nothing; only CR LF pairs shorten the text, so equal
    // sizes mean equal offsets.
    if (normalized.size() < text.size()) {
      std::size_t cursor = 0;
      std::size_t p = 0;
      while (auto line = next_line(text, cursor)) {
        // p is the offset in the normalized text: for "a\r\nb\r\nc" it reaches 1 and 3 at the two
        // pairs, and pairs becomes {1, 3}, ascending as the binary search needs.
        p += line->length;
        if (line->break_length == 2) pairs.push_back(p);
        if (line->break_length > 0) ++p;
      }
    }
  }
  const auto to_input = [&](std::size_t at) {
    // Adds one for each pair before the offset: in that example offset 4, the c, becomes 6. An LF
    // that stands for a pair maps to its CR, so a match on it covers both bytes.
    return at + static_cast<std::size_t>(std::lower_bound(pairs.begin(), pairs.end(), at) - pairs.begin());
  };

  MatchIterator matches(pattern, haystack);
  Captures groups;
  std::string expansion;
  std::size_t copied = 0;
  bool guard = true;
  const auto copy_input = [&](std::string_view piece, bool guarded) {
    if (guarded) guard_cr(out, piece);
    out.append(piece);
  };
  while (auto found = next_match(matches, regex, groups)) {
    const MatchSpan span = *found;
    const std::size_t in_start = to_input(span.start);
    const std::size_t in_end = to_input(span.end);
    const std::string_view matched = text.substr(in_start, in_end - in_start);
    // The first break inside the match wins over the text's first break, so in a text of mixed
    // breaks a match that spans lines is replaced with its own kind.
    std::string_view line_break = text_break;
    {
      std::size_t cursor = 0;
      while (auto line = next_line(matched, cursor)) {
        if (line->break_length > 0) {
          line_break = matched.substr(line->start + line->length, line->break_length);
          break;
        }
      }
    }
    copy_input(text.substr(copied, in_start - copied), guard);
    copied = in_end;
    const std::size_t written_from = out.size();
    if (pieces != nullptr) {
      for (std::size_t i = 0; i < pieces->size(); ++i) {
        if (i > 0) out.append(line_break);
        out.append((*pieces)[i]);
      }
    } else {
      expansion.clear();
      if (regex) {
        expand_template(replacement, groups, expansion);
      } else {
        expansion = replacement;
      }
      // Replaced by itself, a match such as "a\r\nb\nc" is copied from the input; written as new
      // text, its second break would turn into CR LF.
      if (expansion == haystack.substr(span.start, span.size())) {
        copy_input(matched, !matched.empty());
      } else {
        push_text_with_crlf(out, expansion, line_break);
      }
    }
    if (out.size() > max_replacement_size) return too_large();
    const std::string_view written = std::string_view(out).substr(written_from);
    if (result.count < max_replacement_samples && written != matched) {
      result.sample_before += characters(matched, 0, sample_characters);
      result.sample_before += '\n';
      result.sample_after += characters(written, 0, sample_characters);
      result.sample_after += '\n';
    }
    ++result.count;
    // With pieces a CR may be added only where a match was removed outright and two separate
    // stretches of input meet; an empty match between a CR and its LF must leave the pair whole.
    guard = pieces == nullptr || (!matched.empty() && written.empty());
  }
  copy_input(text.substr(copied), guard);
  if (out.size() > max_replacement_size) return too_large();
  return result;
}

}  // namespace

void push_text_with_crlf(std::string& out, std::string_view piece, std::string_view line_break) {
  if (line_break == "\n") {
    if (ends_with_cr(out)) {
      if (piece.empty()) return;
      if (piece.front() == '\n') out += '\r';
    }
    out.append(piece);
    return;
  }
  // A CR LF break starts with a CR, so a CR already at the end of the output stays a break of its
  // own and needs no guard.
  for (char c : piece) {
    if (c == '\n') {
      out.append(line_break);
    } else {
      out += c;
    }
  }
}

std::expected<StagedReplacement, std::string> replace_in_text(std::string_view text, const SearchPattern& pattern,
                                                              std::string_view replacement, bool regex,
                                                              bool across_lines,
                                                              const std::optional<std::vector<std::string>>& special) {
  // push_text_with_crlf translates LF alone, so a CR left in the replacement would reach the
  // output next to the translated break.
  const std::string normalized = documents::normalize_line_breaks(std::string(replacement));
  if (!across_lines) return replace_per_line(text, pattern, normalized, regex);
  return replace_across(text, pattern, normalized, regex, special ? &*special : nullptr);
}

// A query with a real break in it could not match within one line, as lines are matched without
// their breaks. The regex escape \n is two other characters and does not count.
bool replaces_across_lines(std::string_view query, bool across_lines, bool special) {
  return special || across_lines || query.find_first_of("\r\n") != std::string_view::npos;
}

std::expected<StagedReplacement, std::string> stage_replacement(const StageRequest& request) {
  const bool special = request.special_replacement.has_value();
  const bool across = replaces_across_lines(request.query, request.across_lines, special);
  auto pattern =
      build_search_regex(request.query, request.regex, request.case_sensitive, request.whole_word, across, special);
  if (!pattern) return std::unexpected(pattern.error());
  return replace_in_text(request.text, *pattern, request.replacement, request.regex, across,
                         request.special_replacement);
}

}  // namespace bq::workspace
