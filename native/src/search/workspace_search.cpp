#include "search/workspace_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>

#include "documents/line_breaks.h"
#include "documents/utf8.h"
#include "platform/directory.h"
#include "search/byte_set_scan.h"
#include "search/line_count.h"
#include "search/literal_scan.h"
#include "search/ordered_walk.h"

namespace bq::workspace {
namespace {

constexpr std::string_view canceled_text = "Search canceled.";

#ifdef BQ_TEST_SEAMS
std::function<void(seams::SearchPoint, std::size_t)> search_point_hook;
void reach(seams::SearchPoint point, std::size_t steps) {
  if (search_point_hook) search_point_hook(point, steps);
}
#endif

// ---- Text --------------------------------------------------------------------

// The line from `cursor` to the break at `found` (npos: to the end), moving
// `cursor` past its break.
TextLine line_up_to(std::string_view text, std::size_t& cursor, std::size_t found) {
  TextLine line{cursor, 0, 0};
  if (found == std::string_view::npos) {
    line.length = text.size() - cursor;
    cursor = text.size();
    return line;
  }
  line.length = found - cursor;
  line.break_length = text[found] == '\r' && found + 1 < text.size() && text[found + 1] == '\n' ? 2 : 1;
  cursor = found + line.break_length;
  return line;
}

// Lines of a text, split at CR LF, CR or LF; a text without CR needs only LF.
class LineReader {
 public:
  explicit LineReader(std::string_view text)
      : text_(text), has_cr_(std::memchr(text.data(), '\r', text.size()) != nullptr) {}

  bool has_cr() const { return has_cr_; }

  // The line at `cursor` (which must be before the end), moving past it.
  TextLine next(std::size_t& cursor) const {
    std::size_t found;
    if (!has_cr_) {
      const void* lf = std::memchr(text_.data() + cursor, '\n', text_.size() - cursor);
      found = lf == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data());
    } else {
      found = text_.find_first_of("\r\n", cursor);
    }
    return line_up_to(text_, cursor, found);
  }

 private:
  std::string_view text_;
  bool has_cr_;
};

// ---- Stopping ------------------------------------------------------------------

// What may end a file's work early: a cancel, or the search no longer needing it.
struct Interrupt {
  const SearchGuard* guard = nullptr;
  const std::atomic<bool>* abandon = nullptr;
  bool operator()() const {
    return (guard != nullptr && guard->canceled()) || (abandon != nullptr && abandon->load(std::memory_order_relaxed));
  }
};

enum class Flow { Go, Full, Stopped };

// Matching state each thread's pattern may keep, beyond the engine's share of
// the compiled-size limit.
constexpr std::size_t search_dfa_budget = 2 * 1024 * 1024;

// ---- Matching ------------------------------------------------------------------

// The search pattern with an optional whole-text pre-test: a pattern that
// matches wherever the pattern matches inside a single line, so that a line
// before its first match in the text cannot match.
struct Matcher {
  const SearchPattern* pattern = nullptr;
  const SearchPattern* pretest = nullptr;        // sound in every text
  const SearchPattern* pretest_no_cr = nullptr;  // sound only in texts without CR
  const LiteralScan* scan = nullptr;             // texts one of which every match holds, when known
  const ByteSetScan* bytes = nullptr;            // without them: bytes one of which every match holds
  // Whether the bytes of a single-byte encoded file may hold a match; empty
  // when that cannot be told before decoding.
  std::function<bool(std::string_view)> may_match;
  // The same for the bytes of a UTF-16 file in either byte order, and the
  // longest text it looks for there.
  std::function<bool(std::string_view, bool)> may_match_utf16;
  std::size_t utf16_longest = 0;

