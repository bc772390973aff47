#include "workspace/workspace_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "documents/detection.h"
#include "documents/line_breaks.h"
#include "documents/paths.h"
#include "documents/utf8.h"
#include "platform/directory.h"
#include "platform/file_system.h"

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

std::size_t utf16_units(std::string_view bytes) {
  std::size_t units = 0;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    units += (b & 0xC0) != 0x80;
    units += b >= 0xF0;
  }
  return units;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t previous_start(std::string_view text, std::size_t at) {
  do {
    --at;
  } while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  return at;
}

// Lines of a text, split at CR LF, CR or LF; a text without CR needs only LF.
class LineReader {
 public:
  explicit LineReader(std::string_view text)
      : text_(text), has_cr_(std::memchr(text.data(), '\r', text.size()) != nullptr) {}

  bool has_cr() const { return has_cr_; }

  // The line at `cursor` (which must be before the end), moving past it.
  TextLine next(std::size_t& cursor) const {
    TextLine line{cursor, 0, 0};
    std::size_t found;
    if (!has_cr_) {
      const void* lf = std::memchr(text_.data() + cursor, '\n', text_.size() - cursor);
      found = lf == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data());
    } else {
      found = text_.find_first_of("\r\n", cursor);
    }
    if (found == std::string_view::npos) {
      line.length = text_.size() - cursor;
      cursor = text_.size();
      return line;
    }
    line.length = found - cursor;
    line.break_length = text_[found] == '\r' && found + 1 < text_.size() && text_[found + 1] == '\n' ? 2 : 1;
    cursor = found + line.break_length;
    return line;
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
    return (guard != nullptr && guard->canceled()) ||
           (abandon != nullptr && abandon->load(std::memory_order_relaxed));
  }
};

enum class Flow { Go, Full, Stopped };

// ---- Matching ------------------------------------------------------------------

// The search pattern with an optional whole-text pre-test: a pattern that
// matches wherever the pattern matches inside a single line, so that a line
// before its first match in the text cannot match.
struct Matcher {
  const SearchPattern* pattern = nullptr;
  const SearchPattern* pretest = nullptr;        // sound in every text
  const SearchPattern* pretest_no_cr = nullptr;  // sound only in texts without CR
  std::string literal;                           // a text every match holds, when one is known

  // Where the next line that may match begins its match, or its literal
  // sits: npos when no further line can match.
  class Candidates {
   public:
    Candidates(const Matcher& matcher, bool has_cr)
        : literal_(matcher.literal),
          pattern_(matcher.pretest != nullptr ? matcher.pretest : has_cr ? nullptr : matcher.pretest_no_cr) {}
    bool active() const { return !literal_.empty() || pattern_ != nullptr; }
    std::size_t next(std::string_view text, std::size_t from) const {
      if (!literal_.empty()) {
        if (from > text.size()) return std::string_view::npos;
        const void* found = memmem(text.data() + from, text.size() - from, literal_.data(), literal_.size());
        return found == nullptr ? std::string_view::npos
                                : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
      }
      auto found = pattern_->find_at(text, from);
      return found ? found->start : std::string_view::npos;
    }

   private:
    std::string_view literal_;
    const SearchPattern* pattern_;
  };
};

// Calls visit(number, line, possible) for the lines of `text` in order;
// `possible` false means the pre-test ruled a match in that line out. With
// every_line false, lines after the last possible one are not visited.
template <class Visit>
Flow scan_lines(std::string_view text, const Matcher& matcher, const Interrupt& interrupt, bool every_line,
                Visit&& visit) {
  const LineReader lines(text);
  const Matcher::Candidates candidates(matcher, lines.has_cr());
  const bool pretest = candidates.active();
  std::size_t cursor = 0;
  std::uint64_t number = 0;
  std::size_t candidate = 0;
  bool find = pretest;
  while (cursor < text.size()) {
    if (interrupt()) return Flow::Stopped;
    if (find) {
      candidate = candidates.next(text, cursor);
      find = false;
      if (candidate == std::string_view::npos && !every_line) return Flow::Go;
      if (!every_line && !lines.has_cr() && candidate > cursor) {
        // Skip to the line that holds the candidate, counting the lines passed.
        const char* from = text.data() + cursor;
        const void* last = memrchr(from, '\n', candidate - cursor);
        if (last != nullptr) {
          const char* after = static_cast<const char*>(last) + 1;
          number += static_cast<std::uint64_t>(std::count(from, after, '\n'));
          cursor = static_cast<std::size_t>(after - text.data());
        }
      }
    }
    const TextLine line = lines.next(cursor);
    ++number;
    const bool possible = !pretest || (candidate != std::string_view::npos &&
                                                 (candidate < line.end() ||
                                                  (candidate == line.end() && line.break_length == 0)));
    if (possible && pretest) find = true;
    const Flow flow = visit(number, line, possible);
    if (flow != Flow::Go) return flow;
  }
  return Flow::Go;
}

