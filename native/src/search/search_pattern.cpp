#include "search/search_pattern.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include <fmt/format.h>
#include <re2/filtered_re2.h>
#include <re2/re2.h>
#include <unicode/uchar.h>

#include "documents/line_breaks.h"
#include "documents/utf8.h"

namespace bq::workspace {
namespace {

// ---- UTF-8 steps -----------------------------------------------------------

using documents::decode_utf8_at;
using documents::previous_utf8_start;

std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += decode_utf8_at(text, i).length) ++count;
  return count;
}

bool is_ascii_word(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// ---- Translating the pattern for the engine --------------------------------

// Unicode forms of the Perl classes (the engine's own are ASCII-only).
constexpr std::string_view word_members = R"(\p{L}\p{M}\p{Nd}\p{Nl}\p{Pc}\x{200C}\x{200D})";
constexpr std::string_view space_members = R"(\x{9}-\x{D}\x{20}\x{85}\p{Z})";

struct Translation {
  std::string text;
  std::vector<std::size_t> source;  // for every byte of `text`, its offset in the pattern
  std::optional<std::size_t> unclosed_group;
  std::optional<std::size_t> unopened_group;
  std::optional<std::size_t> unclosed_class;
  std::optional<MatchSpan> duplicate_name;

  void emit(std::string_view piece, std::size_t from) {
    text.append(piece);
    source.insert(source.end(), piece.size(), from);
  }
  // Copies pattern bytes [from, to) keeping their offsets.
  void copy(std::string_view pattern, std::size_t from, std::size_t to) {
    text.append(pattern.substr(from, to - from));
    for (std::size_t i = from; i < to; ++i) source.push_back(i);
  }
};

bool is_name_character(char c) { return is_ascii_word(static_cast<unsigned char>(c)); }

// The end of a "\p{...}" or "\x{...}" escape starting at `at` (the backslash),
// or the end of the two-character escape.
std::size_t escape_end(std::string_view pattern, std::size_t at) {
  const std::size_t after = at + 1;
  if (after >= pattern.size()) return pattern.size();
  const char kind = pattern[after];
  if ((kind == 'p' || kind == 'P' || kind == 'x') && after + 1 < pattern.size() && pattern[after + 1] == '{') {
    const std::size_t close = pattern.find('}', after + 2);
    return close == std::string_view::npos ? pattern.size() : close + 1;
  }
  return after + decode_utf8_at(pattern, after).length;
}

// Rewrites what this engine spells differently: "(?<name>" becomes
// "(?P<name>", and in Unicode mode \d \s \w (and their negations outside
// classes) become Unicode classes. Also notes where groups and classes fail to
// close, to place the error marker.
Translation translate(std::string_view pattern, bool unicode) {
  Translation out;
  out.text.reserve(pattern.size() + 16);
  std::vector<std::size_t> groups;
  std::set<std::string, std::less<>> names;
  std::size_t i = 0;
  const std::size_t n = pattern.size();
  while (i < n) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 >= n) {
        out.copy(pattern, i, n);
        break;
      }
      const char d = pattern[i + 1];
      if (d == 'Q') {
        const std::size_t close = pattern.find("\\E", i + 2);
        const std::size_t end = close == std::string_view::npos ? n : close + 2;
        out.copy(pattern, i, end);
        i = end;
        continue;
      }
      if (unicode) {
        switch (d) {
          case 'w':
            out.emit(fmt::format("[{}]", word_members), i);
            i += 2;
            continue;
          case 'W':
            out.emit(fmt::format("[^{}]", word_members), i);
            i += 2;
            continue;
          case 'd':
            out.emit(R"(\p{Nd})", i);
            i += 2;
            continue;
          case 'D':
            out.emit(R"(\P{Nd})", i);
            i += 2;
            continue;
          case 's':
            out.emit(fmt::format("[{}]", space_members), i);
            i += 2;
            continue;
          case 'S':
            out.emit(fmt::format("[^{}]", space_members), i);
            i += 2;
            continue;
          default: break;
        }
      }
      const std::size_t end = escape_end(pattern, i);
      out.copy(pattern, i, end);
      i = end;
      continue;
    }
    if (c == '[') {
      const std::size_t start = i;
      out.copy(pattern, i, i + 1);
      ++i;
      if (i < n && pattern[i] == '^') out.copy(pattern, i, i + 1), ++i;
      if (i < n && pattern[i] == ']') out.copy(pattern, i, i + 1), ++i;
      bool closed = false;
      while (i < n) {
        const char e = pattern[i];
        if (e == ']') {
          out.copy(pattern, i, i + 1);
          ++i;
          closed = true;
          break;
        }
        if (e == '[' && i + 1 < n && pattern[i + 1] == ':') {
          const std::size_t close = pattern.find(":]", i + 2);
          if (close != std::string_view::npos) {
            out.copy(pattern, i, close + 2);
            i = close + 2;
            continue;
          }
        }
        if (e == '\\' && i + 1 < n) {
          const char d = pattern[i + 1];
          if (unicode && d == 'w') {
            out.emit(word_members, i);
            i += 2;
            continue;
          }
          if (unicode && d == 'd') {
            out.emit(R"(\p{Nd})", i);
            i += 2;
            continue;
          }
          if (unicode && d == 'D') {
            out.emit(R"(\P{Nd})", i);
            i += 2;
            continue;
          }
          if (unicode && d == 's') {
            out.emit(space_members, i);
            i += 2;
            continue;
          }
          const std::size_t end = escape_end(pattern, i);
          out.copy(pattern, i, end);
          i = end;
          continue;
        }
        const std::size_t end = std::min(n, i + decode_utf8_at(pattern, i).length);
        out.copy(pattern, i, end);
        i = end;
      }
      if (!closed && !out.unclosed_class) out.unclosed_class = start;
      continue;
    }
    if (c == '(') {
      groups.push_back(i);
      std::size_t name_start = 0;
      if (pattern.substr(i, 4) == "(?P<") {
        out.copy(pattern, i, i + 4);
        name_start = i + 4;
      } else if (pattern.substr(i, 3) == "(?<" && i + 3 < n && pattern[i + 3] != '=' && pattern[i + 3] != '!') {
        out.emit("(", i);
        out.emit("?", i + 1);
        out.emit("P", i + 2);
        out.emit("<", i + 2);
        name_start = i + 3;
      } else {
        out.copy(pattern, i, i + 1);
        ++i;
        continue;
      }
      std::size_t name_end = name_start;
      while (name_end < n && is_name_character(pattern[name_end])) ++name_end;
      if (name_end < n && pattern[name_end] == '>' && name_end > name_start) {
        auto [it, fresh] = names.emplace(pattern.substr(name_start, name_end - name_start));
        if (!fresh && !out.duplicate_name) out.duplicate_name = MatchSpan{name_start, name_end};
      }
      i = name_start;
      continue;
    }
    if (c == ')') {
      if (groups.empty()) {
        if (!out.unopened_group) out.unopened_group = i;
      } else {
        groups.pop_back();
      }
    }
    const std::size_t end = std::min(n, i + decode_utf8_at(pattern, i).length);
    out.copy(pattern, i, end);
    i = end;
  }
  if (!groups.empty()) out.unclosed_group = groups.back();
  out.source.push_back(n);
  return out;
}

