#include "large/large_text_regex.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "documents/file_stamp.h"
#include "documents/file_test_support.h"
#include "large/large_text.h"
#include "large/support/string_sink.h"
#include "platform/file_reads.h"
#include "platform/file_system.h"
#include "platform/threads.h"

namespace bq::large {
namespace {

using documents::Encoding;
using testing::TempFolder;
using testing::write_file;

constexpr const char* conflict_text = "File changed on disk. Use Save As to keep your edits.";

std::string encoded(std::string_view text, Encoding encoding) {
  documents::Bytes bytes = documents::encode_text(text, encoding).value();
  return std::string(bytes.begin(), bytes.end());
}

struct Find {
  std::string pattern;
  std::uint64_t cursor = 0;
  bool backwards = false;
  bool inclusive = true;
};

std::expected<std::optional<LargeRegexMatch>, std::string> find_in(const std::string& path, const Find& f,
                                                                   Encoding encoding = Encoding::Utf8) {
  FindRegex query;
  query.query = f.pattern;
  query.expected = documents::stamp_path(path).value();
  query.encoding = encoding;
  query.cursor = f.cursor;
  query.backwards = f.backwards;
  query.inclusive = f.inclusive;
  return find_large_text_regex(path, query);
}

// Offset of the match, -1 for none; wrapped matches are negative minus 2.
long long where(const std::expected<std::optional<LargeRegexMatch>, std::string>& found) {
  EXPECT_TRUE(found.has_value()) << found.error();
  if (!found || !*found) return -1;
  return (*found)->wrapped ? -2 - static_cast<long long>((*found)->offset) : static_cast<long long>((*found)->offset);
}

class LineRegexTest : public ::testing::Test {
 protected:
  TempFolder dir;
  std::string path = dir / "large.txt";
};

TEST_F(LineRegexTest, FindsFromTheCursorInBothDirectionsWithOneWrap) {
  // Matches of "b\d" at 2, 7 and 14.
  write_file(path, "a b1 a\nb2 xx\n b3\n");
  struct Case {
    Find find;
    long long offset;
  } cases[] = {
      {{"b\\d", 7, false, false}, 14},      // next after a match
      {{"b\\d", 7, false, true}, 7},        // the match at the cursor
      {{"b\\d", 7, true, false}, 2},        // previous before a match
      {{"b\\d", 7, true, true}, 7},         // a match at the cursor counts backwards too
      {{"b\\d", 15, false, true}, -2 - 2},  // wraps to the first
      {{"b\\d", 1, true, true}, -2 - 14},   // wraps to the last
      {{"zz", 0, false, true}, -1},        {{"b\\d", 1000, true, true}, 14},  // a cursor past the end is clamped
      {{"$", 17, false, true}, 17},  // the empty last line after the final break
      {{"^", 16, true, false}, 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(where(find_in(path, c.find)), c.offset) << c.find.pattern << " from " << c.find.cursor;
  }
}

TEST_F(LineRegexTest, CandidatesAreTheLinesOwnMatches) {
  write_file(path, "aaaa\n");
  EXPECT_EQ(where(find_in(path, {"aa", 1, false, true})), 2);
}

TEST_F(LineRegexTest, EndAnchorsMatchBeforeEveryKindOfBreakAndTheDotNeverTakesACr) {
  write_file(path, "xa\r\nya\rza\nqa");
  // a$ before CR LF, before a lone CR, before LF and at the end.
  long long expected[] = {1, 5, 8, 11};
  std::uint64_t cursor = 0;
  for (long long offset : expected) {
    auto found = find_in(path, {"a$", cursor, false, true});
    ASSERT_EQ(where(found), offset);
    EXPECT_EQ((*found)->text, "a");
    cursor = static_cast<std::uint64_t>(offset) + 1;
  }
  write_file(path, "a\rb a\r\nb");
  EXPECT_EQ(where(find_in(path, {"a.b"})), -1);
  EXPECT_EQ(where(find_in(path, {"a[^x]b"})), -1);
}

TEST_F(LineRegexTest, RelaxedFilterNeverLosesALine) {
  // Each pattern matches only at the start of the second line, after a lone
  // CR, a CR LF or an LF.
  for (std::string_view line_break : {"\r", "\r\n", "\n"}) {
    write_file(path, "x" + std::string(line_break) + " b");
    const std::uint64_t second = 1 + line_break.size();
    for (const char* pattern : {"\\B^ ", "\\A b", "^ b\\z", "(?-m)^ b$", "(?m)^ b", "\\b b"}) {
      const long long expected = std::string_view(pattern) == "\\b b" ? -1 : static_cast<long long>(second);
      EXPECT_EQ(where(find_in(path, {pattern})), expected) << pattern << " with break " << line_break.size();
    }
  }
}

TEST_F(LineRegexTest, UnitWidthsOfTheTextBeforeAMatch) {
  struct Case {
    Encoding encoding;
    std::string text;
    std::uint64_t offset;
  } cases[] = {
      {Encoding::Utf16Le, "q\nabX", 2 + 4 + 4}, {Encoding::Utf16Le, "q\n\U0001F600X", 2 + 4 + 4},
      {Encoding::Utf32Be, "\u00e9X", 4 + 4},    {Encoding::ShiftJis, "\u8868\u3042aX", 5},
      {Encoding::Gbk, "\u4e2d\u20acX", 3},  // the euro sign is one byte
      {Encoding::Windows1252, "\u20acX", 1},
  };
  for (const Case& c : cases) {
    write_file(path, encoded(c.text, c.encoding));
    EXPECT_EQ(where(find_in(path, {"X"}, c.encoding)), static_cast<long long>(c.offset)) << c.text;
  }
}

TEST_F(LineRegexTest, FailuresOfTheFileAndItsLines) {
  struct Case {
    std::string bytes;
    Encoding encoding;
    std::string pattern;
    std::string error;
  } cases[] = {
      {std::string("\xFE\xFF\x00"
                   "a\x00",
                   5),
       Encoding::Utf16Be, "b", "The file ends inside an encoded character."},
      {"ok abc \xFF\n", Encoding::Utf8, "abc", "invalid utf-8 sequence of 1 bytes from index 7"},
      {"zz\xE2\x82\nabc\n", Encoding::Utf8, "abc", "incomplete utf-8 byte sequence from index 2"},
      {"abc\n\x81\n", Encoding::ShiftJis, "zzz", "A line is invalid in the selected encoding."},
      {"abc", Encoding::Utf8, std::string(4097, 'a'), "Enter a regular expression of up to 4 KiB."},
      {"abc", Encoding::Utf8, "", "Enter a search pattern."},
      {"abc", Encoding::Utf8, "(", "regex parse error:\n    (\n    ^\nerror: unclosed group"},
  };
  for (const Case& c : cases) {
    write_file(path, c.bytes);
    auto found = find_in(path, {c.pattern}, c.encoding);
    ASSERT_FALSE(found.has_value()) << c.pattern;
    EXPECT_EQ(found.error(), c.error);
  }
  write_file(path, "abc");
  FindRegex query{"b", "stale", Encoding::Utf8, 0, false, true, true, false};
  EXPECT_EQ(find_large_text_regex(path, query).error(), conflict_text);
  write_file(path, "\xEF\xBB");
  query.expected = documents::stamp_path(path).value();
  query.encoding = Encoding::Utf8Bom;
  EXPECT_EQ(find_large_text_regex(path, query).error(), conflict_text);
}

TEST_F(LineRegexTest, LinesUpToSixteenMebibytes) {
  std::string line(max_line_bytes, 'a');
  write_file(path, line + "\nb");
  EXPECT_EQ(where(find_in(path, {"b"})), static_cast<long long>(max_line_bytes + 1));
  write_file(path, line + "a\nb");
  auto found = find_in(path, {"b"});
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), "Large-file regular expressions support lines up to 16 MiB.");
}

TEST_F(LineRegexTest, LongMatchedTextIsCut) {
  write_file(path, "x" + std::string(70000, 'a') + "x");
  auto found = find_in(path, {"a+"});
  ASSERT_EQ(where(found), 1);
  EXPECT_EQ((*found)->text.size(), 65536u);
}

// Blocks a thousandth of the production sizes, so that a few kilobytes cross
// as many borders as megabytes do with the real ones.
constexpr LineBlocks small_blocks{64, 1024, 1024};

// The block filter of UTF-8 and the plain line reader of Latin-1 see the same
// ASCII file; every answer must agree, at small blocks and at the real ones.
TEST_F(LineRegexTest, BlockSearchAgreesWithLineByLineSearch) {
  std::string text;
  for (int i = 0; text.size() < 1536; ++i) {
    text += "line " + std::to_string(i) + (i % 13 == 0 ? " needle" : "") +
            (i % 5 == 0   ? "\r\n"
             : i % 7 == 0 ? "\r"
                          : "\n");
  }
  text += std::string(1100, 'z') + " needle";  // a line longer than a small block
  write_file(path, text);
  auto file = platform::open_for_reading(path).value();
  const std::uint64_t size = text.size();
  for (const LineBlocks& blocks : {small_blocks, LineBlocks{}}) {
    for (const char* pattern : {"needle$", "^line 1\\d*$", "(?i)NEEDLE", "\\d\\z", "^$", "e\\s*n"}) {
      for (std::uint64_t cursor : {std::uint64_t(0), size / 2, size}) {
        for (bool backwards : {false, true}) {
          for (bool inclusive : {false, true}) {
            FindRegex query{pattern, "", Encoding::Utf8, cursor, backwards, inclusive, true, false};
            auto block = find_regex_in_large_text(file, size, 0, query, LineSearch::Filtered, blocks);
            query.encoding = Encoding::Latin1;
            auto lines = find_regex_in_large_text(file, size, 0, query, LineSearch::Filtered, blocks);
            ASSERT_TRUE(block.has_value()) << block.error();
            ASSERT_TRUE(lines.has_value()) << lines.error();
            EXPECT_EQ(*block, *lines) << pattern << " from " << cursor << (backwards ? " back" : "")
                                      << " with blocks of " << blocks.filter;
          }
        }
      }
    }
  }
}

// Blocks read ahead on helper threads: a failed read or a piece the file no
// longer holds is the answer only once the search reaches it; a match before
// it still is. Pieces of 16, 32, then 64 bytes: the needle's line ends in the
// third, which the helpers have read past while the search waited for them
// to start.
TEST_F(LineRegexTest, ReadsAheadFailOnlyWhereTheSearchGets) {
  std::string text = std::string(59, 'x') + "\nneedle\n";
  while (text.size() < 4096) text += "line " + std::to_string(text.size()) + "\n";
  write_file(path, text);
  const std::uint64_t size = text.size();
  const platform::Helpers threads{2, [](std::function<void()> job) {
                                    std::thread(std::move(job)).detach();
                                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                  }};
  constexpr LineBlocks blocks{16, 64, 64, 2};
  const std::string eio = "Input/output error (os error 5)";
  auto file = platform::open_for_reading(path).value();
  auto search = [&](const char* pattern, const platform::Helpers& helpers) {
    FindRegex query{pattern, "", Encoding::Utf8, 0, false, true, true, false};
    return find_regex_in_large_text(file, size, 0, query, LineSearch::Filtered, blocks, helpers);
  };
  for (const platform::Helpers& helpers : {platform::Helpers{}, threads}) {
    SCOPED_TRACE(helpers.spawn ? "read ahead" : "read in turn");
    // Read 1 finds the line start, read 2 is the first piece; read 3 one the
    // needle's line needs.
    platform::seams::fail_nth(platform::seams::Call::Read, 3, EIO);
    EXPECT_EQ(search("needle", helpers).error(), eio);
    platform::seams::fail_nth(platform::seams::Call::Read, 23, EIO);
    EXPECT_EQ(search("absent", helpers).error(), eio);
    platform::seams::disarm_all();
    // The file shrank to 120 bytes after the search took its size.
    std::filesystem::resize_file(path, 120);
    EXPECT_EQ(where(search("needle", helpers)), 60);
    EXPECT_EQ(search("absent", helpers).error(), conflict_text);
    write_file(path, text);
  }
}

// Pieces are checked as UTF-8 alone where they are read; a block joins the
// rest of the one before to the next piece. Characters of two to four bytes,
// an invalid byte and a cut-off sequence at every place of a piece edge (the
// pieces are 8 bytes) must answer what the line-by-line search answers.
TEST_F(LineRegexTest, UnicodeChecksAgreeAtEveryPlaceOfAPieceEdge) {
  const platform::Helpers threads{2, [](std::function<void()> job) { std::thread(std::move(job)).detach(); }};
  const char* inserts[] = {"\u00e9", "\u4e2d", "\U0001F600", "\xFF", "\xE4\xB8", "\xF0\x9F\x98", "\xC3\x28"};
  for (const char* insert : inserts) {
    for (std::size_t shift = 0; shift < 24; ++shift) {
      std::string text = std::string(shift, 'a') + "\n" + "b" + insert + "c\n" + std::string(40, 'd') + "\nneedle\n";
      for (int i = 0; i < 8; ++i) text += "line" + std::string(1 + (shift + i) % 9, 'e') + "\n";
      write_file(path, text);
      auto file = platform::open_for_reading(path).value();
      for (const char* pattern : {"needle", "[0-9]+x|ne+dle", "^b"}) {
        FindRegex query{pattern, "", Encoding::Utf8, 0, false, true, true, false};
        const LineBlocks blocks{8, 8, 8, 2};
        auto plain = find_regex_in_large_text(file, text.size(), 0, query, LineSearch::EachLine, blocks);
        for (const platform::Helpers& helpers : {platform::Helpers{}, threads}) {
          auto fast = find_regex_in_large_text(file, text.size(), 0, query, LineSearch::Filtered, blocks, helpers);
          EXPECT_EQ(fast, plain) << pattern << " with " << ::testing::PrintToString(std::string(insert)) << " after "
                                 << shift << (helpers.spawn ? " bytes, read ahead" : " bytes");
        }
      }
    }
  }
}

// Looking for the lines that hold a required text first finds exactly what
// handing every line to the matcher finds: texts inside alternations and
// optional groups, folded case (the Kelvin sign folds to k), texts split by
// a line break, anchors, every kind of line break, a line longer than a
// block (blocks grow from the first read size), and lines that are not UTF-8
// (the same failure either way); at small blocks and at the real ones.
TEST_F(LineRegexTest, RequiredTextsFindWhatEveryLineFinds) {
  const char* tokens[] = {"needle",   "NEEDLE",      "Needle", "nee",    "dle",         "abc", "def", "abcneedledef",
                          "haystack", "\u212Aelvin", "Kelvin", "kelvin", "stra\u00dfe", "x",   "1",   " ",
                          "foo",      "needl"};
  const char* breaks[] = {"\n", "\r\n", "\r"};
  std::string text;
  unsigned seed = 5;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  bool long_line = false;
  while (text.size() < 10 * 1024) {
    for (unsigned words = next(9); words > 0; --words) text += tokens[next(std::size(tokens))];
    text += breaks[next(3)];
    if (!long_line && text.size() > 1600) {
      text += std::string(1200, 'z') + "needle\n";  // longer than the first small blocks
      long_line = true;
    }
  }
  struct Query {
    const char* pattern;
    bool case_sensitive;
  } queries[] = {
      {"needle", true},
      {"foo|needle", true},
      {"(needle|haystack)\\d", true},
      {"abc(needle)?def", true},
      {"needle?", true},
      {"(?i)needle", true},
      {"needle", false},
      {"kelvin", false},
      {"nee\\ndle", true},
      {"nee\\r?\\ndle", true},
      {"^needle$", true},
      {"needle\\z", true},
      {"\\Aneedle", true},
      {"\\bneedle\\b", true},
      {"[a-z]+ needle", true},
      {"needle|", true},
      {"(?:needle)+x", true},
      {"ne{2}dle", true},
      {"stra\u00dfe|elvin", true},
      {"(haystack|Needle)1$", true},
  };
  auto check = [&](const std::string& label, std::span<const Query> table) {
    auto file = platform::open_for_reading(path).value();
    const std::uint64_t size = platform::file_info(file).value().size;
    for (const LineBlocks& blocks : {LineBlocks{256, 1024, 1024}, LineBlocks{}}) {
      for (const Query& q : table) {
        for (std::uint64_t cursor : {std::uint64_t(0), size / 2, size}) {
          for (bool backwards : {false, true}) {
            for (bool inclusive : {false, true}) {
              FindRegex query{q.pattern, "", Encoding::Utf8, cursor, backwards, inclusive, q.case_sensitive, false};
              auto fast = find_regex_in_large_text(file, size, 0, query, LineSearch::Filtered, blocks);
              auto plain = find_regex_in_large_text(file, size, 0, query, LineSearch::EachLine, blocks);
              EXPECT_EQ(fast, plain) << label << ": " << q.pattern << " from " << cursor << (backwards ? " back" : "")
                                     << (inclusive ? " inclusive" : "") << " with blocks of " << blocks.filter;
            }
          }
        }
      }
    }
  };
  write_file(path, text);
  check("valid", queries);
  // A line that is not UTF-8 past the middle: searches that read it fail alike.
  text.insert(text.find('\n', text.size() * 2 / 3) + 1, "bad \xFF needle\n");
  write_file(path, text);
  check("with a bad line", std::span(queries).first(8));
  ASSERT_TRUE(LineExpression::compile("abc(needle)?def", true)->literals() != nullptr);
  ASSERT_TRUE(LineExpression::compile("needle|", true)->literals() == nullptr);
}

// ---- Replace All line by line ----------------------------------------------------

std::string replaced(const std::string& path, Encoding encoding, const char* pattern, const char* tmpl,
                     std::string_view file_break, ReplaceCount* count = nullptr) {
  auto file = platform::open_for_reading(path).value();
  auto size = platform::file_info(file).value().size;
  auto expression = workspace::build_search_regex(pattern, true, true, false, false, true).value();
  test_support::StringSink sink;
  std::string& out = sink.out;
  auto done = replace_regex_by_line(file, sink, size, encoding, expression, tmpl, file_break);
  EXPECT_TRUE(done.has_value()) << done.error();
  if (done && count) *count = *done;
  if (done) {
    EXPECT_EQ(done->size, out.size());
  }
  return out;
}

TEST_F(LineRegexTest, ReplaceByLineKeepsBreaksAndAppliesAtTheEmptyLastLine) {
  write_file(path, "a\r\nb\n");
  ReplaceCount count;
  EXPECT_EQ(replaced(path, Encoding::Utf8, "^", "> ", "\r\n", &count), "> a\r\n> b\n> ");
  EXPECT_EQ(count.count, 3u);
  // A template line feed takes the line's own break, or the file's first one
  // in the unterminated last line.
  write_file(path, "xa\r\nya\rza");
  EXPECT_EQ(replaced(path, Encoding::Utf8, "a", "1\n2", "\r\n"), "x1\r\n2\r\ny1\r2\rz1\r\n2");
  write_file(path, encoded("ab\r\nb", Encoding::Utf16Le));
  EXPECT_EQ(replaced(path, Encoding::Utf16Le, "(b)", "[$1]", "\r\n"), encoded("a[b]\r\n[b]", Encoding::Utf16Le));
  write_file(path, encoded("\u8868\\a", Encoding::ShiftJis));
  EXPECT_EQ(replaced(path, Encoding::ShiftJis, "\\\\", "/", "\n"), encoded("\u8868/a", Encoding::ShiftJis));
}

}  // namespace
}  // namespace bq::large