// Collects the records of one file, up to a limit.
struct MatchSink {
  const std::string* path;
  const std::string* relative;
  documents::Encoding encoding;
  std::size_t limit;
  std::vector<SearchMatch> records;

  bool push(std::uint64_t line, std::uint64_t column, const std::string& preview) {
    records.push_back({*path, *relative, line, column, preview, encoding});
    return records.size() < limit;
  }
};

Flow match_per_line(std::string_view text, const Matcher& matcher, ResultMode mode, const Interrupt& interrupt,
                    MatchSink& sink) {
  const SearchPattern& pattern = *matcher.pattern;
  if (mode == ResultMode::LinesWithoutMatch) {
    return scan_lines(text, matcher, interrupt, true, [&](std::uint64_t number, const TextLine& line, bool possible) {
      const std::string_view view = text.substr(line.start, line.length);
      if (possible && pattern.is_match(view)) return Flow::Go;
      return sink.push(number, 0, line_preview(view)) ? Flow::Go : Flow::Full;
    });
  }
  return scan_lines(text, matcher, interrupt, false, [&](std::uint64_t number, const TextLine& line, bool possible) {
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
      column += utf16_units(view.substr(counted, match->start - counted));
      counted = match->start;
      if (!preview) preview = line_preview(view);
      if (!sink.push(number, column, *preview)) return Flow::Full;
    }
  });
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
      column += utf16_units(view.substr(counted, offset - counted));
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
  const Flow flow = scan_lines(text, matcher, interrupt, false, [&](std::uint64_t, const TextLine& line, bool possible) {
    if (possible && matcher.pattern->is_match(text.substr(line.start, line.length))) {
      found = true;
      return Flow::Full;
    }
    return Flow::Go;
  });
  if (flow == Flow::Stopped) return std::nullopt;
  return found;
}

// ---- Reading -------------------------------------------------------------------

// One read buffer per thread of a search, kept from file to file: handing a
// large block back to the allocator after every file makes it give memory
// back to the system and take it again, which stalls every other thread.
class ReadBuffer {
 public:
  unsigned char* data() { return bytes_.get(); }
  std::size_t capacity() const { return capacity_; }
  // At least `size` bytes, keeping the first `keep`.
  void reserve(std::size_t size, std::size_t keep) {
    if (size <= capacity_) return;
    auto larger = std::make_unique_for_overwrite<unsigned char[]>(size);
    if (keep > 0) std::memcpy(larger.get(), bytes_.get(), keep);
    bytes_ = std::move(larger);
    capacity_ = size;
  }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t capacity_ = 0;
};

// A decoded file: its text lies in the read buffer when the bytes are the
// text already, else in `owned`.
struct SearchText {
  std::string owned;
  std::string_view borrowed;  // in the read buffer; empty when owned
  bool in_buffer = false;
  documents::Encoding encoding = documents::Encoding::Utf8;
  std::string_view text() const { return in_buffer ? borrowed : std::string_view(owned); }
};

// What decode_search_text gives for bytes that need no decoding: no encoding
// asked for, no byte-order mark, not binary, valid UTF-8.
bool already_text(documents::ByteView bytes, const SearchScope& scope, const std::optional<std::string>& key,
                  const LegacyPaths& legacy) {
  if (scope.fallback_encoding) return false;
  if (key && (scope.encodings.contains(*key) || legacy.contains(*key))) return false;
  return !documents::sniff_bom(bytes) && !documents::looks_binary(bytes) && !documents::validate_utf8(bytes);
}