// ---- Error sentences -------------------------------------------------------

struct Line {
  std::size_t start;
  std::size_t end;  // without the line break
};

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::size_t stripped = end;
    if (stripped > start && text[stripped - 1] == '\r') --stripped;
    lines.push_back({start, stripped});
    start = next;
  }
  return lines;
}

// "regex parse error:", the pattern with a marker under [start, end), then
// "error: " and the fault.
std::string parse_error_text(std::string_view pattern, std::size_t start, std::size_t end,
                             std::string_view description) {
  const auto lines = split_lines(pattern);
  const bool several = pattern.find('\n') != std::string_view::npos;
  const std::size_t width = several ? fmt::format("{}", lines.size()).size() : 0;
  std::string out = "regex parse error:\n";
  const std::string divider(79, '~');
  if (several) out += divider + "\n";
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const Line& line = lines[index];
    out += several ? fmt::format("{:>{}}: ", index + 1, width) : std::string("    ");
    out.append(pattern.substr(line.start, line.end - line.start));
    out += '\n';
    const bool holds =
        start >= line.start &&
        (start < line.end || (start == line.end && (index + 1 == lines.size() || start < lines[index + 1].start)));
    if (holds) {
      out.append(several ? width + 2 : 4, ' ');
      out.append(count_characters(pattern.substr(line.start, start - line.start)), ' ');
      const std::size_t stop = std::min(std::max(end, start), line.end);
      out.append(std::max<std::size_t>(1, count_characters(pattern.substr(start, stop - start))), '^');
      out += '\n';
    }
  }
  if (several) out += divider + "\n";
  out += "error: ";
  out += description;
  return out;
}

