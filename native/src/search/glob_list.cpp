/*
 * Turns a semicolon-separated list of globs into one case-insensitive matcher for names.
 * collect_glob_patterns cuts the list, and glob_to_regex runs a piece through Parser, whose tokens
 * write_tokens spells as an anchored regular expression. compile_glob_list compiles the
 * expressions twice: into an RE2 set that tests them together, and into single patterns for when
 * the set cannot answer. GlobList::matches tries them in that order. The first glob or expression
 * that fails ends the work with an error text, so no partly built list is returned.
 */
#include "search/glob_list.h"

#include <cctype>
#include <optional>

#include <fmt/format.h>
#include <re2/re2.h>
#include <re2/set.h>

#include "documents/utf8.h"
#include "search/search_pattern.h"

namespace bq::workspace {
namespace {

// ---- Characters ------------------------------------------------------------

std::vector<char32_t> decode(std::string_view text) {
  // Parser works on code points, so class ranges compare whole characters and at_ can look back
  // one character by index. The loop ends only if decoded lengths are at least 1.
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const documents::Utf8Char c = documents::decode_utf8_at(text, i);
    out.push_back(c.code);
    i += c.length;
  }
  return out;
}

using documents::append_utf8;

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// A character as a pattern literal: ASCII punctuation gets a backslash.
void append_literal(std::string& out, char32_t c) {
  // Letters and digits stay bare because a backslash would change them: \d means a digit, while \.
  // is a plain dot. Inside a class the backslash keeps ], ^ and - from acting as syntax.
  if (c < 0x80 && std::ispunct(static_cast<int>(c))) out += '\\';
  append_utf8(out, c);
}

bool is_separator(char32_t c) { return c == '/'; }

// ---- Glob syntax -----------------------------------------------------------

struct Alternates;

struct Token {
  enum class Kind {
    Literal,
    Any,                  // ?
    ZeroOrMore,           // *
    RecursivePrefix,      // **/ at the start
    RecursiveSuffix,      // /** at the end
    RecursiveZeroOrMore,  // /**/
    Class,
    Alternates,
  };
  Kind kind;
  char32_t c = 0;        // a literal
  bool negated = false;  // a class
  std::vector<std::pair<char32_t, char32_t>> ranges;
  std::shared_ptr<Alternates> alternates;
};
using Kind = Token::Kind;
using Tokens = std::vector<Token>;
struct Alternates {
  std::vector<Tokens> choices;
};

// parse() moves its result out, so a Parser serves one call, and glob_ is a view whose text must
// outlive it. A backslash is an ordinary character here; a special one is quoted with a class, as
// in [*].
class Parser {
 public:
  explicit Parser(std::string_view glob) : glob_(glob), chars_(decode(glob)) {}

  std::expected<Tokens, std::string> parse() {
    while (auto c = bump()) {
      std::optional<std::string> problem;
      switch (*c) {
        case '?': push({Kind::Any}); break;
        case '*': parse_star(); break;
        case '[': problem = parse_class(); break;
        case '{': problem = open_alternates(); break;
        case '}': problem = close_alternates(); break;
        case ',':
          // Outside a group a comma is plain text; inside, it starts the next choice.
          if (alternates_.empty()) push({Kind::Literal, ','});
          else alternates_.back().push_back({});
          break;
        default: push({Kind::Literal, *c}); break;
      }
      if (problem) return std::unexpected(fail(*problem));
    }
    if (!alternates_.empty()) {
      return std::unexpected(fail("unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"));
    }
    return std::move(top_);
  }

 private:
  std::string fail(std::string_view problem) const {
    return fmt::format("error parsing glob '{}': {}", glob_, problem);
  }

  std::optional<char32_t> bump() {
    if (at_ >= chars_.size()) return std::nullopt;
    return chars_[at_++];
  }
  std::optional<char32_t> peek() const { return at_ < chars_.size() ? std::optional(chars_[at_]) : std::nullopt; }

  Tokens& current() { return alternates_.empty() ? top_ : alternates_.back().back(); }
  void push(Token token) { current().push_back(std::move(token)); }