  // Where the next line that may match begins its match, or one of its
  // required texts sits: npos when no further line can match.
  class Candidates {
   public:
    Candidates(const Matcher& matcher, bool has_cr)
        : scan_(matcher.scan),
          bytes_(matcher.scan == nullptr ? matcher.bytes : nullptr),
          pattern_(matcher.pretest != nullptr ? matcher.pretest
                   : has_cr                   ? nullptr
                                              : matcher.pretest_no_cr) {}
    bool active() const { return scan_ != nullptr || bytes_ != nullptr || pattern_ != nullptr; }
    std::size_t next(std::string_view text, std::size_t from) {
      if (scan_ != nullptr) return scan_->find(text, from);
      if (bytes_ != nullptr) {
        // Each candidate line costs a call of the engine; where they come
        // often, one run of the pattern over the rest of the text costs less.
        if (pattern_ != nullptr && ++byte_candidates_ >= 16 && byte_candidates_ * line_call_cost > from) {
          bytes_ = nullptr;
        } else {
          return bytes_->find(text, from);
        }
      }
      auto found = pattern_->find_at(text, from);
      return found ? found->start : std::string_view::npos;
    }

   private:
    // About what one call of the engine on a line costs, in bytes that one
    // run of the pattern goes through in the same time.
    static constexpr std::size_t line_call_cost = 192;
    const LiteralScan* scan_;
    const ByteSetScan* bytes_;
    const SearchPattern* pattern_;
    std::size_t byte_candidates_ = 0;
  };

  // Whether a text may hold a match at all, decided before its lines are
  // looked at; npos when it cannot.
  std::size_t first_candidate(std::string_view text) const {
    if (scan != nullptr) return scan->find(text, 0);
    if (bytes != nullptr) return bytes->find(text, 0);
    if (pretest != nullptr) {
      auto found = pretest->find_at(text, 0);
      return found ? found->start : std::string_view::npos;
    }
    return 0;
  }
};

// Line numbers of one text, counted only when a line asks for its number.
class LineNumbers {
 public:
  LineNumbers(std::string_view text, std::uint64_t before) : text_(text), before_(before) {}
  // The number of the line that starts at `start`, at or after the last one asked for.
  std::uint64_t at(std::size_t start) {
    counted_ += count_line_breaks(text_.substr(counted_to_, start - counted_to_));
    counted_to_ = start;
    return before_ + counted_ + 1;
  }

 private:
  std::string_view text_;
  std::uint64_t before_;
  std::uint64_t counted_ = 0;
  std::size_t counted_to_ = 0;
};

// Calls visit(number, line, possible) for the lines of `text` in order, where
// number() gives the line's number; `possible` false means the pre-test ruled
// a match in that line out. With every_line false, lines after the last
// possible one are not visited, and the lines between candidates are neither
// split nor counted. Line numbers count on from `lines_before`.
template <class Visit>
Flow scan_lines(std::string_view text, const Matcher& matcher, const Interrupt& interrupt, bool every_line,
                Visit&& visit, std::uint64_t lines_before = 0) {
  // A text without a candidate costs one scan: its lines are never split.
  std::size_t candidate = 0;
  bool find = true;
  if (!every_line && (matcher.scan != nullptr || matcher.bytes != nullptr || matcher.pretest != nullptr)) {
    candidate = matcher.first_candidate(text);
    if (candidate == std::string_view::npos) return Flow::Go;
    find = false;
  }
  const LineReader lines(text);
  Matcher::Candidates candidates(matcher, lines.has_cr());
  const bool pretest = candidates.active();
  find = find && pretest;
  std::size_t cursor = 0;
  LineNumbers numbers(text, lines_before);
  bool skip = !find && pretest;  // the first candidate is known already
  while (cursor < text.size()) {
    if (interrupt()) return Flow::Stopped;
    if (find) {
      candidate = candidates.next(text, cursor);
      find = false;
      if (candidate == std::string_view::npos && !every_line) return Flow::Go;
      skip = true;
    }
    if (skip) {
      skip = false;
      // Straight to the line that holds the candidate.
      if (!every_line && candidate > cursor) cursor = line_start_before(text, cursor, candidate);
    }
    const TextLine line = lines.next(cursor);
    const bool possible = !pretest || (candidate != std::string_view::npos &&
                                       (candidate < line.end() || (candidate == line.end() && line.break_length == 0)));
    if (possible && pretest) find = true;
    const Flow flow = visit([&] { return numbers.at(line.start); }, line, possible);
    if (flow != Flow::Go) return flow;
  }
  return Flow::Go;
}

// Collects the records of one file, up to a limit.
struct MatchSink {
  const std::string* path;
  const std::string* root;
  documents::Encoding encoding;
  std::size_t limit;
  std::vector<SearchMatch> records;
  std::optional<std::string> relative;  // made with the first record