// The fault named after "error: ", from the engine's code and fragment.
std::string describe_fault(const re2::RE2& regex) {
  const std::string& arg = regex.error_arg();
  switch (regex.error_code()) {
    case re2::RE2::ErrorBadEscape:
      if (arg.size() >= 2 && arg[1] >= '0' && arg[1] <= '9') return "backreferences are not supported";
      return "unrecognized escape sequence";
    case re2::RE2::ErrorBadCharClass: return "invalid character class";
    case re2::RE2::ErrorBadCharRange:
      if (arg.starts_with("\\p") || arg.starts_with("\\P")) return "Unicode property not found";
      if (arg.starts_with("[:")) return "invalid POSIX character class";
      return "invalid character class range, the start must be <= the end";
    case re2::RE2::ErrorMissingBracket: return "unclosed character class";
    case re2::RE2::ErrorMissingParen: return "unclosed group";
    case re2::RE2::ErrorUnexpectedParen: return "unopened group";
    case re2::RE2::ErrorTrailingBackslash: return "incomplete escape sequence, reached end of pattern prematurely";
    case re2::RE2::ErrorRepeatArgument: return "repetition operator missing expression";
    case re2::RE2::ErrorRepeatSize: {
      int low = 0;
      int high = 0;
      if (std::sscanf(arg.c_str(), "{%d,%d}", &low, &high) == 2 && low > high) {
        return "invalid repetition count range, the start must be <= the end";
      }
      return "repetition count too large; counts up to 1000 are supported";
    }
    case re2::RE2::ErrorRepeatOp:
      if (arg.size() >= 2 && arg[0] == '{' && arg.find("}{") != std::string::npos) {
        return "nested repetition counts too large; their product may be at most 1000";
      }
      return "nested repetition operator; put the repeated part in a group (?:...)";
    case re2::RE2::ErrorBadPerlOp:
      if (arg.starts_with("(?=") || arg.starts_with("(?!") || arg.starts_with("(?<")) {
        return "look-around, including look-ahead and look-behind, is not supported";
      }
      if (arg.size() >= 3 && arg.starts_with("(?")) return "unrecognized flag";
      return "unsupported group syntax";
    case re2::RE2::ErrorBadUTF8: return "pattern is not valid UTF-8";
    case re2::RE2::ErrorBadNamedCapture:
      if (arg.ends_with("<") || arg.ends_with("<>")) return "empty capture group name";
      return "invalid capture group character";
    default: return regex.error();
  }
}

// Where the marker goes, in offsets of the user's pattern.
MatchSpan fault_span(const re2::RE2& regex, const Translation& translation, std::string_view pattern) {
  auto single = [&](std::size_t at) {
    return MatchSpan{at,
                     std::min(pattern.size(), at + decode_utf8_at(pattern, std::min(at, pattern.size() - 1)).length)};
  };
  switch (regex.error_code()) {
    case re2::RE2::ErrorMissingParen:
      if (translation.unclosed_group) return single(*translation.unclosed_group);
      break;
    case re2::RE2::ErrorUnexpectedParen:
      if (translation.unopened_group) return single(*translation.unopened_group);
      break;
    case re2::RE2::ErrorMissingBracket:
      if (translation.unclosed_class) return single(*translation.unclosed_class);
      break;
    case re2::RE2::ErrorTrailingBackslash: return single(pattern.size() - 1);
    default: break;
  }
  const std::string& arg = regex.error_arg();
  const std::size_t found = arg.empty() ? std::string::npos : translation.text.find(arg);
  if (found == std::string::npos) return single(0);
  const std::size_t start = translation.source[found];
  const std::size_t last = translation.source[found + arg.size() - 1];
  return {start, std::min(pattern.size(), last + decode_utf8_at(pattern, last).length)};
}

