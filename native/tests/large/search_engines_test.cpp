// One table of texts and expressions run through every large-text search
// engine: line by line, the block filter (reading ahead on helper threads),
// the multi-line snapshot and the hex view's ASCII expressions, at several
// block sizes, from every cursor in both directions. Each engine must answer
// what a plain RE2 model of its rules answers over the whole text, and the
// engines a case names must answer alike.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "documents/encoding.h"
#include "documents/file_stamp.h"
#include "documents/file_test_support.h"
#include "documents/utf8.h"
#include "large/hex_search.h"
#include "large/large_text.h"
#include "large/large_text_multiline.h"
#include "large/large_text_regex.h"
#include "platform/file_system.h"
#include "platform/threads.h"

namespace bq::large {
namespace {

using documents::Encoding;
using testing::TempFolder;
using testing::write_file;

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// ---- Answers -------------------------------------------------------------------

struct Found {
  std::uint64_t offset = 0;
  std::string text;  // the matched text; for the hex search its bytes
  bool wrapped = false;
  friend bool operator==(const Found&, const Found&) = default;
};
using Answer = std::optional<Found>;

void PrintTo(const Found& found, std::ostream* out) {
  *out << "{" << found.offset << ", \"" << found.text << "\"" << (found.wrapped ? ", wrapped}" : "}");
}

Answer answer(const std::optional<LargeRegexMatch>& match) {
  if (!match) return std::nullopt;
  return Found{match->offset, match->text, match->wrapped};
}

std::string hex_text(std::uint64_t length, const std::optional<std::vector<std::uint8_t>>& bytes) {
  if (!bytes) return "[" + std::to_string(length) + " bytes]";
  return std::string(bytes->begin(), bytes->end());
}

Answer answer(const std::optional<AsciiRegexMatch>& match) {
  if (!match) return std::nullopt;
  return Found{match->offset, hex_text(match->length, match->bytes), match->wrapped};
}

// ---- Models ----------------------------------------------------------------------

struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

std::size_t step_at(std::string_view text, std::size_t at, bool bytes) {
  if (bytes || at >= text.size()) return 1;
  return documents::utf8_sequence_length(static_cast<unsigned char>(text[at]));
}

std::optional<Span> first_match(const re2::RE2& re, std::string_view text, std::size_t from) {
  if (from > text.size()) return std::nullopt;
  re2::StringPiece whole;
  if (!re.Match(re2::StringPiece(text.data(), text.size()), from, text.size(), re2::RE2::UNANCHORED, &whole, 1)) {
    return std::nullopt;
  }
  const auto start = static_cast<std::size_t>(whole.data() - text.data());
  return Span{start, start + whole.size()};
}

// The matches of `re` in `text` as the engines iterate them: leftmost first,
// never overlapping, an empty match right at the end of the previous one
// passed over, the next search one character on after an empty match.
std::vector<Span> all_matches(const re2::RE2& re, std::string_view text, bool bytes) {
  std::vector<Span> out;
  std::size_t at = 0;
  std::optional<std::size_t> last_end;
  while (auto m = first_match(re, text, at)) {
    const bool empty = m->start == m->end;
    if (!(empty && last_end == m->start)) {
      out.push_back(*m);
      last_end = m->end;
    }
    at = empty ? m->start + step_at(text, m->start, bytes) : m->end;
  }
  return out;
}

re2::RE2::Options engine_options(bool utf8, bool case_sensitive) {
  re2::RE2::Options options;
  options.set_encoding(utf8 ? re2::RE2::Options::EncodingUTF8 : re2::RE2::Options::EncodingLatin1);
  options.set_case_sensitive(case_sensitive);
  options.set_log_errors(false);
  return options;
}

// The file offset of each byte of `text` (the start of its character) and of
// its end, as `encoding` lays the text out after its mark.
std::vector<std::uint64_t> file_offsets(std::string_view text, Encoding encoding) {
  const std::size_t unit = geometry(encoding).code_unit;
  std::vector<std::uint64_t> at(text.size() + 1);
  std::uint64_t offset = geometry(encoding).bom_length;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n =
        std::min(documents::utf8_sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
    for (std::size_t k = 0; k < n; ++k) at[i + k] = offset;
    offset += unit == 1 ? n : unit == 2 ? (n == 4 ? 4 : 2) : 4;
    i += n;
  }
  at[text.size()] = offset;
  return at;
}

struct Request {
  std::uint64_t cursor = 0;
  bool backwards = false;
  bool inclusive = false;
};

std::uint64_t bound(std::uint64_t cursor, const Request& r) {
  return r.backwards == r.inclusive && cursor != max_u64 ? cursor + 1 : cursor;
}

// Line by line: lines end at LF, CR LF and a lone CR, each is matched alone,
// and the result is the first match at or after the bound (forward) or the
// last before it (backward), else the other side's, wrapped.
class LineModel {
 public:
  LineModel(std::string_view text, Encoding encoding, const re2::RE2& re) {
    const auto offsets = file_offsets(text, encoding);
    size_ = offsets.back();
    bom_ = geometry(encoding).bom_length;
    std::size_t start = 0;
    while (true) {
      std::size_t end = start;
      while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
      const std::string_view line = text.substr(start, end - start);
      for (const Span& m : all_matches(re, line, false)) {
        matches_.push_back({offsets[start + m.start], std::string(line.substr(m.start, m.end - m.start)), false});
      }
      if (end == text.size()) break;
      start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
  }

  Answer find(const Request& r) const {
    const std::uint64_t start = bound(std::clamp(r.cursor, bom_, size_), r);
    const Found* before = nullptr;
    const Found* after = nullptr;
    for (const Found& m : matches_) {
      if (m.offset < start) {
        if (!before || r.backwards) before = &m;
      } else if (!after || r.backwards) {
        after = &m;
        if (!r.backwards) break;
      }
    }
    const Found* hit = r.backwards ? before : after;
    const Found* wrapped = r.backwards ? after : before;
    if (hit) return *hit;
    if (!wrapped) return std::nullopt;
    Found found = *wrapped;
    found.wrapped = true;
    return found;
  }

 private:
  std::vector<Found> matches_;
  std::uint64_t size_ = 0;
  std::uint64_t bom_ = 0;
};

// Across lines: every break becomes one LF in a copy of the text, which the
// expression reads in multi-line mode; forward takes the first match from
// the cursor's text position on, backward the last iterated match before it.
class AcrossModel {
 public:
  AcrossModel(std::string_view text, Encoding encoding, std::string_view pattern, bool case_sensitive)
      : re_("(?m)" + rewritten(pattern), engine_options(true, case_sensitive)) {
    const auto offsets = file_offsets(text, encoding);
    for (std::size_t i = 0; i < text.size(); ++i) {
      file_.push_back(offsets[i]);
      if (text[i] == '\r') {
        copy_ += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        copy_ += text[i];
      }
    }
    file_.push_back(offsets.back());
    bom_ = geometry(encoding).bom_length;
    matches_ = all_matches(re_, copy_, false);
  }

