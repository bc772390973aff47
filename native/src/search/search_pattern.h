// The one regular-expression layer every searcher uses: compiling a user's query
// with its options and limits, matching, match iteration and capture groups.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace bq::workspace {

// Compiled-size limit of search patterns.
inline constexpr std::size_t search_size_limit = 2 * 1024 * 1024;

enum class TextMode {
  Unicode,  // pattern and text are UTF-8; \d \s \w follow Unicode rules
  Bytes,    // every byte is one character; classes are ASCII-only
};

struct PatternOptions {
  TextMode mode = TextMode::Unicode;
  bool case_insensitive = false;
  bool multi_line = false;  // ^ and $ also match at every LF
  bool dot_matches_new_line = false;
  std::size_t size_limit = search_size_limit;
  // The match must start and end on a word boundary by Unicode rules.
  bool whole_word = false;
  // Bytes of lazily built matching state for subjects of many GiB; 0 keeps the
  // engine's share of size_limit. The program itself stays within size_limit.
  std::size_t dfa_budget = 0;
};

struct MatchSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  bool empty() const { return start == end; }
  std::size_t size() const { return end - start; }
  friend bool operator==(const MatchSpan&, const MatchSpan&) = default;
};

class SearchPattern;

// The groups of one match: group 0 is the whole match; a group that did not take
// part is empty.
class Captures {
 public:
  std::size_t size() const { return groups_.size(); }
  const std::optional<MatchSpan>& span(std::size_t group) const { return groups_[group]; }
  MatchSpan whole() const { return *groups_[0]; }
  // The text of a group, or nothing when it does not exist or did not take part.
  std::optional<std::string_view> group(std::size_t index) const;
  std::optional<std::string_view> named(std::string_view name) const;
  std::string_view text() const { return text_; }

 private:
  friend class SearchPattern;
  std::string_view text_;
  const SearchPattern* pattern_ = nullptr;
  std::vector<std::optional<MatchSpan>> groups_;
};

class SearchPattern {
 public:
  // Compiles `pattern`; a failure gives the user's sentence ("regex parse
  // error:" and its layout, or the size-limit sentence).
  static std::expected<SearchPattern, std::string> compile(std::string_view pattern, const PatternOptions& options);

  SearchPattern(SearchPattern&&) noexcept;
  SearchPattern& operator=(SearchPattern&&) noexcept;
  ~SearchPattern();

  // The leftmost-first match that starts at or after `from`; the text before
  // `from` stays visible to anchors and word boundaries.
  std::optional<MatchSpan> find_at(std::string_view text, std::size_t from) const;
  // The same, filling the capture groups.
  bool captures_at(std::string_view text, std::size_t from, Captures& out) const;
  bool is_match(std::string_view text) const;

  // Number of groups including group 0.
  std::size_t group_count() const;
  // The index of a named group, or nothing.
  std::optional<std::size_t> group_index(std::string_view name) const;

  const PatternOptions& options() const { return options_; }

  // Gives the engine `dfa_budget` more bytes of matching state, as many
  // threads searching files each with their own copy do; the compiled-size
  // limit was decided when compiling.
  void widen_dfa_budget(std::size_t dfa_budget);

 private:
  SearchPattern() = default;
  bool accept(std::string_view text, const MatchSpan& span) const;
  std::size_t next_position(std::string_view text, std::size_t at) const;

  friend std::expected<SearchPattern, std::string> build_search_regex(std::string_view, bool, bool, bool, bool, bool);
  struct Literal;
  static std::unique_ptr<const Literal> make_literal(std::string_view query, bool case_sensitive);
  std::optional<std::size_t> find_literal(std::string_view text, std::size_t from) const;

  std::unique_ptr<re2::RE2> regex_;
  // A plain query that can be found without the engine.
  std::unique_ptr<const Literal> literal_;
  PatternOptions options_;
  std::size_t group_count_ = 1;
};

// Successive leftmost-first, non-overlapping matches of a text, empty ones
// included, except that an empty match is not reported where the previous
// match ended.
class MatchIterator {
 public:
  MatchIterator(const SearchPattern& pattern, std::string_view text, std::size_t from = 0)
      : pattern_(&pattern), text_(text), next_(from) {}

  std::optional<MatchSpan> next();
  // The next match with its groups; false when there is none.
  bool next(Captures& out);

 private:
  const SearchPattern* pattern_;
  std::string_view text_;
  std::size_t next_;
  std::optional<std::size_t> last_end_;
  bool done_ = false;
};

// Every character of `text` preceded by a backslash where it has a meaning in
// a pattern: # $ & ( ) * + - . ? [ \ ] ^ { | } ~
std::string escape_pattern(std::string_view text);

// Turns a search query and its flags into one compiled pattern.
std::expected<SearchPattern, std::string> build_search_regex(std::string_view query, bool regular_expression,
                                                             bool case_sensitive, bool whole_word, bool multi_line,
                                                             bool keep_line_breaks);

// Texts one of which every match of a query holds, so that text without any
// of them cannot match. Alternatives are at least three bytes of ASCII; when
// `fold` is set they are lower-case, hold no letter whose case partner lies
// outside ASCII (k, s) unless they are for bytes, and are compared with
// ASCII letters case-folded.
struct RequiredLiterals {
  std::vector<std::string> alternatives;  // empty when none is known
  bool fold = false;
  bool empty() const { return alternatives.empty(); }
  friend bool operator==(const RequiredLiterals&, const RequiredLiterals&) = default;
};

// The shortest text worth looking for.
inline constexpr std::size_t min_required_length = 3;
// At most this many alternatives are kept; a query that needs more has none.
inline constexpr std::size_t max_required_alternatives = 16;
// An expression whose prefilter has more texts than this is not filtered.
inline constexpr std::size_t max_prefilter_atoms = 1024;

// The required texts of a search query. A plain text (not
// `regular_expression`) is its own one alternative when case-sensitive,
// whatever its bytes, else its longest run that folds within ASCII. An
// expression, compiled as for `mode`, gives what the engine's prefilter says
// its matches hold; those texts are always folded.
RequiredLiterals required_literals(std::string_view query, bool regular_expression, bool case_sensitive,
                                   TextMode mode = TextMode::Unicode);

// One ASCII byte, lower-case, that every match of an expression holds (a
// letter in either case); none when the engine names no such byte, or it is
// a line break. For expressions whose required texts are all shorter than
// `min_required_length`.
std::optional<char> required_byte(std::string_view query, bool case_sensitive, TextMode mode = TextMode::Unicode);

// True for a word character by Unicode rules (alphabetic, mark, decimal digit,
// connector punctuation, join control).
bool is_word_character(char32_t c);

}  // namespace bq::workspace