re2::RE2::Options engine_options(const PatternOptions& options) {
  re2::RE2::Options engine;
  engine.set_encoding(options.mode == TextMode::Unicode ? re2::RE2::Options::EncodingUTF8
                                                        : re2::RE2::Options::EncodingLatin1);
  engine.set_log_errors(false);
  engine.set_case_sensitive(!options.case_insensitive);
  engine.set_dot_nl(options.dot_matches_new_line);
  // The engine gives two thirds of its budget to the forward program and lets
  // that program take a quarter of it: three times the limit holds a program of
  // limit / 2 bytes (at 8 bytes an instruction) and leaves the rest to the DFAs.
  engine.set_max_mem(static_cast<std::int64_t>(options.size_limit) * 3);
  return engine;
}

}  // namespace

// ---- Word characters ---------------------------------------------------------

bool is_word_character(char32_t c) {
  if (c < 0x80) return is_ascii_word(static_cast<unsigned char>(c));
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC) || u_hasBinaryProperty(code, UCHAR_JOIN_CONTROL)) return true;
  const auto category = U_GET_GC_MASK(code);
  return (category & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// ---- Captures ----------------------------------------------------------------

std::optional<std::string_view> Captures::group(std::size_t index) const {
  if (index >= groups_.size() || !groups_[index]) return std::nullopt;
  const MatchSpan& span = *groups_[index];
  return text_.substr(span.start, span.size());
}

std::optional<std::string_view> Captures::named(std::string_view name) const {
  if (pattern_ == nullptr) return std::nullopt;
  auto index = pattern_->group_index(name);
  if (!index) return std::nullopt;
  return group(*index);
}

// ---- Literal queries -----------------------------------------------------------

// A plain query found by scanning for bytes: exactly when it is case-sensitive,
// or when it is ASCII without a letter whose case partner lies outside ASCII
// (k and s fold with the Kelvin sign and the long s).
struct SearchPattern::Literal {
  std::string text;  // lower-cased when folding
  bool fold = false;
  std::size_t anchor = 0;  // the offset of the rarest byte, when folding
};

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Rough rarity of a byte in English text; higher is rarer.
int rarity(char c) {
  static constexpr std::string_view by_frequency = " etaoinshrdlcumwfgypbvkjxqz";
  const std::size_t rank = by_frequency.find(ascii_lower(c));
  return rank == std::string_view::npos ? 100 : static_cast<int>(rank);
}

bool equal_folded(const char* text, std::string_view lower) {
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<const SearchPattern::Literal> SearchPattern::make_literal(std::string_view query, bool case_sensitive) {
  auto literal = std::make_unique<SearchPattern::Literal>();
  literal->fold = !case_sensitive;
  if (case_sensitive) {
    literal->text = query;
    return literal;
  }
  for (char c : query) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || ascii_lower(c) == 'k' || ascii_lower(c) == 's') return nullptr;
    literal->text += ascii_lower(c);
  }
  for (std::size_t i = 1; i < literal->text.size(); ++i) {
    if (rarity(literal->text[i]) > rarity(literal->text[literal->anchor])) literal->anchor = i;
  }
  return literal;
}