  Answer find(const Request& r) const {
    const std::uint64_t v = bound(std::max(r.cursor, bom_), r);
    const bool past = v > file_.back();
    std::size_t s = 0;
    while (s < copy_.size() && file_[s] < v) ++s;
    if (!r.backwards) {
      if (!past) {
        if (auto m = first_match(re_, copy_, s)) return found(*m, false);
      }
      auto first = first_match(re_, copy_, 0);
      if (first && (past || first->start < s)) return found(*first, true);
      return std::nullopt;
    }
    const Span* kept = nullptr;
    for (const Span& m : matches_) {
      if (!past && m.start >= s) break;
      kept = &m;
    }
    if (kept) return found(*kept, false);
    if (matches_.empty()) return std::nullopt;
    return found(matches_.back(), true);
  }

 private:
  // The CR forms a multi-line pattern may hold stand for one LF.
  static std::string rewritten(std::string_view pattern) {
    std::string out(pattern);
    for (std::string_view form : {"\\r?\\n", "\\r\\n", "\\r"}) {
      for (std::size_t at = 0; (at = out.find(form, at)) != std::string::npos;) out.replace(at, form.size(), "\\n");
    }
    return out;
  }

  Found found(const Span& m, bool wrapped) const {
    return Found{file_[m.start], copy_.substr(m.start, m.end - m.start), wrapped};
  }