std::optional<SearchText> read_and_decode(const std::string& path, const SearchScope& scope,
                                          const LegacyPaths& legacy, const Interrupt& interrupt, ReadBuffer& buffer) {
  auto opened = platform::open_regular_for_reading(path);
  if (!opened) return std::nullopt;
  if (interrupt() || opened->size > max_search_file_size) return std::nullopt;
  // One buffer sized from the file, filled by as few reads as the system needs.
  std::size_t wanted = static_cast<std::size_t>(opened->size) + 1;
  buffer.reserve(wanted, 0);
  std::size_t done = 0;
  for (;;) {
    if (interrupt()) return std::nullopt;
    if (done == wanted) {  // the file grew while read
      if (wanted > max_search_file_size) return std::nullopt;
      wanted = std::min<std::size_t>(max_search_file_size + 1, wanted * 2);
      buffer.reserve(wanted, done);
    }
    auto got = platform::read_some(opened->file, std::span<unsigned char>(buffer.data() + done, wanted - done));
    if (!got) return std::nullopt;
    if (*got == 0) break;
    done += *got;
    if (done == opened->size) break;  // all the bytes the file held when opened
  }
  if (done > max_search_file_size) return std::nullopt;
  opened->file.close();

  std::optional<std::string> key;
  if (!scope.fallback_encoding && (!scope.encodings.empty() || !legacy.empty())) {
    if (auto canonical = platform::canonical_path(path)) key = into_display_path(std::move(*canonical));
  }
  const documents::ByteView bytes(buffer.data(), done);
  SearchText out;
  if (already_text(bytes, scope, key, legacy)) {
    out.borrowed = std::string_view(reinterpret_cast<const char*>(buffer.data()), done);
    out.in_buffer = true;
    return out;
  }
  auto decoded = decode_search_text(bytes, scope, key, legacy);
  if (!decoded) return std::nullopt;
  out.owned = std::move(decoded->text);
  out.encoding = decoded->encoding;
  return out;
}

// ---- One file ------------------------------------------------------------------

// The compiled patterns of one thread: the engine's caches are not shared
// between threads.
struct Patterns {
  std::optional<SearchPattern> pattern;  // none for an empty query
  std::optional<SearchPattern> variant;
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
  std::atomic<bool> abandon{false};           // the result is settled; work in flight may stop
  std::atomic<std::size_t> committed{0};      // records in the result so far
  ReadBuffer buffer;                          // the searching thread's
};

struct FileOutcome {
  enum class Kind { Skipped, Unread, Searched, Interrupted };
  Kind kind = Kind::Interrupted;
  std::string relative;
  std::string reason;
  documents::Encoding encoding = documents::Encoding::Utf8;
  bool matched = false;
  std::vector<SearchMatch> records;
};