std::optional<std::size_t> SearchPattern::find_literal(std::string_view text, std::size_t from) const {
  const std::string& needle = literal_->text;
  if (from > text.size() || text.size() - from < needle.size()) return std::nullopt;
  if (!literal_->fold) {
    const void* found = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    if (found == nullptr) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
  }
  // Find each case of the anchor byte with memchr and compare around it, in
  // windows that grow from small, so that a search costs what it scans up to
  // its match even when one of the two bytes is rare.
  const std::size_t anchor = literal_->anchor;
  const char lower = needle[anchor];
  const char upper = ascii_upper(lower);
  const char* const begin = text.data();
  const char* const last = begin + text.size() - needle.size() + anchor;  // the last anchor worth testing
  const char* window = begin + from + anchor;
  std::size_t width = 256;
  while (window <= last) {
    const std::size_t span = std::min(width, static_cast<std::size_t>(last - window) + 1);
    const char* const stop = window + span;
    auto next = [&](char byte, const char* at) -> const char* {
      if (at >= stop) return nullptr;
      return static_cast<const char*>(std::memchr(at, byte, static_cast<std::size_t>(stop - at)));
    };
    const char* next_lower = next(lower, window);
    const char* next_upper = upper == lower ? nullptr : next(upper, window);
    while (next_lower != nullptr || next_upper != nullptr) {
      const bool take_lower = next_upper == nullptr || (next_lower != nullptr && next_lower < next_upper);
      const char* candidate = take_lower ? next_lower : next_upper;
      if (equal_folded(candidate - anchor, needle)) return static_cast<std::size_t>(candidate - anchor - begin);
      if (take_lower) next_lower = next(lower, candidate + 1);
      else next_upper = next(upper, candidate + 1);
    }
    window = stop;
    width = std::min<std::size_t>(width * 2, 1 << 20);
  }
  return std::nullopt;
}

// ---- SearchPattern -----------------------------------------------------------

SearchPattern::SearchPattern(SearchPattern&&) noexcept = default;
SearchPattern& SearchPattern::operator=(SearchPattern&&) noexcept = default;
SearchPattern::~SearchPattern() = default;

std::expected<SearchPattern, std::string> SearchPattern::compile(std::string_view pattern,
                                                                 const PatternOptions& options) {
  const bool unicode = options.mode == TextMode::Unicode;
  Translation translation = translate(pattern, unicode);

  // What the user sees in an error: the whole-word check reads as \b(?:...)\b.
  const std::string shown = options.whole_word ? fmt::format("\\b(?:{})\\b", pattern) : std::string(pattern);
  const std::size_t shift = options.whole_word ? 5 : 0;

  if (translation.duplicate_name) {
    return std::unexpected(parse_error_text(shown, translation.duplicate_name->start + shift,
                                            translation.duplicate_name->end + shift, "duplicate capture group name"));
  }

  std::string text = options.multi_line ? "(?m)" + translation.text : translation.text;
  re2::RE2::Options engine = engine_options(options);
  // A larger budget goes to the DFAs (half of what the program leaves to each
  // direction); the program is then held to the instruction count that the
  // plain budget allows (a quarter of limit * 2 at 8 bytes an instruction).
  if (options.dfa_budget != 0) {
    engine.set_max_mem(static_cast<std::int64_t>(options.size_limit + options.dfa_budget) * 3);
  }

  auto regex = std::make_unique<re2::RE2>(text, engine);
  if (regex->ok() && options.dfa_budget != 0 &&
      static_cast<std::size_t>(regex->ProgramSize()) > options.size_limit * 2 / 4 / 8) {
    return std::unexpected(fmt::format("Compiled regex exceeds size limit of {} bytes.", options.size_limit));
  }
  if (!regex->ok()) {
    if (regex->error_code() == re2::RE2::ErrorPatternTooLarge) {
      return std::unexpected(fmt::format("Compiled regex exceeds size limit of {} bytes.", options.size_limit));
    }
    // Offsets of the engine's text, less the "(?m)" in front, are offsets of the translation.
    if (options.multi_line) translation.text = text;
    if (options.multi_line) translation.source.insert(translation.source.begin(), 4, 0);
    const MatchSpan span = pattern.empty() ? MatchSpan{0, 0} : fault_span(*regex, translation, pattern);
    return std::unexpected(parse_error_text(shown, span.start + shift, span.end + shift, describe_fault(*regex)));
  }

  SearchPattern compiled;
  compiled.group_count_ = static_cast<std::size_t>(regex->NumberOfCapturingGroups()) + 1;
  compiled.regex_ = std::move(regex);
  compiled.options_ = options;
  return compiled;
}