  bool push(std::uint64_t line, std::uint64_t column, const std::string& preview) {
    if (!relative) relative = relative_path(*path, *root);
    records.push_back({*path, *relative, line, column, preview, encoding});
    return records.size() < limit;
  }
};

Flow match_per_line(std::string_view text, const Matcher& matcher, ResultMode mode, const Interrupt& interrupt,
                    MatchSink& sink, std::uint64_t lines_before = 0) {
  const SearchPattern& pattern = *matcher.pattern;
  if (mode == ResultMode::LinesWithoutMatch) {
    return scan_lines(
        text, matcher, interrupt, true,
        [&](auto&& number, const TextLine& line, bool possible) {
          const std::string_view view = text.substr(line.start, line.length);
          if (possible && pattern.is_match(view)) return Flow::Go;
          return sink.push(number(), 0, line_preview(view)) ? Flow::Go : Flow::Full;
        },
        lines_before);
  }
  return scan_lines(
      text, matcher, interrupt, false,
      [&](auto&& number, const TextLine& line, bool possible) {
        if (!possible) return Flow::Go;
        const std::string_view view = text.substr(line.start, line.length);
        MatchIterator matches(pattern, view);
        std::optional<std::string> preview;
        std::size_t counted = 0;
        std::uint64_t column = 0;
        for (;;) {
          if (interrupt()) return Flow::Stopped;
          auto match = matches.next();
          if (!match) return Flow::Go;
          column += documents::utf16_length(view.substr(counted, match->start - counted));
          counted = match->start;
          if (!preview) preview = line_preview(view);
          if (!sink.push(number(), column, *preview)) return Flow::Full;
        }
      },
      lines_before);
}

Flow collect_multiline_matches(std::string_view text, const SearchPattern& pattern, ResultMode mode, bool special,
                               const Interrupt& interrupt, MatchSink& sink) {
  std::string normalized;
  std::string_view haystack = text;
  if (!special && documents::has_carriage_return(text)) {
    normalized = documents::normalize_line_breaks(std::string(text));
    haystack = normalized;
  }
  MatchIterator matches(pattern, haystack);
  std::optional<MatchSpan> next = matches.next();
  const LineReader lines(haystack);
  std::size_t cursor = 0;
  std::uint64_t number = 0;
  while (cursor < haystack.size()) {
    const TextLine line = lines.next(cursor);
    ++number;
    if (interrupt()) return Flow::Stopped;
    const std::size_t m = line.start;
    const std::size_t l = line.end();
    const bool last_without_break = l == haystack.size() && line.break_length == 0;
    auto belongs = [&](const MatchSpan& span) { return span.start < l || (last_without_break && span.start == l); };
    const std::string_view view = haystack.substr(m, line.length);
    if (mode == ResultMode::LinesWithoutMatch) {
      while (next && next->end <= m && next->start < m) next = matches.next();
      if (next && belongs(*next)) continue;
      if (!sink.push(number, 0, line_preview(view))) return Flow::Full;
      continue;
    }
    std::optional<std::string> preview;
    std::size_t counted = 0;
    std::uint64_t column = 0;
    while (next && belongs(*next)) {
      if (interrupt()) return Flow::Stopped;
      const std::size_t offset = std::min(next->start - m, line.length);
      column += documents::utf16_length(view.substr(counted, offset - counted));
      counted = offset;
      if (!preview) preview = line_preview(view);
      if (!sink.push(number, column, *preview)) return Flow::Full;
      next = matches.next();
    }
  }
  if (mode == ResultMode::Matches && next) {
    if (!sink.push(number + 1, 0, std::string())) return Flow::Full;
  }
  return Flow::Go;
}

// Whether the text has a match; nothing when interrupted.
std::optional<bool> has_match(std::string_view text, const Matcher& matcher, bool multi_line, bool special,
                              const Interrupt& interrupt) {
  if (multi_line) {
    if (special || text.find('\r') == std::string_view::npos) return matcher.pattern->is_match(text);
    return matcher.pattern->is_match(documents::normalize_line_breaks(std::string(text)));
  }
  bool found = false;
  const Flow flow = scan_lines(text, matcher, interrupt, false, [&](auto&&, const TextLine& line, bool possible) {
    if (possible && matcher.pattern->is_match(text.substr(line.start, line.length))) {
      found = true;
      return Flow::Full;
    }
    return Flow::Go;
  });
  if (flow == Flow::Stopped) return std::nullopt;
  return found;
}

// ---- One file ------------------------------------------------------------------

// The compiled patterns of one thread: the engine's caches are not shared
// between threads.
struct Patterns {
  std::optional<SearchPattern> pattern;  // none for an empty query
  std::optional<SearchPattern> variant;
  std::optional<LiteralScan> scan;
  std::optional<LiteralScan> scan_le;  // the required texts as UTF-16 units
  std::optional<LiteralScan> scan_be;
  std::optional<ByteSetScan> bytes;
  Matcher matcher;
};

struct SearchContext {
  const SearchRequest& request;
  const SearchGuard& guard;
  const Patterns& patterns;  // the searching thread's
  bool line_mode = false;
  bool multi_line = false;
  bool special = false;
  LegacyPaths legacy;
  std::atomic<bool> abandon{false};       // the result is settled; work in flight may stop
  std::atomic<std::size_t> committed{0};  // records in the result so far
};

struct FileOutcome {
  enum class Kind { Skipped, Unread, Searched, Interrupted };
  Kind kind = Kind::Interrupted;
  std::optional<std::string> relative;  // made on the thread that found records
  std::string reason;
  documents::Encoding encoding = documents::Encoding::Utf8;
  bool matched = false;
  std::vector<SearchMatch> records;
};

// What a large UTF-8 file's blocks of whole lines are matched with.
struct ByBlocks {
  const SearchContext* context;
  const Matcher* matcher;
  const Interrupt* interrupt;
  MatchSink* sink;
  Flow flow = Flow::Go;
  bool matched = false;