FileOutcome search_one_file(SearchContext& context, const Matcher& matcher, ReadBuffer& buffer,
                            const std::string& path) {
  FileOutcome out;
  out.relative = relative_path(path, context.request.root);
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
  auto text = read_and_decode(path, context.request.scope, context.legacy, interrupt, buffer);
  if (!text) {
    if (interrupt()) return out;
    out.kind = FileOutcome::Kind::Skipped;
    out.reason = skipped_file_reason(path);
    return out;
  }
  out.encoding = text->encoding;
  const SearchScope& scope = context.request.scope;
  if (!context.line_mode) {
    auto matched = has_match(text->text(), matcher, context.multi_line, context.special, interrupt);
    if (!matched) return out;
    out.matched = *matched;
    out.kind = FileOutcome::Kind::Searched;
    return out;
  }
  const std::size_t committed = context.committed.load(std::memory_order_relaxed);
  MatchSink sink{&path, &out.relative, text->encoding, max_search_results + 1 - std::min(committed, max_search_results),
                 {}};
  const Flow flow = context.multi_line
                        ? collect_multiline_matches(text->text(), *matcher.pattern, scope.result_mode,
                                                    context.special, interrupt, sink)
                        : match_per_line(text->text(), matcher, scope.result_mode, interrupt, sink);
  if (flow == Flow::Stopped) return out;
  out.records = std::move(sink.records);
  out.kind = FileOutcome::Kind::Searched;
  return out;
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

// The longest run of plain characters that every match of a regular
// expression holds: characters outside groups and classes, none optional, no
// alternative at the top. Empty when none of three or more characters is
// plain to see, or when inline flags could change what the characters match.
std::string required_literal(std::string_view query) {
  std::string best;
  std::string run;
  auto end_run = [&] {
    if (run.size() > best.size()) best = run;
    run.clear();
  };
  auto is_plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' ' ||
           c == '-' || c == ',' || c == ':' || c == ';' || c == '=' || c == '<' || c == '>' || c == '/' || c == '\'' ||
           c == '"' || c == '!' || c == '@' || c == '%' || c == '&' || c == '~';
  };
  for (std::size_t i = 0; i < query.size(); ++i) {
    const char c = query[i];
    const char next = i + 1 < query.size() ? query[i + 1] : '\0';
    if (c == '|') return {};
    if (c == '(') {
      if (next == '?' && i + 2 < query.size() && query[i + 2] != ':' && query[i + 2] != 'P' && query[i + 2] != '<') {
        return {};  // flags
      }
      end_run();
      int depth = 1;
      for (++i; i < query.size() && depth > 0; ++i) {
        if (query[i] == '\\') {
          ++i;
        } else if (query[i] == '[') {
          for (++i; i < query.size() && query[i] != ']'; ++i) {
            if (query[i] == '\\') ++i;
          }
        } else if (query[i] == '(') {
          ++depth;
        } else if (query[i] == ')') {
          --depth;
        }
      }
      --i;
      continue;
    }
    if (c == '[') {
      end_run();
      for (++i; i < query.size() && query[i] != ']'; ++i) {
        if (query[i] == '\\') ++i;
      }
      continue;
    }
    char literal = 0;
    if (c == '\\') {
      // Escaped punctuation is itself; escaped letters and digits are classes,
      // anchors or codes.
      if (next == '\0' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') ||
          static_cast<unsigned char>(next) >= 0x80) {
        end_run();
        if (next == 'Q') return {};
        ++i;
        // Skip what the escape takes: \x41 \x{263a} \pL \p{Greek} \123.
        if ((next == 'x' || next == 'p' || next == 'P') && i + 1 < query.size() && query[i + 1] == '{') {
          while (i < query.size() && query[i] != '}') ++i;
        } else if (next == 'x') {
          i = std::min(i + 2, query.size());
        } else if (next == 'p' || next == 'P') {
          i = std::min(i + 1, query.size());
        } else if (next >= '0' && next <= '9') {
          while (i + 1 < query.size() && query[i + 1] >= '0' && query[i + 1] <= '9') ++i;
        }
        continue;
      }
      literal = next;
      ++i;
    } else if (is_plain(c)) {
      literal = c;
    } else {
      end_run();  // . ^ $, and repetitions of what came before
      if (c == '{') {
        while (i < query.size() && query[i] != '}') ++i;
      }
      continue;
    }
    const char after = i + 1 < query.size() ? query[i + 1] : '\0';
    if (after == '*' || after == '?' || after == '{') {
      end_run();  // the character is optional
      continue;
    }
    run += literal;
    if (after == '+') end_run();
  }
  end_run();
  return best.size() >= 3 ? best : std::string();
}