void SearchPattern::widen_dfa_budget(std::size_t dfa_budget) {
  if (literal_ || dfa_budget <= options_.dfa_budget) return;
  re2::RE2::Options engine = engine_options(options_);
  engine.set_max_mem(static_cast<std::int64_t>(options_.size_limit + dfa_budget) * 3);
  auto wider = std::make_unique<re2::RE2>(regex_->pattern(), engine);
  if (!wider->ok()) return;
  regex_ = std::move(wider);
  options_.dfa_budget = dfa_budget;
}

std::size_t SearchPattern::group_count() const { return group_count_; }

std::optional<std::size_t> SearchPattern::group_index(std::string_view name) const {
  const auto& names = regex_->NamedCapturingGroups();
  auto it = names.find(std::string(name));
  if (it == names.end()) return std::nullopt;
  return static_cast<std::size_t>(it->second);
}

std::size_t SearchPattern::next_position(std::string_view text, std::size_t at) const {
  if (at >= text.size()) return at + 1;
  if (options_.mode == TextMode::Bytes) return at + 1;
  return at + decode_utf8_at(text, at).length;
}

bool SearchPattern::accept(std::string_view text, const MatchSpan& span) const {
  if (!options_.whole_word) return true;
  const bool bytes = options_.mode == TextMode::Bytes;
  auto word_before = [&](std::size_t at) {
    if (at == 0) return false;
    if (bytes) return is_ascii_word(static_cast<unsigned char>(text[at - 1]));
    return is_word_character(decode_utf8_at(text, previous_utf8_start(text, at)).code);
  };
  auto word_after = [&](std::size_t at) {
    if (at >= text.size()) return false;
    if (bytes) return is_ascii_word(static_cast<unsigned char>(text[at]));
    return is_word_character(decode_utf8_at(text, at).code);
  };
  return word_before(span.start) != word_after(span.start) && word_before(span.end) != word_after(span.end);
}

std::optional<MatchSpan> SearchPattern::find_at(std::string_view text, std::size_t from) const {
  // The engine marks a group that did not take part by a null position.
  if (text.data() == nullptr) text = std::string_view("", 0);
  if (literal_) {
    while (auto start = find_literal(text, from)) {
      const MatchSpan span{*start, *start + literal_->text.size()};
      if (accept(text, span)) return span;
      from = next_position(text, *start);
    }
    return std::nullopt;
  }
  const re2::StringPiece subject(text.data(), text.size());
  while (from <= text.size()) {
    re2::StringPiece whole;
    if (!regex_->Match(subject, from, text.size(), re2::RE2::UNANCHORED, &whole, 1)) return std::nullopt;
    const auto start = static_cast<std::size_t>(whole.data() - text.data());
    const MatchSpan span{start, start + whole.size()};
    if (accept(text, span)) return span;
    from = next_position(text, start);
  }
  return std::nullopt;
}

bool SearchPattern::captures_at(std::string_view text, std::size_t from, Captures& out) const {
  if (text.data() == nullptr) text = std::string_view("", 0);
  if (literal_) {
    auto span = find_at(text, from);
    if (!span) return false;
    out.text_ = text;
    out.pattern_ = this;
    out.groups_.assign(1, *span);
    return true;
  }
  const re2::StringPiece subject(text.data(), text.size());
  std::vector<re2::StringPiece> groups(group_count_);
  while (from <= text.size()) {
    if (!regex_->Match(subject, from, text.size(), re2::RE2::UNANCHORED, groups.data(),
                       static_cast<int>(groups.size()))) {
      return false;
    }
    const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
    const MatchSpan span{start, start + groups[0].size()};
    if (accept(text, span)) {
      out.text_ = text;
      out.pattern_ = this;
      out.groups_.assign(groups.size(), std::nullopt);
      for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].data() == nullptr) continue;
        const auto group_start = static_cast<std::size_t>(groups[i].data() - text.data());
        out.groups_[i] = MatchSpan{group_start, group_start + groups[i].size()};
      }
      return true;
    }
    from = next_position(text, start);
  }
  return false;
}

bool SearchPattern::is_match(std::string_view text) const { return find_at(text, 0).has_value(); }

// ---- MatchIterator -------------------------------------------------------------