  re2::RE2 re_;
  std::string copy_;
  std::vector<std::uint64_t> file_;  // file offset of each byte of the copy, and of its end
  std::uint64_t bom_ = 0;
  std::vector<Span> matches_;
};

// Hex ASCII expressions: the bytes are cut into runs at every byte of 0x80
// or more, each run searched alone in byte mode for non-empty matches;
// backward takes the last match before the bound, moved to later starts.
class HexModel {
 public:
  HexModel(std::string_view bytes, std::string_view pattern) : re_(std::string(pattern), engine_options(false, true)) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
      if (i == bytes.size() || static_cast<unsigned char>(bytes[i]) >= 0x80) {
        runs_.push_back({start, bytes.substr(start, i - start)});
        start = i + 1;
      }
    }
  }

  Answer find(const Request& r) const {
    const std::uint64_t k = bound(r.cursor, r);
    if (!r.backwards) {
      for (const Run& run : runs_) {
        if (run.start + run.text.size() <= k) continue;
        if (auto m = non_empty_from(run.text, k > run.start ? k - run.start : 0)) return found(run, *m, false);
      }
      for (const Run& run : runs_) {
        if (auto m = non_empty_from(run.text, 0)) return found(run, *m, true);
      }
      return std::nullopt;
    }
    for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
      if (run->start >= k) continue;
      const std::uint64_t limit = std::min<std::uint64_t>(k - run->start, run->text.size() + 1);
      if (auto m = last_before(run->text, limit)) return found(*run, *m, false);
    }
    for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
      if (auto m = last_before(run->text, run->text.size() + 1)) return found(*run, *m, true);
    }
    return std::nullopt;
  }

 private:
  struct Run {
    std::size_t start;
    std::string_view text;
  };

  std::optional<Span> non_empty_from(std::string_view run, std::size_t from) const {
    while (auto m = first_match(re_, run, from)) {
      if (m->end > m->start) return m;
      from = m->start + 1;
    }
    return std::nullopt;
  }

  std::optional<Span> last_before(std::string_view run, std::uint64_t limit) const {
    std::optional<Span> candidate;
    for (const Span& m : all_matches(re_, run, true)) {
      if (m.start == m.end) continue;
      if (m.start >= limit) break;
      candidate = m;
    }
    if (!candidate) return std::nullopt;
    std::size_t last_start = candidate->start;
    for (std::size_t i = 0; i < max_backward_refinements; ++i) {
      auto m = first_match(re_, run, last_start + 1);
      if (!m || m->start >= limit) break;
      if (m->end > m->start) candidate = m;
      last_start = m->start;
    }
    return candidate;
  }

  Found found(const Run& run, const Span& m, bool wrapped) const {
    const std::string_view text = run.text.substr(m.start, m.end - m.start);
    return Found{run.start + m.start,
                 text.size() <= max_match_bytes ? std::string(text) : "[" + std::to_string(text.size()) + " bytes]",
                 wrapped};
  }

  re2::RE2 re_;
  std::vector<Run> runs_;
};

// ---- The table -------------------------------------------------------------------------

enum Engine : unsigned { Lines = 1, Filter = 2, Across = 4, Hex = 8, Every = 15 };
// Pairs of engines whose rules coincide on a case.
enum Same : unsigned { None = 0, AcrossAsLines = 1, HexAsLines = 2, All = 3 };

struct Case {
  const char* name;
  std::string text;  // UTF-8, written in `encoding`; hex-only cases hold raw bytes
  std::string pattern;
  unsigned same = None;
  Encoding encoding = Encoding::Utf8;
  bool case_sensitive = true;
  unsigned engines = Every;
};