  // Entered with the first star consumed. Two stars become recursive only where they fill a whole
  // path part; elsewhere they are two plain stars, so a**b gives ^a.*.*b$. A plain star crosses
  // slashes too.
  void parse_star() {
    // The character before this "*".
    const std::optional<char32_t> before = at_ >= 2 ? std::optional(chars_[at_ - 2]) : std::nullopt;
    if (peek() != U'*') {
      push({Kind::ZeroOrMore});
      return;
    }
    bump();
    auto twice = [&] {
      push({Kind::ZeroOrMore});
      push({Kind::ZeroOrMore});
    };
    if (current().empty()) {
      if (peek() && !is_separator(*peek())) {
        twice();
      } else {
        push({Kind::RecursivePrefix});
        bump();
      }
      return;
    }
    if (!(before && is_separator(*before))) {
      if (alternates_.empty() || (before != U',' && before != U'{')) {
        twice();
        return;
      }
    }
    bool suffix = false;
    if (!peek()) {
      suffix = true;
    } else if ((*peek() == ',' || *peek() == '}') && !alternates_.empty()) {
      suffix = true;
    } else if (is_separator(*peek())) {
      bump();
    } else {
      twice();
      return;
    }
    // The token before the separator becomes the recursive form, unless it
    // already is one.
    const Token& last = current().back();
    if (last.kind == Kind::RecursivePrefix || last.kind == Kind::RecursiveSuffix) return;
    current().pop_back();
    if (suffix) {
      push({Kind::RecursiveSuffix});
    } else {
      push({Kind::RecursiveZeroOrMore});
    }
  }

  // A member enters as a range of one character; after a hyphen, the next character becomes the
  // upper end of the latest range. In [a-c], (a,a) becomes (a,c), while [c-a] is an error.
  std::optional<std::string> parse_class() {
    Token set{Kind::Class};
    if (peek() == U'!' || peek() == U'^') {
      bump();
      set.negated = true;
    }
    bool first = true;
    bool in_range = false;
    while (true) {
      auto c = bump();
      if (!c) return "unclosed character class; missing ']'";
      if (*c == ']') {
        // In first place, even after ! or ^, a ] is a member: []a] holds ] and a, and [] is
        // unclosed.
        if (!first) break;
        set.ranges.emplace_back(']', ']');
      } else if (*c == '-') {
        if (first) {
          set.ranges.emplace_back('-', '-');
        } else if (in_range) {
          auto& range = set.ranges.back();
          range.second = '-';
          if (range.second < range.first)
            return fmt::format("invalid range; '{}' > '{}'", utf8(range.first), utf8(range.second));
          in_range = false;
        } else {
          in_range = true;
        }
      } else if (in_range) {
        auto& range = set.ranges.back();
        range.second = *c;
        if (range.second < range.first)
          return fmt::format("invalid range; '{}' > '{}'", utf8(range.first), utf8(range.second));
        in_range = false;
      } else {
        set.ranges.emplace_back(*c, *c);
      }
      first = false;
    }
    // A hyphen left without an upper end stands for itself, as in [a-].
    if (in_range) set.ranges.emplace_back('-', '-');
    push(std::move(set));
    return std::nullopt;
  }

  std::optional<std::string> open_alternates() {
    if (!alternates_.empty()) return "nested alternate groups are not allowed";
    // The group starts with one empty choice, so current() has somewhere to write.
    alternates_.push_back({Tokens{}});
    return std::nullopt;
  }

  std::optional<std::string> close_alternates() {
    if (alternates_.empty()) return "unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)";
    Token group{Kind::Alternates};
    group.alternates = std::make_shared<Alternates>();
    group.alternates->choices = std::move(alternates_.back());
    // Popped before push(), so that the group lands in the surrounding tokens.
    alternates_.pop_back();
    push(std::move(group));
    return std::nullopt;
  }

  std::string_view glob_;
  std::vector<char32_t> chars_;
  std::size_t at_ = 0;
  Tokens top_;
  std::vector<std::vector<Tokens>> alternates_;  // the open group's choices
};

void write_tokens(const Tokens& tokens, std::string& out) {
  for (const Token& token : tokens) {
    switch (token.kind) {
      case Kind::Literal: append_literal(out, token.c); break;
      case Kind::Any: out += '.'; break;
      case Kind::ZeroOrMore: out += ".*"; break;
      case Kind::RecursivePrefix: out += "(?:/?|.*/)"; break;
      case Kind::RecursiveSuffix: out += "/.*"; break;
      case Kind::RecursiveZeroOrMore: out += "(?:/|/.*/)"; break;
      case Kind::Class:
        out += '[';
        if (token.negated) out += '^';
        for (const auto& [low, high] : token.ranges) {
          append_literal(out, low);
          if (high != low) {
            out += '-';
            append_literal(out, high);
          }
        }
        out += ']';
        break;
      case Kind::Alternates: {
        std::vector<std::string> parts;
        for (const Tokens& choice : token.alternates->choices) {
          std::string part;
          write_tokens(choice, part);
          // An empty alternative is dropped.
          if (!part.empty()) parts.push_back(std::move(part));
        }
        // The parentheses confine the bar: x{a,b} gives x(?:a|b). If no choice has text, nothing
        // is written, so x{,} matches just x.
        if (!parts.empty()) out += fmt::format("(?:{})", fmt::join(parts, "|"));
        break;
      }
    }
  }
}

}  // namespace