std::optional<MatchSpan> MatchIterator::next() {
  while (!done_ && next_ <= text_.size()) {
    auto found = pattern_->find_at(text_, next_);
    if (!found) break;
    if (found->empty() && last_end_ && found->start == *last_end_) {
      // An empty match where the previous one ended is not reported.
      if (found->start >= text_.size()) break;
      next_ =
          found->start + (pattern_->options().mode == TextMode::Bytes ? 1 : decode_utf8_at(text_, found->start).length);
      continue;
    }
    last_end_ = found->end;
    next_ = found->end;
    return found;
  }
  done_ = true;
  return std::nullopt;
}

bool MatchIterator::next(Captures& out) {
  while (!done_ && next_ <= text_.size()) {
    if (!pattern_->captures_at(text_, next_, out)) break;
    const MatchSpan found = out.whole();
    if (found.empty() && last_end_ && found.start == *last_end_) {
      if (found.start >= text_.size()) break;
      next_ =
          found.start + (pattern_->options().mode == TextMode::Bytes ? 1 : decode_utf8_at(text_, found.start).length);
      continue;
    }
    last_end_ = found.end;
    next_ = found.end;
    return true;
  }
  done_ = true;
  return false;
}

// ---- The search query --------------------------------------------------------

std::string escape_pattern(std::string_view text) {
  static constexpr std::string_view special = "#$&()*+-.?[\\]^{|}~";
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// ---- Required texts ----------------------------------------------------------

namespace {

bool folds_outside_ascii(char c) { return c == 'k' || c == 'K' || c == 's' || c == 'S'; }

using Alternatives = std::vector<std::string>;

// Whether a case-sensitive expression in Unicode text can name no character
// whose lower case is ASCII but itself is not (the Kelvin sign, the long s):
// it holds only ASCII, no escape that gives a code point (\x, \p, \P, an
// octal number) and no inline flags that fold case. Errs on the side of no.
bool names_only_ascii(std::string_view query) {
  for (std::size_t i = 0; i < query.size(); ++i) {
    const char c = query[i];
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    if (c == '\\' && i + 1 < query.size()) {
      const char next = query[i + 1];
      if (next == 'x' || next == 'p' || next == 'P' || (next >= '0' && next <= '9')) return false;
      ++i;
    } else if (c == '(' && query.substr(i + 1, 1) == "?") {
      for (std::size_t j = i + 2; j < query.size(); ++j) {
        const char flag = query[j];
        if (flag == 'i') return false;
        if (!std::isalpha(static_cast<unsigned char>(flag)) && flag != '-') break;
      }
    }
  }
  return true;
}

// The longest run of `atom` that the scan can look for. The engine's texts
// are lower-cased: in Unicode text the Kelvin sign gives k and the long s
// gives s, so unless `keep_k_s` only ASCII runs without those two are found
// with ASCII letters case-folded exactly where the lower-cased text holds
// them.
std::string scannable_run(std::string_view atom, bool keep_k_s) {
  auto scannable = [&](char c) {
    return static_cast<unsigned char>(c) < 0x80 && (keep_k_s || !folds_outside_ascii(c));
  };
  std::string_view best;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= atom.size(); ++i) {
    if (i < atom.size() && scannable(atom[i])) continue;
    if (i - start > best.size()) best = atom.substr(start, i - start);
    start = i + 1;
  }
  return std::string(best);
}

// The texts one of which every match holds, from the engine's own prefilter:
// its texts form a tree of "all of" and "one of"; the fewest of them that the
// tree cannot do without, longest kept first, are the answer.
std::optional<Alternatives> engine_required(std::string_view query, bool case_sensitive, TextMode mode,
                                            std::size_t min_length = min_required_length) {
  const Translation translation = translate(query, mode == TextMode::Unicode);
  if (translation.duplicate_name) return std::nullopt;
  PatternOptions options;
  options.mode = mode;
  options.case_insensitive = !case_sensitive;
  re2::FilteredRE2 filter(static_cast<int>(min_length));
  int index = 0;
  if (filter.Add(translation.text, engine_options(options), &index) != re2::RE2::NoError) return std::nullopt;
  std::vector<std::string> atoms;
  filter.Compile(&atoms);
  if (atoms.empty() || atoms.size() > max_prefilter_atoms) return std::nullopt;

  // Bytes are lower-cased within ASCII alone.
  const bool keep_k_s = mode == TextMode::Bytes || (case_sensitive && names_only_ascii(query));
  auto may_match = [&](std::vector<int> present) {
    std::ranges::sort(present);
    std::vector<int> candidates;
    filter.AllPotentials(present, &candidates);
    return !candidates.empty();
  };
  // Texts the scan cannot look for count as present everywhere.
  std::vector<std::string> runs;
  std::vector<int> present;
  std::vector<int> order;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    runs.push_back(scannable_run(atoms[i], keep_k_s));
    if (runs.back().size() < min_length) {
      present.push_back(static_cast<int>(i));
    } else {
      order.push_back(static_cast<int>(i));
    }
  }
  if (may_match(present)) return std::nullopt;
  // Taken as present one at a time, shortest first: a text the tree can do
  // without stays present, the others are needed.
  std::ranges::stable_sort(order, {}, [&](int i) { return runs[static_cast<std::size_t>(i)].size(); });
  Alternatives needed;
  for (int i : order) {
    present.push_back(i);
    if (!may_match(present)) continue;
    present.pop_back();
    std::string& run = runs[static_cast<std::size_t>(i)];
    if (std::ranges::find(needed, run) == needed.end()) needed.push_back(std::move(run));
  }
  if (needed.empty() || needed.size() > max_required_alternatives) return std::nullopt;
  return needed;
}

}  // namespace