std::string many_lines() {
  std::string text;
  for (int i = 0; i < 24; ++i) {
    text += "line " + std::to_string(i) + (i % 5 == 0 ? " needle" : "");
    text += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n";
  }
  return text;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Line breaks.
      {"a literal after LF, CR LF and CR", "ab needle\ncd needle\r\nef\rneedle gh\r\n\r\nneedle", "needle", All},
      {"an end anchor before every break", "xa\r\nya\rza\nqa", "a$", AcrossAsLines},
      {"a start anchor after every break", "x\r\n b\r b\n b", "^ b", AcrossAsLines},
      {"the dot takes no break", "a\rb a\r\nb a\nb axb", "a.b", AcrossAsLines},
      {"empty lines and the empty last line", "\r\n\r\n\n\r\r", "^$", AcrossAsLines},
      {"an end anchor at the end of the file", "abc\n", "$", AcrossAsLines},
      {"a break inside the pattern", "nee\ndle nee\r\ndle nee\rdle", "nee\\ndle"},
      {"CR LF forms across lines", "a\r\nb a\nb a\rb", "a\\r?\\nb"},
      {"text and line anchors", "ab\nab\r\nab", "\\Aab|ab\\z"},
      // Block borders: lines and matches straddle the small blocks, reads and pages.
      {"many short lines", many_lines(), "needle$", AcrossAsLines},
      {"line anchors over many lines", many_lines(), "^line 1\\d*$", AcrossAsLines},
      {"every line start over many lines", many_lines(), "^", AcrossAsLines},
      {"no empty line among many lines", many_lines(), "^$", AcrossAsLines},
      {"a line longer than every small block", std::string(100, 'z') + " needle\nneedle z\n", "needle", All},
      {"a match longer than a block", "x" + std::string(150, 'a') + "x\naax", "xa+x", All},
      // Empty matches and overlaps.
      {"empty matches", "ab\nb", "a*"},
      {"an empty pattern alternative", "xab\nab", "ab|"},
      {"the leftmost alternative", "abc\nab", "a|ab", All},
      // UTF-8 multibyte and non-BMP text.
      {"literals between multibyte characters", "\u00e9 needle \u4e2d needle \U0001F600 needle\n\U0001F600x", "needle",
       All},
      {"the dot takes a whole character", "a\U0001F600b a\u00e9b\ra\u4e2db", "a.b", AcrossAsLines},
      {"a non-BMP literal", "x\U0001F600\r\n\U0001F600\U0001F600y", "\U0001F600", AcrossAsLines},
      {"folded case", "KELVIN \u212Aelvin\nkelvin", "kelvin", AcrossAsLines, Encoding::Utf8, false},
      {"a byte-order mark", "needle\nneedle", "needle", AcrossAsLines, Encoding::Utf8Bom},
      // UTF-16.
      {"UTF-16 literals", "\u00e9 needle\r\n\U0001F600 needle\rx needle\n", "needle", AcrossAsLines, Encoding::Utf16Le},
      {"UTF-16 big-endian lines", "a\r\n\U0001F600\r\u4e2d\nb", "^.$", AcrossAsLines, Encoding::Utf16Be},
      {"UTF-16 surrogate pairs on page borders", "abc\U0001F600\U0001F600\U0001F600\U0001F600x\r\n\U0001F600y",
       "\U0001F600[xy]", AcrossAsLines, Encoding::Utf16Le},
      // The hex view's runs.
      {"runs end at bytes of 0x80 or more", "a\u00e9b a-b\na\rb", "a.b"},
      {"a long match", "\x01" + std::string(300, 'q') + "\x01", "q+"},
      {"a run start after a high byte",
       "a\xFF"
       "b",
       "^b", None, Encoding::Utf8, true, Hex},

      // ---- Former bugs: the inputs earlier fixes and their tests pinned ----
      // A required text found inside the line's own match at 0 is not a match at 1.
      {"a candidate inside the line's own match", "aaaa\n", "aa"},
      // The relaxed filter's anchors must not lose lines after CR and CR LF.
      {"a not-boundary start anchor after every break", "x\r b\r\n b\n b", "\\B^ ", AcrossAsLines},
      {"a text start anchor in every line", "x\r b\r\n b\n b", "\\A b"},
      {"a text end anchor in every line", "x\r b\r\n b\n b", "^ b\\z"},
      {"multi-line switched off inside the pattern", "x\r b\r\n b\n b", "(?-m)^ b$"},
      {"multi-line switched on inside the pattern", "x\r b\r\n b\n b", "(?m)^ b", AcrossAsLines},
      {"a negated class never takes a CR", "a\rb a\r\nb", "a[^x]b"},
      // Required texts: folded literals go to the engine, the Kelvin sign folds to k.
      {"an inline folded literal", "NeEdLe\rneedle", "(?i)needle", All},
      {"a folded literal with the Kelvin sign", "\u212Aelvin\r\nkelvin", "(?i)kelvin", AcrossAsLines},
      {"a required text inside an alternation", "foo x\nneedle y\r\nhaystack1\rneedle2", "(needle|haystack)\\d", All},
      {"a required text inside an optional group", "abcdef\r\nabcneedledef\nabc", "abc(needle)?def", All},
      {"a required text split by a break", "nee\r\ndle\rneedle", "nee\\ndle"},
      // A required byte alone: between classes, a letter in either case, k with the Kelvin sign, and
      // one so common that the filter takes over.
      {"a required byte between classes", "12_3 1_2\r\n12345_67890\rx_y 99_99", "[0-9]{2}_[0-9]{2}", All},
      {"a required letter byte in either case", "1X2 1y2\r\n1x2", "[0-9]+x[0-9]+", AcrossAsLines, Encoding::Utf8,
       false},
      {"a required k with the Kelvin sign", "1\u212A2\n1k2", "[0-9]+k[0-9]+", AcrossAsLines, Encoding::Utf8, false},
      {"a common required byte",
       [] {
         std::string text;
         for (int i = 0; i < 300; ++i) text += i % 2 ? "a_b\n" : "a_b c_d\r\n";
         return text + "1_2 _";
       }(),
       "[0-9]+_[0-9]+", All},
      // Blocks grow from the first read size and are not cleared; the last is shorter than the one before.
      {"a short last block", many_lines() + "tail needle", "needle", All},
      // UTF-16 copies take four ASCII units at a time: a CR at every place of such a group.
      {"UTF-16 CR at every place of four units", "abc\rdefg\r\nhi\r\njk\rl\nmnop\r\nq\r", "^[a-z]", AcrossAsLines,
       Encoding::Utf16Le},
      {"UTF-16 big-endian CR at every place of four units", "abc\rdefg\r\nhi\r\njk\rl\nmnop\r\nq\r", "[a-z]$",
       AcrossAsLines, Encoding::Utf16Be},
      // Hex: required texts past their run, empty runs, context at the cursor.
      {"a candidate past its run",
       "ab\xFF"
       "ab",
       "ab[\\x80-\\xff]|b", None, Encoding::Utf8, true, Hex},
      {"an empty run prefers nothing",
       "a\xFF"
       "b",
       "(?:a\\xff)?", None, Encoding::Utf8, true, Hex},
      {"a word boundary at a high byte", "\xE9x\xE9", "\\bx\\b", None, Encoding::Utf8, true, Hex},
      // Hex reads: runs, matches and required texts across one and many read edges, runs longer
      // than a read, high bytes on the edges, and matches that end the file.
      {"a run across many reads",
       "\xFF" + std::string(40, 'c') + "needle" + std::string(30, 'd') +
           "\xFE"
           "x needle\xFF",
       "c*needled+|needle", None, Encoding::Utf8, true, Hex},
      {"a required text at every place of a read",
       "\xC0needle\xC0zneedle\xC0zzneedle\xC0zzzneedle\xC0zzzzneedle\xC0zzzzzneedle\xC0zzzzzzneedle\xC0", "z*needle",
       None, Encoding::Utf8, true, Hex},
      {"a match that ends the file",
       "\x90\x91"
       "abc\x92" +
           std::string(70, 'a') + "needle",
       "a+needle$", None, Encoding::Utf8, true, Hex},
      {"high bytes on the read edges",
       std::string(7, 'a') + "\x80" + std::string(6, 'a') + "\x80\x80" + std::string(64, 'b') + "\xFF" +
           std::string(3, 'a'),
       "a+|b{64}", None, Encoding::Utf8, true, Hex},
      {"no required text across reads",
       "\xE0"
       "ab cd\xE1" +
           std::string(20, 'x') +
           " ab\xE2"
           "cd",
       "\\b[a-d]+\\b|x{20}", None, Encoding::Utf8, true, Hex},
      {"whole runs only across reads", "ab\xF0" + std::string(30, 'q') + "\xF0q\xF0", "^q+$", None, Encoding::Utf8,
       true, Hex},
      {"the bytes before the cursor are context", "aaaa", "\\ba"},
      {"a backward match moves to a later start", "aaa", "aa"},
  };
  return table;
}