std::expected<std::unique_ptr<Patterns>, std::string> compile_patterns(const SearchRequest& request, bool multi_line,
                                                                       bool special) {
  auto out = std::make_unique<Patterns>();
  if (request.query.empty()) return out;
  const SearchScope& scope = request.scope;
  auto built = build_search_regex(request.query, request.regex, request.case_sensitive, scope.whole_word, multi_line,
                                  special);
  if (!built) return std::unexpected(built.error());
  out->pattern = std::move(*built);
  out->matcher.pattern = &*out->pattern;
  if (multi_line) return out;
  // A match inside a line holds the expression's required characters, so a
  // line without them cannot match, whatever anchors the expression has.
  if (request.regex && request.case_sensitive) out->matcher.literal = required_literal(request.query);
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

// One walk item in walk order. A file is settled by whichever thread claims
// its number first; the searching thread commits slots in order.
struct Slot {
  std::optional<SkippedEntry> entry;
  std::string path;
  std::uint64_t job = 0;  // the file's claim number
  std::atomic<bool> done{false};
  FileOutcome outcome;
  std::exception_ptr failure;
};

void settle_slot(SearchContext& context, const Matcher& matcher, ReadBuffer& buffer, Slot& slot) {
  try {
    slot.outcome = search_one_file(context, matcher, buffer, slot.path);
  } catch (...) {
    slot.failure = std::current_exception();
  }
}

void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins until `ready` or about half a millisecond has passed: waking a
// sleeping thread costs more than most files take.
template <class Ready>
bool spin_until(Ready&& ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      pause_briefly();
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

// The helpers of one search. Files are published in walk order into a ring
// and claimed in that order by number; folder listings for the walk go to a
// small queue that helpers serve first. Nobody is woken unless asleep.
class Crew {
 public:
  Crew(SearchContext& context, std::size_t capacity) : context_(context), ring_(capacity) {}

  // Publishes a file; the slot must stay alive until it is done.
  void publish(Slot& slot) {
    const std::uint64_t number = published_.load(std::memory_order_relaxed);
    slot.job = number;
    ring_[number % ring_.size()] = &slot;
    published_.store(number + 1);
    // A sleeping helper is woken for every few files, not for each one.
    if (sleepers_.load() > 0 && number + 1 - claimed_.load() >= wake_batch) {
      std::lock_guard lock(mutex_);
      work_.notify_one();
    }
  }

  // Queues a job for the next free helper.
  void submit(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      queued_.fetch_add(1);
    }
    if (sleepers_.load() > 0) work_.notify_one();
  }

  void wake_all() {
    if (sleepers_.load() == 0) return;
    std::lock_guard lock(mutex_);
    work_.notify_all();
  }

  // Settles a published slot on this thread unless a helper has claimed it,
  // then waits until it is done.
  void settle(Slot& slot) {
    std::uint64_t expected = slot.job;
    if (claimed_.compare_exchange_strong(expected, slot.job + 1)) {
      settle_slot(context_, context_.patterns.matcher, context_.buffer, slot);
      slot.done.store(true);
      return;
    }
    wake_all();
    if (spin_until([&] { return slot.done.load(); })) return;
    std::unique_lock lock(mutex_);
    waiting_.store(true);
    finished_.wait(lock, [&] { return slot.done.load(); });
    waiting_.store(false);
  }

  void run_helper() {
    active_.fetch_add(1);
    // A helper that starts after the search ended touches nothing of it.
    if (!closed_.load()) serve();
    std::lock_guard lock(mutex_);
    active_.fetch_sub(1);
    finished_.notify_all();
  }

 private:
  void serve() {
    std::unique_ptr<Patterns> own;
    auto compiled = compile_patterns(context_.request, context_.multi_line, context_.special);
    if (compiled) own = std::move(*compiled);
    const Matcher& matcher = own ? own->matcher : context_.patterns.matcher;
    ReadBuffer buffer;
    auto ready = [&] { return closed_.load() || queued_.load() > 0 || claimed_.load() < published_.load(); };
    while (!closed_.load()) {
      if (queued_.load() > 0 && run_task()) continue;
      std::uint64_t next = claimed_.load();
      if (next < published_.load()) {
        if (!claimed_.compare_exchange_weak(next, next + 1)) continue;
        Slot& slot = *ring_[next % ring_.size()];
        settle_slot(context_, matcher, buffer, slot);
        slot.done.store(true);
        if (waiting_.load()) {
          std::lock_guard lock(mutex_);
          finished_.notify_all();
        }
        continue;
      }
      if (spin_until(ready)) continue;
      std::unique_lock lock(mutex_);
      sleepers_.fetch_add(1);
      work_.wait(lock, ready);
      sleepers_.fetch_sub(1);
    }
  }

 public:
  // Stops the helpers and waits until none touches the search any more;
  // queued jobs that no helper took are dropped.
  void close() {
    std::unique_lock lock(mutex_);
    closed_.store(true);
    work_.notify_all();
    finished_.wait(lock, [&] { return active_.load() == 0; });
    tasks_.clear();
  }

 private:
  bool run_task() {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_, std::try_to_lock);
      if (!lock.owns_lock() || tasks_.empty()) return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      queued_.fetch_sub(1);
    }
    task();
    return true;
  }

  static constexpr std::uint64_t wake_batch = 8;
  SearchContext& context_;
  std::vector<Slot*> ring_;
  std::atomic<std::uint64_t> published_{0};
  std::atomic<std::uint64_t> claimed_{0};
  std::atomic<int> queued_{0};
  std::atomic<bool> closed_{false};
  std::atomic<int> active_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<bool> waiting_{false};
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::deque<std::function<void()>> tasks_;
};