RequiredLiterals required_literals(std::string_view query, bool regular_expression, bool case_sensitive,
                                   TextMode mode) {
  RequiredLiterals out;
  out.fold = !case_sensitive;
  if (!regular_expression && case_sensitive) {
    if (query.size() >= 3) out.alternatives.emplace_back(query);
    return out;
  }
  if (!regular_expression) {
    // The longest run of ASCII that folds only within ASCII.
    std::string best;
    std::string run;
    for (char c : query) {
      if (static_cast<unsigned char>(c) >= 0x80 || folds_outside_ascii(c)) {
        if (run.size() > best.size()) best = run;
        run.clear();
      } else {
        run += ascii_lower(c);
      }
    }
    if (run.size() > best.size()) best = run;
    if (best.size() >= 3) out.alternatives.push_back(std::move(best));
    return out;
  }
  // The engine's texts are lower-case, whatever the case rule.
  out.fold = true;
  if (auto found = engine_required(query, case_sensitive, mode)) out.alternatives = std::move(*found);
  return out;
}

std::optional<char> required_byte(std::string_view query, bool case_sensitive, TextMode mode) {
  auto found = engine_required(query, case_sensitive, mode, 1);
  if (!found || found->size() != 1 || found->front().size() != 1) return std::nullopt;
  const char byte = found->front().front();
  if (byte == '\n' || byte == '\r') return std::nullopt;
  return byte;
}

std::expected<SearchPattern, std::string> build_search_regex(std::string_view query, bool regular_expression,
                                                             bool case_sensitive, bool whole_word, bool multi_line,
                                                             bool keep_line_breaks) {
  if (query.empty()) return std::unexpected("Enter a search pattern.");
  const std::string normalized =
      keep_line_breaks ? std::string(query) : documents::normalize_line_breaks(std::string(query));
  std::string text = normalized;
  PatternOptions options;
  options.case_insensitive = !case_sensitive;
  options.multi_line = multi_line;
  if (!regular_expression) {
    text = escape_pattern(text);
    // A literal has one length at each start, so checking both ends of each
    // match against Unicode word characters is exact.
    options.whole_word = whole_word;
  } else if (whole_word) {
    // The engine's own boundaries keep the search linear for any expression.
    text = fmt::format("\\b(?:{})\\b", text);
  }
  auto compiled = SearchPattern::compile(text, options);
  if (compiled && !regular_expression) {
    compiled->literal_ = SearchPattern::make_literal(normalized, case_sensitive);
  }
  return compiled;
}

}  // namespace bq::workspace