  bool take(std::string_view run, std::uint64_t lines_before) {
    if (context->line_mode) {
      flow = match_per_line(run, *matcher, context->request.scope.result_mode, *interrupt, *sink, lines_before);
      return flow == Flow::Go;
    }
    auto found = has_match(run, *matcher, false, context->special, *interrupt);
    if (!found) flow = Flow::Stopped;
    matched = found.value_or(false);
    return flow == Flow::Go && !matched;
  }
};

FileOutcome search_one_file(SearchContext& context, const Matcher& matcher, ReadBuffer& buffer, const std::string& path,
                            platform::EntryKind kind, ReadHints hints) {
  FileOutcome out;
  if (!documents::is_utf8(path)) {
    out.kind = FileOutcome::Kind::Skipped;
    out.reason = skipped_file_reason(path);
    return out;
  }
  if (matcher.pattern == nullptr) {
    out.kind = FileOutcome::Kind::Unread;
    return out;
  }
  const Interrupt interrupt{&context.guard, &context.abandon};
  if (interrupt()) return out;
#ifdef BQ_TEST_SEAMS
  reach(seams::SearchPoint::FileRead, 0);
#endif
  if (matcher.may_match) hints.may_match = &matcher.may_match;
  if (matcher.may_match_utf16) {
    hints.may_match_utf16 = &matcher.may_match_utf16;
    hints.utf16_overlap = matcher.utf16_longest;
  }
  hints.encoding_needed = context.request.scope.result_mode == ResultMode::FilesWithoutMatch;
  const SearchScope& scope = context.request.scope;
  const std::size_t committed = context.committed.load(std::memory_order_relaxed);
  MatchSink sink{&path,
                 &context.request.root,
                 documents::Encoding::Utf8,
                 max_search_results + 1 - std::min(committed, max_search_results),
                 {},
                 std::nullopt};
  // A large UTF-8 file is matched block by block as it is read.
  ByBlocks blocks{&context, &matcher, &interrupt, &sink};
  const LinesSink lines = [by = &blocks](std::string_view run, std::uint64_t before) { return by->take(run, before); };
  if (!context.multi_line) hints.lines = &lines;
  auto text = read_search_text(path, kind, scope, context.legacy, interrupt, buffer, hints);
  if (!text) {
    if (text.error().reason.empty()) return out;
    out.kind = FileOutcome::Kind::Skipped;
    out.reason = std::move(text.error().reason);
    return out;
  }
  out.encoding = text->encoding;
  if (text->streamed) {
    if (blocks.flow == Flow::Stopped) return out;
    out.matched = blocks.matched;
    for (SearchMatch& record : sink.records) record.encoding = text->encoding;
    out.records = std::move(sink.records);
    out.relative = std::move(sink.relative);
    out.kind = FileOutcome::Kind::Searched;
    return out;
  }
  if (text->undecoded) {  // no candidate: no match
    out.kind = FileOutcome::Kind::Searched;
    return out;
  }
  if (!context.line_mode) {
    auto found = has_match(text->text(), matcher, context.multi_line, context.special, interrupt);
    if (!found) return out;
    out.matched = *found;
    out.kind = FileOutcome::Kind::Searched;
    return out;
  }
  // Lines that went to `lines` before the file showed it is read whole.
  sink.records.clear();
  sink.encoding = text->encoding;
  const Flow flow = context.multi_line ? collect_multiline_matches(text->text(), *matcher.pattern, scope.result_mode,
                                                                   context.special, interrupt, sink)
                                       : match_per_line(text->text(), matcher, scope.result_mode, interrupt, sink);
  if (flow == Flow::Stopped) return out;
  out.records = std::move(sink.records);
  out.relative = std::move(sink.relative);
  out.kind = FileOutcome::Kind::Searched;
  return out;
}

// Whether committing the outcome changes nothing: a searched file that is
// neither listed nor has records.
bool leaves_nothing(const FileOutcome& outcome, const SearchContext& context) {
  if (outcome.kind != FileOutcome::Kind::Searched) return false;
  if (context.line_mode) return outcome.records.empty();
  return outcome.matched != (context.request.scope.result_mode == ResultMode::FilesWithMatch);
}

// Whether a regular expression query could see past the ends of a line in
// another way than a line's own ends: anchors, and flags that change them.
struct AnchorUse {
  bool anchors = false;       // ^, $, \A or \z
  bool text_anchors = false;  // \A or \z, or a flag group naming m
};

AnchorUse anchor_use(std::string_view query) {
  AnchorUse use;
  use.text_anchors = query.find("\\A") != std::string_view::npos || query.find("\\z") != std::string_view::npos;
  use.anchors = use.text_anchors || query.find_first_of("^$") != std::string_view::npos;
  for (std::size_t at = query.find("(?"); at != std::string_view::npos; at = query.find("(?", at + 2)) {
    for (std::size_t i = at + 2; i < query.size() && query[i] != ':' && query[i] != ')'; ++i) {
      if (query[i] == 'P' || query[i] == '<') break;  // a named group
      if (query[i] == 'm') use.text_anchors = true;
    }
  }
  return use;
}

std::expected<std::unique_ptr<Patterns>, std::string> compile_patterns(const SearchRequest& request, bool multi_line,
                                                                       bool special) {
  auto out = std::make_unique<Patterns>();
  if (request.query.empty()) return out;
  const SearchScope& scope = request.scope;
  auto built =
      build_search_regex(request.query, request.regex, request.case_sensitive, scope.whole_word, multi_line, special);
  if (!built) return std::unexpected(built.error());
  out->pattern = std::move(*built);
  // The engine's default share of matching state is reset over and over by
  // expressions with large classes (Unicode \w) in a file tree of many MiB.
  out->pattern->widen_dfa_budget(search_dfa_budget);
  out->matcher.pattern = &*out->pattern;
  if (multi_line) return out;
  // A match inside a line holds one of the query's required texts, so a line
  // without them cannot match, whatever anchors the expression has.
  if (auto required = required_literals(request.query, request.regex, request.case_sensitive); !required.empty()) {
    out->scan.emplace(required);
    if (!out->scan->empty()) out->matcher.scan = &*out->scan;
    if (out->matcher.scan != nullptr && out->scan->ascii() && scope.result_mode != ResultMode::LinesWithoutMatch) {
      out->matcher.may_match = [scan = out->matcher.scan](std::string_view bytes) {
        return scan->find(bytes, 0) != std::string_view::npos;
      };
      out->scan_le.emplace(utf16_literals(required, true));
      out->scan_be.emplace(utf16_literals(required, false));
      out->matcher.utf16_longest = out->scan_le->longest();
      out->matcher.may_match_utf16 = [le = &*out->scan_le, be = &*out->scan_be](std::string_view bytes, bool little) {
        return (little ? le : be)->find(bytes, 0) != std::string_view::npos;
      };
    }
  }
  // Without a required text, a rare byte one of which every match holds.
  if (out->matcher.scan == nullptr && request.regex) {
    if (auto bytes = required_bytes(request.query, request.case_sensitive);
        bytes && byte_set_share(*bytes) <= max_scanned_share) {
      out->bytes.emplace(*bytes);
      out->matcher.bytes = &*out->bytes;
      if (bytes->ascii() && scope.result_mode != ResultMode::LinesWithoutMatch) {
        // A decoded text holds an ASCII character only where its bytes do,
        // in a single-byte encoding and in UTF-16 alike.
        out->matcher.may_match = [scan = out->matcher.bytes](std::string_view raw) {
          return scan->find(raw, 0) != std::string_view::npos;
        };
        out->matcher.utf16_longest = 1;
        out->matcher.may_match_utf16 = [scan = out->matcher.bytes](std::string_view raw, bool) {
          return scan->find(raw, 0) != std::string_view::npos;
        };
      }
    }
  }
  // A line's match is a match of the whole text at the same place unless the
  // pattern looks at line ends, which only LF marks in the engine.
  const AnchorUse use = request.regex ? anchor_use(request.query) : AnchorUse{};
  if (!use.anchors) {
    out->matcher.pretest = &*out->pattern;
  } else if (!use.text_anchors) {
    auto variant = build_search_regex(request.query, true, request.case_sensitive, scope.whole_word, true, false);
    if (variant) {
      out->variant = std::move(*variant);
      out->matcher.pretest_no_cr = &*out->variant;
    }
  }
  return out;
}

// ---- Several threads -------------------------------------------------------------

// What the walk's job leaves for one file.
struct SearchOutcome : FileResult {
  FileOutcome outcome;
  std::size_t weight() const override { return 1 + outcome.records.size(); }
};

// One thread's patterns: the engine's caches are not shared between threads.
struct Worker {
  std::unique_ptr<Patterns> patterns;
};

// Stops the walk's helpers on every way out of the search.
struct WalkCloser {
  SearchContext& context;
  OrderedWalk* walk = nullptr;
  ~WalkCloser() {
    context.abandon.store(true);
    if (walk != nullptr) walk->close();
  }
};

// Hands committed records on while the search runs: the first one alone at
// once, the rest at most every `progress_interval`, before the search waits
// for another thread (at most once a frame), and all at once at the cap. The
// first goes alone because the page lays out what it is given before it can
// take the answer: a search that ends soon after its first record would
// otherwise show its whole answer later.
class ProgressFeed {
 public:
  ProgressFeed(const SearchProgressSink& sink, const WorkspaceSearchResult& result) : sink_(sink), result_(result) {}