// ---- Running the engines -------------------------------------------------------------

struct Blocks {
  const char* name;
  LineBlocks lines;
  SnapshotBlocks snapshot;
};

// Helper threads for the block filter, which reads blocks ahead on them
// where a window spans more than four of its largest blocks (the 7- and
// 64-byte rows), as the editor's blocking pool serves it.
const platform::Helpers readers{3, [](std::function<void()> job) { std::thread(std::move(job)).detach(); }};

const Blocks block_sizes[] = {
    {"7-byte blocks", {7, 7, 7}, {8, 8}},
    {"64-byte blocks", {16, 64, 64}, {20, 64}},
    {"4 KiB blocks", {64, 4096, 4096}, {4096, 4096}},
    {"the default blocks", {}, {}},
};

// The hex search's reads, down to one byte, so that runs, matches and
// required texts cross one and many block edges.
const std::size_t hex_block_sizes[] = {1, 2, 3, 7, 64, 4096, hex_regex_read_block};

std::string encoded(std::string_view text, Encoding encoding) {
  documents::Bytes bytes = documents::encode_text(text, encoding).value();
  return std::string(bytes.begin(), bytes.end());
}

std::string describe(const Request& r) {
  return std::string(r.backwards ? "backward" : "forward") + (r.inclusive ? " inclusive" : "") + " from " +
         std::to_string(r.cursor);
}