// Closes the crew on every way out of the search.
struct CrewCloser {
  std::shared_ptr<Crew> crew;
  SearchContext& context;
  ~CrewCloser() {
    context.abandon.store(true);
    if (crew) crew->close();
  }
};

}  // namespace

#ifdef BQ_TEST_SEAMS
void seams::on_search_point(std::function<void(SearchPoint, std::size_t)> hook) { search_point_hook = std::move(hook); }
#endif

// ---- Shared operations -----------------------------------------------------------

std::optional<TextLine> next_line(std::string_view text, std::size_t& cursor) {
  if (cursor >= text.size()) return std::nullopt;
  TextLine line{cursor, 0, 0};
  const std::size_t found = text.find_first_of("\r\n", cursor);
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

std::string line_preview(std::string_view line) {
  std::size_t begin = 0;
  std::size_t end = line.size();
  while (begin < end) {
    std::size_t at = begin;
    if (!is_white_space(documents::next_utf8(line, at))) break;
    begin = at;
  }
  while (end > begin) {
    const std::size_t start = previous_start(line, end);
    std::size_t at = start;
    if (!is_white_space(documents::next_utf8(line, at))) break;
    end = start;
  }
  std::size_t cut = begin;
  for (std::size_t count = 0; cut < end && count < preview_characters; ++count) documents::next_utf8(line, cut);
  return std::string(line.substr(begin, cut - begin));
}

std::optional<documents::DecodedText> decode_search_text(documents::ByteView bytes, const SearchScope& scope,
                                                         const std::optional<std::string>& key,
                                                         const LegacyPaths& legacy) {
  if (scope.fallback_encoding) return documents::decode_text_or_fallback(bytes, *scope.fallback_encoding);
  std::optional<documents::Encoding> requested;
  if (key) {
    if (auto it = scope.encodings.find(*key); it != scope.encodings.end()) {
      requested = it->second;
    } else if (legacy.contains(*key)) {
      requested = documents::Encoding::Windows1252;
    }
  }
  return documents::decode_text(bytes, requested, true);
}

std::optional<documents::DecodedText> read_search_file(const std::string& path, const SearchScope& scope,
                                                       const LegacyPaths& legacy, const SearchGuard& guard) {
  ReadBuffer buffer;
  auto text = read_and_decode(path, scope, legacy, Interrupt{&guard, nullptr}, buffer);
  if (!text) return std::nullopt;
  return documents::DecodedText{std::string(text->text()), text->encoding};
}

bool text_has_match(std::string_view text, const SearchPattern& pattern, bool multi_line, bool special) {
  return has_match(text, Matcher{&pattern, nullptr, nullptr}, multi_line, special, Interrupt{}).value_or(false);
}

std::optional<std::string> into_display_path(std::string path) {
  auto shown = documents::display_path(path);
  if (!shown) return std::nullopt;
  return std::move(*shown);
}

std::string skipped_file_reason(const std::string& path) {
  auto info = platform::path_info(path);
  // Only regular files are read; FIFOs, sockets and devices are never opened.
  if (!info || !info->regular()) return "no access";
  if (info->size > max_search_file_size) {
    return fmt::format("too large: {} MB, the limit is {} MB", info->size / (1024 * 1024),
                       max_search_file_size / (1024 * 1024));
  }
  if (info->size == 0) return "empty";
  if (!platform::open_for_reading(path)) return "no access";
  return "binary or unknown encoding";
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
  const bool line_mode = pattern && (scope.result_mode == ResultMode::Matches ||
                                     scope.result_mode == ResultMode::LinesWithoutMatch);
  SearchContext context{request, *guard, *patterns, line_mode, multi_line, special,
                        LegacyPaths(request.legacy_paths.begin(), request.legacy_paths.end())};

  // At most `window_limit` walk items are ahead of the last committed one.
  const unsigned helpers = threads.spawn && pattern ? threads.helpers : 0;
  const std::size_t window_limit = helpers > 0 ? 64 * (helpers + 1) : 1;
  std::deque<std::unique_ptr<Slot>> window;  // outlives the helpers
  std::shared_ptr<Crew> crew;
  if (helpers > 0) crew = std::make_shared<Crew>(context, window_limit);
  CrewCloser closer{crew, context};
  for (unsigned i = 0; i < helpers; ++i) threads.spawn([crew] { crew->run_helper(); });

  ListingPrefetch prefetch;
  if (crew) prefetch = [crew](std::function<void()> task) { crew->submit(std::move(task)); };
  auto walk = build_search_walker(scope, request.root, &*guard, std::move(prefetch));
  if (!walk) return std::unexpected(walk.error());

  WorkspaceSearchResult result;
  if (!line_mode) result.files.emplace();
  bool finished = false;

  auto keep_file = [&](SearchFile file) {
    if (result.files->size() >= max_search_results) {
      result.truncated = true;
      finished = true;
      return;
    }
    result.files->push_back(std::move(file));
  };

  auto commit = [&](Slot& slot) {
    if (slot.failure) std::rethrow_exception(slot.failure);
    if (slot.entry) {
      record_skipped_entry(result.skipped, slot.entry->path, request.root, slot.entry->reason);
      return;
    }
    FileOutcome& outcome = slot.outcome;
    switch (outcome.kind) {
      case FileOutcome::Kind::Interrupted:
        finished = true;
        return;
      case FileOutcome::Kind::Skipped:
        ++result.skipped.count;
        if (result.skipped.listed.size() < max_listed_skipped) {
          result.skipped.listed.push_back({std::move(outcome.relative), std::move(outcome.reason)});
        }
        return;
      case FileOutcome::Kind::Unread:
        keep_file({std::move(slot.path), std::move(outcome.relative), std::nullopt});
        return;
      case FileOutcome::Kind::Searched:
        if (!line_mode) {
          if (outcome.matched == (scope.result_mode == ResultMode::FilesWithMatch)) {
            keep_file({std::move(slot.path), std::move(outcome.relative), outcome.encoding});
          }
          return;
        }
        for (SearchMatch& record : outcome.records) {
          if (result.matches.size() >= max_search_results) {
            result.truncated = true;
            finished = true;
            return;
          }
          result.matches.push_back(std::move(record));
        }
        context.committed.store(result.matches.size(), std::memory_order_relaxed);
        return;
    }
  };

  auto commit_front = [&] {
    std::unique_ptr<Slot> slot = std::move(window.front());
    window.pop_front();
    if (!slot->entry) {
      if (crew) {
        crew->settle(*slot);
      } else {
        settle_slot(context, patterns->matcher, context.buffer, *slot);
      }
    }
    commit(*slot);
  };

  [[maybe_unused]] std::size_t steps = 0;
  while (!finished) {
    auto item = walk_step(*walk);
#ifdef BQ_TEST_SEAMS
    if (item) reach(seams::SearchPoint::WalkStep, ++steps);
#endif
    if (item && guard->canceled()) return std::unexpected(std::string(canceled_text));
    if (!item) break;
    auto slot = std::make_unique<Slot>();
    if (auto* entry = std::get_if<SkippedEntry>(&*item)) {
      slot->entry = std::move(*entry);
    } else {
      slot->path = std::move(std::get<WalkFile>(*item).path);
      if (crew) crew->publish(*slot);
    }
    window.push_back(std::move(slot));
    // Settled slots are committed at once; a full window waits for its oldest.
    while (!finished && !window.empty() && (window.size() >= window_limit || window.front()->entry ||
                                            window.front()->done.load())) {
      commit_front();
    }
  }
  if (crew) crew->wake_all();
  while (!finished && !window.empty()) commit_front();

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