  void committed() {
    if (!sink_ || !pending()) return;
    const auto now = std::chrono::steady_clock::now();
    if (sent_any_ && now - last_ < progress_interval) return;
    send(now);
  }
  void waiting() {
    if (!sink_ || !pending()) return;
    const auto now = std::chrono::steady_clock::now();
    if (sent_any_ && now - last_ < frame_interval) return;
    send(now);
  }
  // Everything not handed on yet, in one report: at the cap, before the
  // helpers are stopped and the answer is made.
  void rest() {
    if (!sink_ || !pending()) return;
    sent_any_ = true;
    send(std::chrono::steady_clock::now());
  }

 private:
  static constexpr std::chrono::milliseconds progress_interval{50};
  // The page shows a report a frame: no more often than that while waiting.
  static constexpr std::chrono::milliseconds frame_interval{16};
  std::size_t file_count() const { return result_.files ? result_.files->size() : 0; }
  bool pending() const { return result_.matches.size() > matches_ || file_count() > files_; }
  void send(std::chrono::steady_clock::time_point now) {
    SearchProgress progress;
    const std::size_t limit = sent_any_ ? SIZE_MAX : 1;
    progress.matches = std::span(result_.matches).subspan(matches_, std::min(limit, result_.matches.size() - matches_));
    if (result_.files) {
      progress.files =
          std::span<const SearchFile>(*result_.files).subspan(files_, std::min(limit, file_count() - files_));
    }
    sink_(progress);
    matches_ += progress.matches.size();
    if (progress.files) files_ += progress.files->size();
    sent_any_ = true;
    last_ = now;
  }