class SearchEngines : public ::testing::Test {
 protected:
  TempFolder dir;
  std::string path = dir / "large.txt";
  void TearDown() override { discard_multiline_snapshot({path}); }

  // Reports the first few disagreements of a case.
  void expect(const Answer& got, const Answer& want, const std::string& what) {
    if (got == want) return;
    if (++failures_ > 6) return;
    ADD_FAILURE() << what << "\n  got:  " << ::testing::PrintToString(got)
                  << "\n  want: " << ::testing::PrintToString(want);
  }

  void run(std::size_t index, const Case& c) {
    failures_ = 0;
    const bool ascii_pattern = std::all_of(c.pattern.begin(), c.pattern.end(), [](char ch) { return ch >= 0; });
    const unsigned engines = ascii_pattern ? c.engines : c.engines & ~unsigned(Hex);
    const std::string bytes = c.engines == Hex ? c.text : encoded(c.text, c.encoding);
    path = dir / ("case-" + std::to_string(index));
    write_file(path, bytes);
    const std::string stamp = documents::stamp_path(path).value();
    auto file = platform::open_for_reading(path).value();
    const std::uint64_t size = bytes.size();
    const std::uint64_t bom = geometry(c.encoding).bom_length;

    // Every cursor of a short text; in a longer one the first few, every
    // ninth and the last few, then the largest.
    std::vector<std::uint64_t> cursors;
    for (std::uint64_t cursor = 0; cursor <= size + 1; ++cursor) {
      if (size <= 40 || cursor < 12 || cursor % 9 == 0 || cursor + 3 > size) cursors.push_back(cursor);
    }
    cursors.push_back(max_u64);
    std::vector<Request> requests;
    for (std::uint64_t cursor : cursors) {
      for (int way = 0; way < 4; ++way) requests.push_back({cursor, (way & 1) != 0, (way & 2) != 0});
    }

    const re2::RE2 line_re(c.pattern, engine_options(true, c.case_sensitive));
    ASSERT_TRUE(line_re.ok()) << c.name << ": " << line_re.error();
    const LineModel lines(c.text, c.encoding, line_re);
    const AcrossModel across(c.text, c.encoding, c.pattern, c.case_sensitive);
    std::optional<HexModel> hex_model;
    std::optional<AsciiRegex> hex_re;
    if (engines & Hex) {
      hex_model.emplace(bytes, c.pattern);
      auto built = build_ascii_regex(c.pattern);
      ASSERT_TRUE(built.has_value()) << c.name << ": " << built.error();
      hex_re.emplace(std::move(*built));
    }
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());