std::expected<std::string, std::string> glob_to_regex(std::string_view glob) {
  Parser parser(glob);
  auto tokens = parser.parse();
  if (!tokens) return std::unexpected(tokens.error());
  std::string out = "^";
  // A glob of only "**" matches everything.
  if (tokens->size() == 1 && tokens->front().kind == Kind::RecursivePrefix) {
    out += ".*";
  } else {
    write_tokens(*tokens, out);
  }
  out += '$';
  return out;
}

std::expected<std::vector<std::string>, std::string> collect_glob_patterns(std::string_view list) {
  std::vector<std::string> patterns;
  std::size_t start = 0;
  // Cutting comes before parsing, so a class cannot quote a semicolon: [;] becomes [ and ], and
  // the first fails as unclosed. After a trailing semicolon the last piece is empty and skipped.
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view piece = documents::trim_white_space(list.substr(start, end - start));
    if (!piece.empty()) {
      auto pattern = glob_to_regex(piece);
      if (!pattern) return std::unexpected(pattern.error());
      patterns.push_back(std::move(*pattern));
    }
    start = end + 1;
  }
  return patterns;
}

struct GlobList::Compiled {
  std::unique_ptr<re2::RE2::Set> set;
  std::vector<SearchPattern> singles;  // for a set whose matcher runs out of memory
};

GlobList::GlobList() = default;
// Copies share the compiled patterns instead of compiling the list again.
GlobList::GlobList(const GlobList&) = default;
GlobList& GlobList::operator=(const GlobList&) = default;
GlobList::GlobList(GlobList&&) noexcept = default;
GlobList& GlobList::operator=(GlobList&&) noexcept = default;
GlobList::~GlobList() = default;

std::size_t GlobList::pattern_count() const { return compiled_ ? compiled_->singles.size() : 0; }

bool GlobList::matches(std::string_view name) const {
  // compiled_ is null in a default or moved-from object and for a list without globs; these match
  // nothing.
  if (!compiled_ || compiled_->singles.empty()) return false;
  re2::RE2::Set::ErrorInfo error{};
  if (compiled_->set->Match(re2::StringPiece(name.data(), name.size()), nullptr, &error)) return true;
  // False without an error is a real miss. Otherwise the set gave no answer, and the singles
  // decide.
  if (error.kind == re2::RE2::Set::kNoError) return false;
  for (const SearchPattern& single : compiled_->singles) {
    if (single.is_match(name)) return true;
  }
  return false;
}

std::expected<GlobList, std::string> compile_glob_list(std::string_view list) {
  auto patterns = collect_glob_patterns(list);
  if (!patterns) return std::unexpected(patterns.error());
  GlobList out;
  if (patterns->empty()) return out;

  // Case and dot handling must agree with the engine options below, or the result would depend on
  // whether the set or the singles answered.
  PatternOptions options;
  options.case_insensitive = true;
  options.dot_matches_new_line = true;
  options.size_limit = glob_size_limit;

  re2::RE2::Options engine;
  engine.set_encoding(re2::RE2::Options::EncodingUTF8);
  engine.set_log_errors(false);
  engine.set_case_sensitive(false);
  engine.set_dot_nl(true);
  engine.set_max_mem(static_cast<std::int64_t>(glob_size_limit) * 3);

  auto compiled = std::make_shared<GlobList::Compiled>();
  compiled->set = std::make_unique<re2::RE2::Set>(engine, re2::RE2::ANCHOR_BOTH);
  for (const std::string& pattern : *patterns) {
    auto single = SearchPattern::compile(pattern, options);
    if (!single) return std::unexpected(single.error());
    compiled->singles.push_back(std::move(*single));
    std::string error;
    if (compiled->set->Add(pattern, &error) < 0) return std::unexpected(error);
  }
  // RE2 wants this after the last Add() and before the first Match(); it returns false when the
  // memory limit is too small.
  if (!compiled->set->Compile()) {
    return std::unexpected(fmt::format("Compiled regex exceeds size limit of {} bytes.", glob_size_limit));
  }
  out.compiled_ = std::move(compiled);
  return out;
}

}  // namespace bq::workspace