  const SearchProgressSink& sink_;
  const WorkspaceSearchResult& result_;
  std::size_t matches_ = 0;
  std::size_t files_ = 0;
  bool sent_any_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

#ifdef BQ_TEST_SEAMS
void seams::on_search_point(std::function<void(SearchPoint, std::size_t)> hook) { search_point_hook = std::move(hook); }
#endif

// ---- Shared operations -----------------------------------------------------------

std::optional<TextLine> next_line(std::string_view text, std::size_t& cursor) {
  if (cursor >= text.size()) return std::nullopt;
  return line_up_to(text, cursor, text.find_first_of("\r\n", cursor));
}

std::string line_preview(std::string_view line) {
  const std::string_view trimmed = documents::trim_white_space(line);
  std::size_t cut = 0;
  for (std::size_t count = 0; cut < trimmed.size() && count < preview_characters; ++count) {
    documents::next_utf8(trimmed, cut);
  }
  return std::string(trimmed.substr(0, cut));
}

bool text_has_match(std::string_view text, const SearchPattern& pattern, bool multi_line, bool special) {
  return has_match(text, Matcher{&pattern, nullptr, nullptr}, multi_line, special, Interrupt{}).value_or(false);
}

// ---- The search ----------------------------------------------------------------

std::expected<WorkspaceSearchResult, std::string> search_workspace(const SearchRequest& request,
                                                                   const SearchThreads& threads) {
  const SearchScope& scope = request.scope;
  auto guard = register_search(scope.request_id);
  if (!guard) return std::unexpected(guard.error());

  const bool special = scope.special_replacement.has_value();
  const bool multi_line = special || scope.across_lines || request.query.find_first_of("\r\n") != std::string::npos;
  auto compiled = compile_patterns(request, multi_line, special);
  if (!compiled) return std::unexpected(compiled.error());
  const std::unique_ptr<Patterns> patterns = std::move(*compiled);
  const bool pattern = patterns->pattern.has_value();
  const bool line_mode =
      pattern && (scope.result_mode == ResultMode::Matches || scope.result_mode == ResultMode::LinesWithoutMatch);
  SearchContext context{request,
                        *guard,
                        *patterns,
                        line_mode,
                        multi_line,
                        special,
                        LegacyPaths(request.legacy_paths.begin(), request.legacy_paths.end())};

  const unsigned helpers = threads.spawn ? threads.helpers : 0;
  std::vector<Worker> workers(helpers + 1);
  FileJob job = [&context, &workers](const WalkFile& file, unsigned worker) -> std::unique_ptr<FileResult> {
    Worker& own = workers[worker];
    const Matcher* matcher = &context.patterns.matcher;
    if (worker != 0 && context.patterns.pattern) {
      if (!own.patterns) {
        if (auto compiled = compile_patterns(context.request, context.multi_line, context.special)) {
          own.patterns = std::move(*compiled);
        }
      }
      if (own.patterns) matcher = &own.patterns->matcher;
    }
    ReadBuffer& buffer = ReadBuffer::of_this_thread();
    FileOutcome outcome =
        search_one_file(context, *matcher, buffer, file.path, file.kind, {file.folder.get(), &file.name});
    buffer.shrink();
    if (leaves_nothing(outcome, context)) return nullptr;
    auto out = std::make_unique<SearchOutcome>();
    out->outcome = std::move(outcome);
    return out;
  };
  WalkThreads walk_threads{threads.spawn, helpers};
  auto walk = OrderedWalk::start(WalkSettings(scope), request.root, &*guard, std::move(job), walk_threads);
  if (!walk) return std::unexpected(walk.error());
  WalkCloser closer{context, walk->get()};

  WorkspaceSearchResult result;
  result.threads = helpers + 1;
  if (!line_mode) result.files.emplace();
  bool finished = false;
  ProgressFeed feed(request.progress, result);
  (*walk)->on_wait([&feed] { feed.waiting(); });

  auto stop_at_cap = [&] {
    result.truncated = true;
    finished = true;
    context.abandon.store(true);
#ifdef BQ_TEST_SEAMS
    reach(seams::SearchPoint::Capped, 0);
#endif
  };
  auto keep_file = [&](SearchFile file) {
    if (result.files->size() >= max_search_results) return stop_at_cap();
    result.files->push_back(std::move(file));
  };

  auto commit = [&](OrderedItem& item) {
    if (auto* entry = std::get_if<SkippedEntry>(&item.item)) {
      record_skipped_entry(result.skipped, entry->path, request.root, entry->reason);
      return;
    }
    if (!item.result) return;  // nothing to report
    WalkFile& file = std::get<WalkFile>(item.item);
    FileOutcome& outcome = static_cast<SearchOutcome&>(*item.result).outcome;
    auto relative = [&] {
      return outcome.relative ? std::move(*outcome.relative) : relative_path(file.path, request.root);
    };
    auto listed = [&](std::optional<documents::Encoding> encoding) {
      std::string shown = relative();
      return SearchFile{std::move(file.path), std::move(shown), encoding};
    };
    switch (outcome.kind) {
      case FileOutcome::Kind::Interrupted: finished = true; return;
      case FileOutcome::Kind::Skipped:
        ++result.skipped.count;
        if (result.skipped.listed.size() < max_listed_skipped) {
          result.skipped.listed.push_back({relative(), std::move(outcome.reason)});
        }
        return;
      case FileOutcome::Kind::Unread: keep_file(listed(std::nullopt)); return;
      case FileOutcome::Kind::Searched:
        if (!line_mode) {
          if (outcome.matched == (scope.result_mode == ResultMode::FilesWithMatch)) {
            keep_file(listed(outcome.encoding));
          }
          return;
        }
        for (SearchMatch& record : outcome.records) {
          if (result.matches.size() >= max_search_results) return stop_at_cap();
          result.matches.push_back(std::move(record));
        }
        context.committed.store(result.matches.size(), std::memory_order_relaxed);
        return;
    }
  };

  [[maybe_unused]] std::size_t steps = 0;
  while (!finished) {
    auto item = (*walk)->next();
#ifdef BQ_TEST_SEAMS
    if (item) reach(seams::SearchPoint::WalkStep, ++steps);
#endif
    if (item && guard->canceled()) return std::unexpected(std::string(canceled_text));
    if (!item) break;
    commit(*item);
    if (result.truncated) {
      feed.rest();
      break;
    }
    feed.committed();
  }

#ifdef BQ_TEST_SEAMS
  reach(seams::SearchPoint::EndCheck, steps);
#endif
  if (guard->canceled()) return std::unexpected(std::string(canceled_text));
  if (result.files) {
    std::stable_sort(result.files->begin(), result.files->end(),
                     [](const SearchFile& a, const SearchFile& b) { return a.relative < b.relative; });
  }
  return result;
}

}  // namespace bq::workspace