    struct Wanted {
      std::string label;
      FindRegex query;
      Answer lines;
      Answer across;
      Answer hex;
      Request request;
    };
    std::vector<Wanted> wanted;
    for (const Request& r : requests) {
      Wanted w{std::string(c.name) + ", " + describe(r),
               {c.pattern, stamp, c.encoding, r.cursor, r.backwards, r.inclusive, c.case_sensitive, false},
               lines.find(r),
               across.find(r),
               hex_model ? hex_model->find(r) : std::nullopt,
               r};
      // The line search holds a cursor past the end at the end; the others do not.
      const bool inside = r.cursor <= size;
      if (inside && c.same & AcrossAsLines)
        expect(w.across, w.lines, w.label + ": the models across lines and by line");
      if (inside && c.same & HexAsLines) expect(hex_model->find(r), w.lines, w.label + ": the hex and line models");
      if (engines & Hex) {
        const Answer want = hex_model->find(r);
        for (RunSearch how : {RunSearch::Candidates, RunSearch::EachRun}) {
          expect(answer(find_ascii_regex_match(data, *hex_re, r.cursor, r.backwards, r.inclusive, how)), want,
                 w.label + (how == RunSearch::Candidates ? ": hex candidates" : ": hex runs"));
        }
      }
      wanted.push_back(std::move(w));
    }
    // Block sizes outside, so each keeps its snapshot for all its searches.
    for (const Blocks& b : block_sizes) {
      for (const Wanted& w : wanted) {
        const std::string at = w.label + ", " + b.name;
        if (engines & Lines) {
          auto found = find_regex_in_large_text(file, size, bom, w.query, LineSearch::EachLine, b.lines);
          ASSERT_TRUE(found.has_value()) << at << ": " << found.error();
          expect(answer(*found), w.lines, at + ": line by line");
        }
        if (engines & Filter) {
          auto found = find_regex_in_large_text(file, size, bom, w.query, LineSearch::Filtered, b.lines, readers);
          ASSERT_TRUE(found.has_value()) << at << ": " << found.error();
          expect(answer(*found), w.lines, at + ": the block filter");
        }
        if (engines & Across) {
          auto found = find_multiline_regex(path, file, size, w.query, b.snapshot);
          ASSERT_TRUE(found.has_value()) << at << ": " << found.error();
          expect(answer(*found), w.across, at + ": across lines");
        }
      }
    }
    if (engines & Hex) {
      for (std::size_t block : hex_block_sizes) {
        for (const Wanted& w : wanted) {
          const Request& r = w.request;
          const std::string at = w.label + ", " + std::to_string(block) + "-byte hex reads";
          for (RunSearch how : {RunSearch::Candidates, RunSearch::EachRun}) {
            auto found =
                find_ascii_regex_in_file(file, size, *hex_re, r.cursor, r.backwards, r.inclusive, how, {block});
            ASSERT_TRUE(found.has_value()) << at << ": " << found.error();
            expect(answer(*found), w.hex, at + (how == RunSearch::Candidates ? ": hex candidates" : ": hex runs"));
          }
        }
      }
    }
    discard_multiline_snapshot({path});
  }

 private:
  int failures_ = 0;
};

TEST_F(SearchEngines, EveryEngineAnswersAsItsModelAndAsTheOthersWhereTheirRulesMeet) {
  const auto& table = cases();
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    run(i, table[i]);
  }
}

}  // namespace
}  // namespace bq::large
