/*
 * Runs search_workspace over trees written to a temporary folder and compares matches, listed
 * files, skipped entries, encodings and errors with values worked out from the bytes. Queries are
 * built by small helpers, turned into a SearchRequest by run() and unwrapped by found(). Large
 * inputs cross the 256 KiB block boundary, where block-wise reading has to agree with a whole
 * read. Other tests add helper threads, progress sinks and cancels, and use a shared hook on
 * search points that has to be cleared before the locals it refers to go away.
 */
#include "search/workspace_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "../documents/file_test_support.h"
#include "documents/detection.h"

namespace bq::workspace {
namespace {

using documents::Encoding;
using testing::TempFolder;
using testing::write_file;

// Filled by position in the tests as {text, regex, case_sensitive, scope}, so the order of the
// fields matters: swapping the two flags would still compile.
struct Query {
  std::string query;
  bool regex = false;
  bool case_sensitive = false;
  SearchScope scope;
};

// Returns the raw result so that tests can look at errors. With the default threads no helpers are
// given, which is the baseline the threaded runs are compared with.
std::expected<WorkspaceSearchResult, std::string> run(const std::string& root, const Query& q,
                                                      const SearchThreads& threads = {}) {
  SearchRequest request;
  request.root = root;
  request.query = q.query;
  request.regex = q.regex;
  request.case_sensitive = q.case_sensitive;
  request.scope = q.scope;
  return search_workspace(request, threads);
}

// A failed search is recorded as a test failure and replaced by an empty result, so the caller can
// go on reading fields. A caller that dereferences files must therefore check it first.
WorkspaceSearchResult found(const std::string& root, const Query& q) {
  auto result = run(root, q);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result ? std::move(*result) : WorkspaceSearchResult{};
}

// Expressions built here are case-sensitive; a case-insensitive query has to be written out as a
// Query.
Query regex(std::string pattern, ResultMode mode = ResultMode::Matches, bool across = false) {
  Query q{std::move(pattern), true, true, {}};
  q.scope.result_mode = mode;
  q.scope.across_lines = across;
  return q;
}

// Lines count from 1 and columns from 0. Columns are in UTF-16 units, so a character above U+FFFF
// takes two.
struct Position {
  std::uint64_t line;
  std::uint64_t column;
  std::string preview;
  bool operator==(const Position&) const = default;
};

// Lets a failed comparison print the positions in readable form.
std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "{" << p.line << ", " << p.column << ", \"" << p.preview << "\"}";
}

std::vector<Position> positions(const WorkspaceSearchResult& result) {
  std::vector<Position> out;
  for (const auto& m : result.matches) out.push_back({m.line, m.column, m.preview});
  return out;
}

// Sorted by name and then reason, so expectations do not depend on the order of the walk. The list
// is capped, so tests check skipped.count separately.
std::vector<std::pair<std::string, std::string>> skipped_list(const WorkspaceSearchResult& result) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& s : result.skipped.listed) out.emplace_back(s.relative, s.reason);
  std::sort(out.begin(), out.end());
  return out;
}

// Both sides are made canonical first; a symbolic link in the temporary path would otherwise give
// a relative path full of parent steps.
std::string fs_relative(const std::string& path, const std::string& root) {
  return std::filesystem::relative(std::filesystem::canonical(path), std::filesystem::canonical(root)).string();
}

// Limits the search to one file through the include pattern, so that files left by earlier cases
// in the same folder do not add results.
Query only(const std::string& file, Query q) {
  q.scope.include = file;
  return q;
}

// The number beside each text is break_length: 2 for CR LF, 1 for a lone CR or LF, 0 when the text
// ends without a break. In "a\r\r\n" the first CR ends "a" by itself, and the CR LF after it ends
// an empty line. A final break opens no further line, so "\n" yields one line and an empty text
// none.
TEST(NextLine, SplitsAtCrLfCrAndLf) {
  const std::pair<const char*, std::vector<std::pair<std::string, std::size_t>>> cases[] = {
      {"", {}},
      {"\n", {{"", 1}}},
      {"a\n", {{"a", 1}}},
      {"a", {{"a", 0}}},
      {"a\r\n\r\nb", {{"a", 2}, {"", 2}, {"b", 0}}},
      {"a\r\r\n", {{"a", 1}, {"", 2}}},
      {"a\rb\nc", {{"a", 1}, {"b", 1}, {"c", 0}}},
  };
  for (const auto& [text, expected] : cases) {
    std::string_view view(text);
    std::vector<std::pair<std::string, std::size_t>> lines;
    std::size_t cursor = 0;
    // next_line moves the cursor past the line and its break, and returns nothing at the end of
    // the text, which ends the loop.
    while (auto line = next_line(view, cursor)) {
      lines.emplace_back(std::string(view.substr(line->start, line->length)), line->break_length);
    }
    EXPECT_EQ(lines, expected) << testing::shell_quoted(text);
  }
}

// The limit counts characters and not bytes. After trimming, 100 letters "a" and 100 two-byte "é"
// remain; the preview keeps 100 + 80 = 180 characters, which are 260 bytes. The no-break space and
// the ideographic space are trimmed like ordinary blanks.
TEST(LinePreview, TrimsWhiteSpaceAndKeepsTheFirst180Characters) {
  EXPECT_EQ(line_preview("\t  \u00A0 hello world \u3000 "), "hello world");
  EXPECT_EQ(line_preview("      "), "");
  std::string long_line = "  " + std::string(100, 'a');
  for (int i = 0; i < 100; ++i) long_line += "\u00E9";
  EXPECT_EQ(
      line_preview(long_line), std::string(100, 'a') + [] {
        std::string e;
        for (int i = 0; i < 80; ++i) e += "\u00E9";
        return e;
      }());
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and
// names can be reused between tests.
class WorkspaceSearch : public ::testing::Test {
 protected:
  // Creates the parent folders as needed and returns the full path, for tests that use it as a
  // target or as a key. An existing file of that name is replaced.
  std::string file(const std::string& name, std::string_view bytes) {
    const std::string path = dir / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, bytes);
    return path;
  }
  TempFolder dir;
};

// Each case searches one file of the tree on its own.
TEST_F(WorkspaceSearch, LineModeMatchingOverOneFile) {
  struct Case {
    const char* name;
    std::string bytes;
    Query query;
    std::vector<Position> expected;
  };
  const Case cases[] = {
      {"a literal is not a pattern", "a.b\naxb\n", {"a.b", false, false, {}}, {{1, 0, "a.b"}}},
      {"two matches in a line share the preview",
       "  cat cat  \n",
       regex("cat"),
       {{1, 2, "cat cat"}, {1, 6, "cat cat"}}},
      {"a character above U+FFFF counts two units",
       "\U0001F600needle\n",
       regex("needle"),
       {{1, 2, "\U0001F600needle"}}},
      {"lines end at CR LF, CR and LF",
       "x\r\nneedle\rneedle\nneedle",
       regex("needle"),
       {{2, 0, "needle"}, {3, 0, "needle"}, {4, 0, "needle"}}},
      {"anchors see each line, also after CR", "a\r\nb\r\nc\rb", regex("^b$"), {{2, 0, "b"}, {4, 0, "b"}}},
      {"\\A and \\z mark each line", "xa\na\n", regex("\\Aa\\z"), {{2, 0, "a"}}},
      {"a flag group turning multi-line off", "xa\na\n", regex("(?-m:^a)"), {{2, 0, "a"}}},
      {"a line match never spans lines", "a\nb\na b\n", regex("a\\sb"), {{3, 0, "a b"}}},
      {"empty matches at every place of every line",
       "ab\n\nc",
       regex("x*"),
       {{1, 0, "ab"}, {1, 1, "ab"}, {1, 2, "ab"}, {2, 0, ""}, {3, 0, "c"}, {3, 1, "c"}}},
      {"a code escape is not its digits", "Abc\n41bc\n", regex("\\x41bc"), {{1, 0, "Abc"}}},
      {"the plain part of an expression in the middle of its match",
       "foo_get_12(\nx_get_y(\n_get_12(\nab_get_34( cd_get_56(\n",
       regex("[a-z]+_get_[0-9]{2}\\("),
       {{1, 0, "foo_get_12("}, {4, 0, "ab_get_34( cd_get_56("}, {4, 11, "ab_get_34( cd_get_56("}}},
      {"an optional character is not required",
       "acde\nabcde\nabde\n",
       regex("ab?cde"),
       {{1, 0, "acde"}, {2, 0, "abcde"}}},
      {"a counted repetition is not required either", "xxyz1\nxyz1\n\\x{2}yz1\n", regex("x{2}yz1"), {{1, 0, "xxyz1"}}},
      {"anchors with CR line ends and a plain run",
       "a\r\nfoo_bar\r\nfoo_bar x\r\n",
       regex("^foo_bar$"),
       {{2, 0, "foo_bar"}}},
      {"lines without a match",
       "needle\n  \nother\n",
       regex("needle", ResultMode::LinesWithoutMatch),
       {{2, 0, ""}, {3, 0, "other"}}},
      {"case-insensitive literal",
       "STRASSE\nstrasse\n",
       {"strasse", false, false, {}},
       {{1, 0, "STRASSE"}, {2, 0, "strasse"}}},
      {"whole word",
       "hot dog\ndogma\n",
       [] {
         Query q = regex("cat|dog");
         // Leaves "dog" in "hot dog" and drops the one inside "dogma".
         q.scope.whole_word = true;
         return q;
       }(),
       {{1, 4, "hot dog"}}},
      {"an empty file has no lines", "", regex("x*"), {}},
      {"across lines: CR LF is normalised first",
       "xa\r\nby\n",
       regex("a\\nb", ResultMode::Matches, true),
       {{1, 1, "xa"}}},
      {"across lines: the empty match at the very end",
       "a\nb\n",
       regex("\\z", ResultMode::Matches, true),
       {{3, 0, ""}}},
      {"across lines: a match starting in a line break gets the column after the line",
       "ab\ncd\n",
       regex("\\nc", ResultMode::Matches, true),
       {{1, 2, "ab"}}},
      {"across lines: a line covered by a match is not without one",
       "a\nb\nc\n",
       regex("a\\nb", ResultMode::LinesWithoutMatch, true),
       {{3, 0, "c"}}},
      {"a query holding a line break matches across lines",
       "one\r\ntwo\n",
       {"one\ntwo", false, true, {}},
       {{1, 0, "one"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same path is rewritten for each case, so a search must read the present bytes and not
    // keep a text from the case before.
    file("one/f.txt", c.bytes);
    WorkspaceSearchResult result = found(dir / "one", only("f.txt", c.query));
    EXPECT_EQ(positions(result), c.expected);
    // Line modes leave files unset; it is not an empty list. Tests elsewhere use this difference
    // to tell the two kinds of result apart.
    EXPECT_FALSE(result.files.has_value());
    EXPECT_EQ(result.skipped.count, 0u);
    for (const auto& m : result.matches) {
      EXPECT_EQ(m.path, dir / "one/f.txt");
      EXPECT_EQ(m.relative, "f.txt");
    }
  }
}

TEST_F(WorkspaceSearch, SpecialReplacementSearchesTheTextWithItsOwnLineBreaks) {
  file("s/crlf.txt", "ab\r\ncd\n");
  Query q = regex("b\\r\\nc");
  q.scope.special_replacement = std::vector<std::string>{"x", "y"};
  EXPECT_EQ(positions(found(dir / "s", q)), (std::vector<Position>{{1, 1, "ab"}}));
  // With plain across_lines the text is normalised to LF before matching, so no CR is left for the
  // pattern to find.
  q.scope.special_replacement.reset();
  q.scope.across_lines = true;
  EXPECT_TRUE(found(dir / "s", q).matches.empty());
}

TEST_F(WorkspaceSearch, FilesThatCannotBeSearchedAreSkippedWithTheirReasons) {
  // Six bytes short of 16 MiB, so adding "needle" lands exactly on the limit, which is still
  // accepted. One more byte is refused; its message shows 16 MB for both sizes because the excess
  // is lost in whole megabytes.
  const std::string limit(16 * 1024 * 1024 - 6, 'x');
  file("t/exact.txt", limit + "needle");
  file("t/over.txt", limit + "needle!");
  file("t/empty.txt", "");
  // The length is given because the literal holds a NUL, at which a plain conversion would stop.
  file("t/binary.bin", std::string("needle\0\x01\x02", 9));
  file("t/controls.txt", std::string(40, '\x01') + "needle");
  file("t/caf\xE9.txt", "needle");
  ASSERT_EQ(::mkfifo((dir / "t/pipe").c_str(), 0644), 0);
  WorkspaceSearchResult result = found(dir / "t", regex("needle"));
  ASSERT_EQ(result.matches.size(), 1u);
  EXPECT_EQ(result.matches[0].relative, "exact.txt");
  // The match sits behind 16,777,210 letters on one line, so the column shows that the file was
  // searched up to its last byte.
  EXPECT_EQ(result.matches[0].column, limit.size());
  // The empty file is not among the five: having no lines is not a reason to skip it.
  EXPECT_EQ(result.skipped.count, 5u);
  EXPECT_EQ(skipped_list(result),
            (std::vector<std::pair<std::string, std::string>>{{"binary.bin", "binary or unknown encoding"},
                                                              {"caf\uFFFD.txt", "binary or unknown encoding"},
                                                              {"controls.txt", "binary or unknown encoding"},
                                                              {"over.txt", "too large: 16 MB, the limit is 16 MB"},
                                                              {"pipe", "no access"}}));

  // With a fallback encoding there is no binary test: only a NUL in the text skips.
  Query fallback = regex("needle");
  fallback.scope.fallback_encoding = Encoding::Latin1;
  // Removes the text files from the run, leaving the NUL file and the FIFO. Both stay skipped: a
  // fallback encoding changes neither outcome.
  fallback.scope.exclude = "*.txt";
  WorkspaceSearchResult decoded = found(dir / "t", fallback);
  EXPECT_EQ(skipped_list(decoded), (std::vector<std::pair<std::string, std::string>>{
                                       {"binary.bin", "binary or unknown encoding"}, {"pipe", "no access"}}));
  fallback.scope.exclude.clear();
  fallback.scope.include = "controls.txt";
  WorkspaceSearchResult controls = found(dir / "t", fallback);
  // The same file was skipped above for its 40 control bytes; under the fallback it is decoded and
  // searched.
  ASSERT_EQ(controls.matches.size(), 1u);
  EXPECT_EQ(controls.matches[0].encoding, Encoding::Latin1);

  // The empty file is searched: it is listed as a file without a match.
  Query without = regex("needle", ResultMode::FilesWithoutMatch);
  without.scope.include = "empty.txt";
  WorkspaceSearchResult listed = found(dir / "t", without);
  ASSERT_TRUE(listed.files.has_value());
  EXPECT_EQ(listed.files->size(), 1u);
}

TEST_F(WorkspaceSearch, EachFileIsDecodedInTheEncodingTheScopePicks) {
  // Fourteen bytes: two for the mark and two for each of the six letters.
  file("e/utf16.txt", std::string("\xFF\xFEn\0e\0e\0d\0l\0e\0", 14));
  const std::string latin = file("e/latin.txt", "caf\xE9 needle \xE9t\xE9 \xE0 la plage");
  file("e/plain.txt", "needle");
  auto encodings_of = [&](const Query& q) {
    std::map<std::string, Encoding> out;
    // Keyed by relative path, with one match in each file. The loop may use a member of the
    // temporary result because binding to it keeps the whole result alive.
    for (const auto& m : found(dir / "e", q).matches) out[m.relative] = m.encoding;
    return out;
  };
  // The expected encoding is taken from decode_text on the same bytes, so this test asks for
  // agreement with the detector and not for one particular guess.
  const auto detected = documents::decode_text(testing::bytes_of(testing::read_file(latin)), std::nullopt, true);
  ASSERT_TRUE(detected.has_value());
  EXPECT_EQ(encodings_of(regex("needle")),
            (std::map<std::string, Encoding>{
                {"latin.txt", detected->encoding}, {"plain.txt", Encoding::Utf8}, {"utf16.txt", Encoding::Utf16Le}}));
  // An open tab's encoding applies by the canonical path...
  Query tab = regex("needle");
  // The key must be the canonical path: a spelling that goes through a symbolic link would not be
  // the form the search looks up.
  tab.scope.encodings[std::filesystem::canonical(latin).string()] = Encoding::Ibm437;
  EXPECT_EQ(encodings_of(tab)["latin.txt"], Encoding::Ibm437);
  // ...unless a fallback encoding replaces detection and tabs alike.
  tab.scope.fallback_encoding = Encoding::Windows1252;
  // The byte-order mark outranks the fallback, so the UTF-16 file keeps its encoding while the
  // other two change.
  EXPECT_EQ(encodings_of(tab), (std::map<std::string, Encoding>{{"latin.txt", Encoding::Windows1252},
                                                                {"plain.txt", Encoding::Windows1252},
                                                                {"utf16.txt", Encoding::Utf16Le}}));
  // Legacy paths decode as windows-1252.
  SearchRequest request;
  request.root = dir / "e";
  request.query = "needle";
  request.legacy_paths = {std::filesystem::canonical(latin).string()};
  auto legacy = search_workspace(request);
  ASSERT_TRUE(legacy.has_value());
  for (const auto& m : legacy->matches) {
    if (m.relative == "latin.txt") {
      EXPECT_EQ(m.encoding, Encoding::Windows1252);
    }
  }
}

TEST_F(WorkspaceSearch, AUtf16FileOver256KiBIsSearchedNotSkippedAsBinary) {
  // Large files are read a block at a time; the byte-order mark must decide
  // before the NUL bytes of UTF-16 text make the file look binary.
  for (bool little : {true, false}) {
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    auto put = [&](std::string_view text) {
      // Widens each ASCII character to two bytes, with the zero byte after it for little-endian
      // and before it for big-endian.
      for (char c : text) bytes += little ? std::string{c, '\0'} : std::string{'\0', c};
    };
    // Each line has 20 characters or 40 bytes, so 30,000 of them make 1.2 MB, several blocks of
    // 256 KiB. The needle line is therefore number 30,001.
    for (int line = 0; line < 30000; ++line) put("some text on a line\n");
    put("the needle line\n");
    const std::string name = little ? "big-le.txt" : "big-be.txt";
    file("u16/" + name, bytes);
    WorkspaceSearchResult result = found(dir / "u16", only(name, regex("needle")));
    EXPECT_EQ(result.skipped.count, 0u) << name;
    EXPECT_EQ(positions(result), (std::vector<Position>{{30001, 4, "the needle line"}})) << name;
  }
}

// UTF-16 files are looked at on their bytes and decoded block by block; what
// the search reports must be what decoding them whole gives.
TEST_F(WorkspaceSearch, Utf16FilesGiveWhatTheirWholeDecodeGives) {
  auto utf16 = [](std::u16string_view text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t unit : text) {
      // Works on single 16-bit units and does not check pairs, which lets the cases write lone
      // surrogates on purpose.
      const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
      out += little ? std::string{low, high} : std::string{high, low};
    }
    return out;
  };
  std::u16string filler;
  while (filler.size() < 200000) filler += u"words of a line\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Position> matches;
    std::uint64_t skipped;
  };
  const Case cases[] = {
      {"a character above U+FFFF before the needle",
       utf16(u"x\U0001F600needle\n", true),
       {{1, 3, "x\U0001F600needle"}},
       0},
      {"big-endian, CR LF lines, late", utf16(filler + u"the needle\r\n", false), {{11766, 4, "the needle"}}, 0},
      {"a lone surrogate after the needle", utf16(u"needle\n" + filler + u"\xD800x", true), {}, 1},
      {"a lone low surrogate in a file without a needle", utf16(filler + u"\xDC00", true), {}, 1},
      {"an odd length", utf16(u"needle\n", true) + "x", {}, 1},
      {"no needle", utf16(filler, true), {}, 0},
      {"an empty text after the mark", utf16(u"", false), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("u") + std::to_string(&c - cases) + ".txt";
    file("u16s/" + name, c.bytes);
    WorkspaceSearchResult result = found(dir / "u16s", only(name, Query{"needle", false, true, {}}));
    EXPECT_EQ(positions(result), c.matches);
    EXPECT_EQ(result.skipped.count, c.skipped);
    for (const auto& m : result.matches) {
      EXPECT_TRUE(m.encoding == Encoding::Utf16Le || m.encoding == Encoding::Utf16Be);
    }
    // Across lines the file is decoded whole: the same skips.
    Query across = regex("needle", ResultMode::Matches, true);
    // Only the number of skips is compared here; the positions were checked by the line-mode run
    // above.
    EXPECT_EQ(found(dir / "u16s", only(name, across)).skipped.count, c.skipped);
  }
}

// Byte order decides the listing: "." (0x2E) sorts before "/" (0x2F), so a.txt comes before
// a/z.txt. With an empty query even the binary file is listed and no encoding is given, since no
// file is opened, and this holds for a line mode as well.
TEST_F(WorkspaceSearch, FileModeListsFilesSortedAndAnEmptyQueryReadsNothing) {
  file("m/b.txt", "needle");
  file("m/a/z.txt", "hay");
  file("m/B.txt", "needle");
  file("m/a.txt", "hay");
  file("m/bin.dat", std::string("\0\0", 2));
  auto listed = [&](const Query& q) {
    WorkspaceSearchResult result = found(dir / "m", q);
    EXPECT_TRUE(result.matches.empty());
    std::vector<std::pair<std::string, std::optional<Encoding>>> out;
    if (result.files) {
      for (const auto& f : *result.files) out.emplace_back(f.relative, f.encoding);
    }
    return out;
  };
  using Listed = std::vector<std::pair<std::string, std::optional<Encoding>>>;
  const auto utf8 = std::optional<Encoding>(Encoding::Utf8);
  EXPECT_EQ(listed(regex("needle", ResultMode::FilesWithMatch)), (Listed{{"B.txt", utf8}, {"b.txt", utf8}}));
  // The binary file is missing here: it could not be searched, so it does not count as a file
  // without a match.
  EXPECT_EQ(listed(regex("needle", ResultMode::FilesWithoutMatch)), (Listed{{"a.txt", utf8}, {"a/z.txt", utf8}}));
  for (ResultMode mode : {ResultMode::Matches, ResultMode::FilesWithMatch, ResultMode::LinesWithoutMatch}) {
    EXPECT_EQ(listed(regex("", mode)), (Listed{{"B.txt", std::nullopt},
                                               {"a.txt", std::nullopt},
                                               {"a/z.txt", std::nullopt},
                                               {"b.txt", std::nullopt},
                                               {"bin.dat", std::nullopt}}));
  }
}

TEST_F(WorkspaceSearch, SingleByteFilesGiveTheSameResultsWhetherOrNotTheyHoldACandidate) {
  file("l/hit.txt", "caf\xe9 needle\n");
  file("l/miss.txt", "caf\xe9 hay\n");
  file("l/utf8.txt", "needle\n");
  // Each file holds at most one match per query, so the names collected from matches have no
  // duplicates and can be compared directly with the listed files.
  struct Case {
    Query query;
    std::vector<std::string> files;  // listed, or the files of the matches
    std::optional<Encoding> encoding;
  };
  // Builds literal queries, since regex() would always give a case-sensitive expression.
  auto literal = [](std::string text, bool case_sensitive, ResultMode mode) {
    Query q{std::move(text), false, case_sensitive, {}};
    q.scope.result_mode = mode;
    return q;
  };
  const std::vector<Case> cases = {
      {literal("needle", true, ResultMode::Matches), {"hit.txt", "utf8.txt"}, std::nullopt},
      {literal("NEEDLE", false, ResultMode::Matches), {"hit.txt", "utf8.txt"}, std::nullopt},
      {literal("needle", true, ResultMode::FilesWithMatch), {"hit.txt", "utf8.txt"}, std::nullopt},
      {literal("needle", true, ResultMode::FilesWithoutMatch), {"miss.txt"}, Encoding::Windows1252},
      {literal("NEEDLE", false, ResultMode::FilesWithoutMatch), {"miss.txt"}, Encoding::Windows1252},
      // A text that is not ASCII is looked for in the decoded text.
      {literal("caf\u00e9 hay", true, ResultMode::Matches), {"miss.txt"}, Encoding::Windows1252},
      {literal("caf\u00e9 hay", true, ResultMode::FilesWithMatch), {"miss.txt"}, Encoding::Windows1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.query + " " + std::to_string(static_cast<int>(c.query.scope.result_mode)));
    WorkspaceSearchResult result = found(dir / "l", c.query);
    std::vector<std::string> names;
    if (result.files) {
      for (const auto& f : *result.files) {
        names.push_back(f.relative);
        // The encoding is checked where a case names one. A file without a match must still report
        // Windows-1252, even though its text was not needed to find that the needle is absent.
        if (c.encoding) {
          EXPECT_EQ(f.encoding, c.encoding);
        }
      }
    }
    for (const auto& m : result.matches) {
      names.push_back(m.relative);
      // hit.txt and miss.txt hold the single byte 0xE9 for their accented letter, which is not
      // valid UTF-8; utf8.txt is plain ASCII.
      EXPECT_EQ(m.encoding, m.relative == "utf8.txt" ? Encoding::Utf8 : Encoding::Windows1252);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.files);
    EXPECT_EQ(result.skipped.count, 0u);
  }
}

TEST_F(WorkspaceSearch, LargeFilesReadInStretchesFindEveryMatchAsAWholeRead) {
  // Matches around the end of the first 256 KiB, in valid UTF-8 and in a
  // file whose last byte makes it Windows-1252, and a file without any.
  const std::size_t block = 256 * 1024;
  std::vector<std::pair<std::string, std::uint64_t>> expected;
  // The "é" starts this many bytes before the boundary and the needle two bytes later. At 0 both
  // lie in the second block, at 1 the "é" is cut in half, at 3 one letter of the needle is in the
  // first block, at 7 five are, and at 20 all of it is.
  for (std::size_t back : {0u, 1u, 3u, 5u, 6u, 7u, 20u}) {
    for (bool legacy : {false, true}) {
      const std::string name = "s/" + std::to_string(back) + (legacy ? "-legacy" : "") + ".txt";
      std::string text(block - back, 'a');
      text += "\u00e9needle";
      text += std::string(300000, 'b');
      // The deciding byte comes about 300,000 bytes after the needle. The column found first under
      // UTF-8 is then wrong by one, so the match has to be placed again in Windows-1252.
      text += legacy ? "\xff\n" : "\n";
      file(name, text);
      expected.emplace_back(name.substr(2), block - back + (legacy ? 2 : 1));  // é is two characters in 1252
    }
  }
  // Two long lines without the needle: this must be the one file in the listing of files without a
  // match, still read as UTF-8.
  file("s/none.txt", std::string(700000, 'c') + "\n" + std::string(700000, 'd'));
  std::sort(expected.begin(), expected.end());
  for (ResultMode mode : {ResultMode::Matches, ResultMode::FilesWithoutMatch}) {
    Query q{"needle", false, true, {}};
    q.scope.result_mode = mode;
    WorkspaceSearchResult result = found(dir / "s", q);
    if (mode == ResultMode::FilesWithoutMatch) {
      ASSERT_TRUE(result.files);
      ASSERT_EQ(result.files->size(), 1u);
      EXPECT_EQ((*result.files)[0].relative, "none.txt");
      EXPECT_EQ((*result.files)[0].encoding, Encoding::Utf8);
      // File mode fills no matches, so the comparison of columns below does not apply to it.
      continue;
    }
    std::vector<std::pair<std::string, std::uint64_t>> got;
    for (const auto& m : result.matches) {
      got.emplace_back(m.relative, m.column);
      EXPECT_EQ(m.line, 1u);
      EXPECT_EQ(m.encoding, m.relative.find("legacy") != std::string::npos ? Encoding::Windows1252 : Encoding::Utf8);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
  }
}

// Files past 256 KiB are matched a block of whole lines at a time; each must
// give what the same lines give when known whole.
TEST_F(WorkspaceSearch, LargeFilesMatchedBlockByBlockGiveEveryLineItsNumber) {
  struct Lines {
    std::string bytes;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> needles;  // line, column
    std::uint64_t count = 0;
  };
  // Lines of pseudo-random lengths, some longer than a block, "needle" in some.
  auto make = [](const std::string& brk, unsigned seed, bool final_break) {
    Lines out;
    std::uint32_t state = seed;
    // A fixed recurrence on 32-bit unsigned numbers, which wrap by definition, so a seed gives the
    // same text in every run. Adding or moving a call to next() changes all the lines after it.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    // The needles put in must stay below the cap of 500 results, because the comparison below
    // expects all of them back.
    while (out.bytes.size() < 1200 * 1024) {
      std::string line;
      const std::uint32_t r = next();
      // About one line in 97 is at least 300 KiB long and so does not fit a 256 KiB block; the
      // others stay under 3000 bytes.
      std::size_t length = r % 97 == 0 ? 300 * 1024 + r % 5000 : r % 3000;
      // A line repeats one letter from "a" to "g". It can't form the needle by itself, so the
      // inserted word is the single match in its line and its column is the insertion point.
      line.assign(length, static_cast<char>('a' + r % 7));
      if (next() % 5 == 0) {
        // The remainder by the line's length needs a line that is not empty; for an empty one the
        // needle goes to column 0.
        const std::size_t at = line.empty() ? 0 : next() % line.size();
        line.insert(at, "needle");
        out.needles.emplace_back(out.count + 1, at);
      }
      out.bytes += line;
      ++out.count;
      out.bytes += brk;
    }
    // Cuts the whole break, two bytes for CR LF, so that no stray CR stays at the end.
    if (!final_break) out.bytes.resize(out.bytes.size() - brk.size());
    return out;
  };
  struct Case {
    const char* name;
    Lines lines;
  };
  std::vector<Case> cases = {
      {"LF", make("\n", 1, true)},
      {"CR LF", make("\r\n", 2, true)},
      {"CR only", make("\r", 3, true)},
      {"no final break", make("\n", 4, false)},
      {"CR LF without a final break", make("\r\n", 5, false)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("b/") + std::to_string(&c - cases.data()) + ".txt";
    file(name, c.lines.bytes);
    for (bool as_regex : {false, true}) {
      // The expression must find the same places as the literal. Its second branch can't match, as
      // the lines hold no "x", but it leaves no text that every match must contain.
      Query q = as_regex ? regex("ne+dle|x{500}") : Query{"needle", false, true, {}};
      WorkspaceSearchResult result = found(dir / "b", only(name.substr(2), q));
      std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
      for (const auto& m : result.matches) got.emplace_back(m.line, m.column);
      EXPECT_EQ(got, c.lines.needles);
    }
    Query without = regex("needle", ResultMode::LinesWithoutMatch);
    WorkspaceSearchResult lines = found(dir / "b", only(name.substr(2), without));
    // Guards the comparison below, which takes its length from this result and would hold for an
    // empty one.
    ASSERT_FALSE(lines.matches.empty());
    // At most 500 records: the first lines without "needle", in order.
    std::vector<std::uint64_t> expected;
    std::size_t n = 0;
    // Walks the line numbers and the ordered needle list side by side. A line that has a needle
    // moves n on and is left out; the others are expected until as many are gathered as the search
    // returned.
    for (std::uint64_t line = 1; line <= c.lines.count && expected.size() < lines.matches.size(); ++line) {
      if (n < c.lines.needles.size() && c.lines.needles[n].first == line) {
        ++n;
        continue;
      }
      expected.push_back(line);
    }
    std::vector<std::uint64_t> numbers;
    for (const auto& m : lines.matches) numbers.push_back(m.line);
    EXPECT_EQ(numbers, expected);
  }
  // What only shows late: a NUL byte makes the file binary, an invalid
  // sequence makes it Windows-1252, after matches were seen in earlier blocks.
  std::string late_nul = cases[0].lines.bytes + std::string("\0", 1);
  std::string late_latin = cases[0].lines.bytes + "caf\xe9\n";
  file("late/nul.txt", late_nul);
  file("late/latin.txt", late_latin);
  WorkspaceSearchResult result = found(dir / "late", Query{"needle", false, true, {}});
  EXPECT_EQ(skipped_list(result),
            (std::vector<std::pair<std::string, std::string>>{{"nul.txt", "binary or unknown encoding"}}));
  ASSERT_FALSE(result.matches.empty());
  for (const auto& m : result.matches) {
    EXPECT_EQ(m.relative, "latin.txt");
    EXPECT_EQ(m.encoding, Encoding::Windows1252);
  }
  // The line number found in the early blocks must stay right after the file is read again as
  // Windows-1252.
  EXPECT_EQ(result.matches.front().line, cases[0].lines.needles.front().first);
  Query files{"needle", false, true, {}};
  files.scope.result_mode = ResultMode::FilesWithMatch;
  WorkspaceSearchResult listed = found(dir / "late", files);
  ASSERT_TRUE(listed.files);
  // In file mode a match early in nul.txt must not settle the answer: the NUL at its end still
  // removes it from the list.
  ASSERT_EQ(listed.files->size(), 1u);
  EXPECT_EQ((*listed.files)[0].relative, "latin.txt");
}

// Stretches of a file that cannot hold a match are neither checked for UTF-8
// nor counted nor decoded; what the search reports must not change by that.
TEST_F(WorkspaceSearch, StretchesWithoutACandidateStillGiveExactResults) {
  const std::string filler_line = "plain words on a line\n";
  auto filler = [&](std::size_t bytes, const std::string& brk = "\n") {
    std::string out;
    // Swaps the final LF of the line for the wanted break, making 22 bytes per line with LF and 23
    // with CR LF.
    const std::string line = filler_line.substr(0, filler_line.size() - 1) + brk;
    while (out.size() < bytes) out += line;
    return out;
  };
  const std::string sjis_kana = "\x82\xa0\x82\xa2\x82\xa4";  // three hiragana in Shift_JIS
  std::string kana;
  // Gives the detector 40 lines of valid double-byte text, so that a last 0x82, which begins a
  // pair, is an incomplete character and not an ordinary byte.
  for (int i = 0; i < 40; ++i) kana += "text " + sjis_kana + "\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Position> matches;
    std::uint64_t skipped;
    std::optional<Encoding> encoding;  // of the matches, or of the file listed without a match
  };
  const Case cases[] = {
      {"a needle only in the last block of a large UTF-8 file",
       filler(700000) + "the needle\n",
       {{31820, 4, "the needle"}},
       0,
       Encoding::Utf8},
      {"the same with CR LF", filler(700000, "\r\n") + "the needle\r\n", {{30436, 4, "the needle"}}, 0, Encoding::Utf8},
      {"a Latin-1 byte early, the needle late",
       "caf\xe9\n" + filler(700000) + "the needle\n",
       {{31821, 4, "the needle"}},
       0,
       Encoding::Windows1252},
      {"a large Latin-1 file without a needle", "caf\xe9\n" + filler(700000), {}, 0, Encoding::Windows1252},
      {"a small Latin-1 file without a needle", "caf\xe9\n" + filler(2000), {}, 0, Encoding::Windows1252},
      {"a small file ending in a character cut in two", kana + "\x82", {}, 1, std::nullopt},
      {"a large file ending in a character cut in two", filler(700000) + kana + "\x82", {}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("c") + std::to_string(&c - cases) + ".txt";
    file("lazy/" + name, c.bytes);
    WorkspaceSearchResult result = found(dir / "lazy", only(name, Query{"needle", false, true, {}}));
    EXPECT_EQ(positions(result), c.matches);
    EXPECT_EQ(result.skipped.count, c.skipped);
    // An early 0xE9 byte must set the encoding of a match that is found 700,000 bytes later.
    for (const auto& m : result.matches) {
      EXPECT_EQ(m.encoding, c.encoding);
    }
    // Listing the file without a match needs its encoding: the same file,
    // read as a whole.
    Query without{"needle", false, true, {}};
    without.scope.result_mode = ResultMode::FilesWithoutMatch;
    WorkspaceSearchResult listed = found(dir / "lazy", only(name, without));
    EXPECT_EQ(listed.skipped.count, c.skipped);
    ASSERT_TRUE(listed.files);
    // Only a file that was read and held no needle belongs in the list. One with a match or one
    // that was skipped must leave it empty.
    if (c.matches.empty() && c.skipped == 0) {
      ASSERT_EQ(listed.files->size(), 1u);
      EXPECT_EQ((*listed.files)[0].encoding, c.encoding);
    } else {
      EXPECT_TRUE(listed.files->empty());
    }
  }
}

// An expression without a required text is looked for only in lines that
// hold one of its rarer bytes (here a digit), and run over the rest of a text
// where such lines come often; files of every kind must give what a run over
// every line gives.
TEST_F(WorkspaceSearch, AnExpressionWithoutARequiredTextFindsEveryMatchInFilesOfEveryKind) {
  // Takes ASCII only: every character becomes one unit by adding a zero byte.
  auto utf16 = [](std::string_view ascii, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
  };
  // Lines full of digits and no match, then a match, in a file read whole and
  // in one matched a block at a time.
  auto dense = [](std::size_t bytes, std::uint64_t& lines) {
    std::string out;
    for (lines = 0; out.size() < bytes; ++lines) out += "value " + std::to_string(lines * 7919) + " of Q\n";
    return out;
  };
  std::uint64_t small_lines = 0, large_lines = 0;
  const std::string small = dense(20000, small_lines);
  const std::string large = dense(600000, large_lines);
  file("k/plain.txt", "no digits here\nid AB123 and CD456\nlast\n");
  file("k/crlf.txt", "x\r\nAB123\r\n");
  file("k/latin1.txt", "caf\xe9 AB123\n");
  // Letters and digits stand on different lines here, so a match would mean that the search ran
  // over the line break.
  file("k/latin1-none.txt", "caf\xe9 AB\n12\n");
  file("k/le.txt", utf16("x AB123\n", true));
  file("k/be.txt", utf16("x\r\nAB123", false));
  file("k/le-none.txt", utf16("AB 123\n", true));
  // The same filler stands before and after QQ000, so the second match has the number 2 * lines +
  // 2. The last line has no break, which also tests a match that ends with the file.
  file("k/small.txt", small + "QQ000\n" + small + "end RR111");
  file("k/large.txt", large + "QQ000\n" + large + "end RR111");

  struct Hit {
    std::string relative;
    std::uint64_t line;
    std::uint64_t column;
    Encoding encoding;
    bool operator==(const Hit&) const = default;
  };
  // Ordered by name, line and column, the same order the results are sorted into below. In
  // latin1.txt the accented letter is one character, so the match is at column 5.
  std::vector<Hit> expected = {
      {"be.txt", 2, 0, Encoding::Utf16Be},
      {"crlf.txt", 2, 0, Encoding::Utf8},
      {"large.txt", large_lines + 1, 0, Encoding::Utf8},
      {"large.txt", 2 * large_lines + 2, 4, Encoding::Utf8},
      {"latin1.txt", 1, 5, Encoding::Windows1252},
      {"le.txt", 1, 2, Encoding::Utf16Le},
      {"plain.txt", 2, 3, Encoding::Utf8},
      {"plain.txt", 2, 13, Encoding::Utf8},
      {"small.txt", small_lines + 1, 0, Encoding::Utf8},
      {"small.txt", 2 * small_lines + 2, 4, Encoding::Utf8},
  };
  // No fixed text is common to its matches, so the search can't look for a required word first.
  const Query query = regex("[A-Z]{2}[0-9]{3}");
  WorkspaceSearchResult result = found(dir / "k", query);
  std::vector<Hit> got;
  for (const auto& m : result.matches) got.push_back({m.relative, m.line, m.column, m.encoding});
  std::sort(got.begin(), got.end(), [](const Hit& a, const Hit& b) {
    return std::tie(a.relative, a.line, a.column) < std::tie(b.relative, b.line, b.column);
  });
  EXPECT_EQ(got.size(), expected.size());
  // Stops at the shorter list, so a missing or extra hit fails the size check above and does not
  // read past the end.
  for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
    EXPECT_EQ(got[i], expected[i]) << i << ": " << got[i].relative << " " << got[i].line << " " << got[i].column;
  }
  EXPECT_EQ(result.skipped.count, 0u);

  // The files listed with and without a match, with the encoding each was read in.
  auto listed = [&](ResultMode mode) {
    Query q = query;
    q.scope.result_mode = mode;
    std::vector<std::pair<std::string, std::optional<Encoding>>> out;
    const WorkspaceSearchResult listed = found(dir / "k", q);
    // files is set in both file modes used here, so it is read without a check.
    for (const auto& f : *listed.files) out.emplace_back(f.relative, f.encoding);
    return out;
  };
  EXPECT_EQ(listed(ResultMode::FilesWithMatch),
            (std::vector<std::pair<std::string, std::optional<Encoding>>>{{"be.txt", Encoding::Utf16Be},
                                                                          {"crlf.txt", Encoding::Utf8},
                                                                          {"large.txt", Encoding::Utf8},
                                                                          {"latin1.txt", Encoding::Windows1252},
                                                                          {"le.txt", Encoding::Utf16Le},
                                                                          {"plain.txt", Encoding::Utf8},
                                                                          {"small.txt", Encoding::Utf8}}));
  EXPECT_EQ(listed(ResultMode::FilesWithoutMatch),
            (std::vector<std::pair<std::string, std::optional<Encoding>>>{{"latin1-none.txt", Encoding::Windows1252},
                                                                          {"le-none.txt", Encoding::Utf16Le}}));

  // Lines without a match: those without a digit too.
  Query without = only("plain.txt", query);
  without.scope.result_mode = ResultMode::LinesWithoutMatch;
  EXPECT_EQ(positions(found(dir / "k", without)), (std::vector<Position>{{1, 0, "no digits here"}, {3, 0, "last"}}));
}

TEST_F(WorkspaceSearch, ResultsStopAt500AndNoFurtherFileIsRead) {
  std::string lines;
  for (int i = 0; i < 600; ++i) lines += "needle " + std::to_string(i) + "\n";
  const std::string many = file("cap/many.txt", lines);
  // A NUL makes this file a skipped one as soon as it is read, so a skip count of 0 proves that it
  // was left alone. It sorts before many.txt by name, so the test also relies on targets being
  // searched in the order given.
  const std::string later = file("cap/later.bin", std::string("\0", 1));
  Query q = regex("needle");
  q.scope.targets = std::vector<SearchTarget>{{SearchTarget::Kind::File, many}, {SearchTarget::Kind::File, later}};
  WorkspaceSearchResult result = found(dir / "cap", q);
  EXPECT_EQ(result.matches.size(), 500u);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(result.matches.back().line, 500u);
  EXPECT_EQ(result.skipped.count, 0u) << "the file after the cap was read";

  // Files: the 501st kept file ends the search.
  for (int i = 0; i < 501; ++i) file("files/f" + std::to_string(1000 + i), "");
  WorkspaceSearchResult files = found(dir / "files", regex(""));
  EXPECT_EQ(files.files->size(), 500u);
  EXPECT_TRUE(files.truncated);

  // Skipped files: all counted, 50 listed.
  for (int i = 0; i < 60; ++i) file("bins/b" + std::to_string(i), std::string("\0", 1));
  WorkspaceSearchResult bins = found(dir / "bins", regex("x"));
  EXPECT_EQ(bins.skipped.count, 60u);
  EXPECT_EQ(bins.skipped.listed.size(), 50u);
  EXPECT_FALSE(bins.truncated);
}

// At the cap every record held goes to the progress sink before the search
// stops its helpers and answers, so the page shows the whole 500 at once.
TEST_F(WorkspaceSearch, ACappedSearchHandsOnAllItsRecordsInOrderAtTheCap) {
  std::string lines;
  for (int i = 0; i < 600; ++i) lines += "needle " + std::to_string(i) + "\n";
  // This one file already has more lines than the cap, and folder "a" comes before "b". The 300
  // files in "b" give the helpers work that must not reach the result.
  file("handed/a/many.txt", lines);
  for (int i = 0; i < 300; ++i) file("handed/b/d" + std::to_string(i % 10) + "/f" + std::to_string(i), "needle\n");
  for (const unsigned helpers : {0u, 5u}) {
    SCOPED_TRACE(helpers);
    std::vector<SearchMatch> handed;
    SearchRequest request;
    request.root = dir / "handed";
    request.query = "needle";
    request.case_sensitive = true;
    request.progress = [&](const SearchProgress& progress) {
      // Copied, because the records are needed after the callback has returned.
      handed.insert(handed.end(), progress.matches.begin(), progress.matches.end());
    };
    SearchThreads threads;
    threads.helpers = helpers;
    // Without helpers spawn stays unset, so the case runs on the calling thread. The threads are
    // detached: the test keeps nothing to join.
    if (helpers > 0) threads.spawn = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
    auto result = search_workspace(request, threads);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->truncated);
    ASSERT_EQ(result->matches.size(), 500u);
    // Stricter than being a prefix of the result: at the cap nothing may be held back from the
    // sink.
    EXPECT_EQ(handed, result->matches);
  }
}

// Reaching the cap stops every helper: after it, only the files already being
// opened are read.
TEST_F(WorkspaceSearch, ACappedSearchStopsItsHelpersAtTheCap) {
  std::string lines;
  for (int i = 0; i < 600; ++i) lines += "needle " + std::to_string(i) + "\n";
  const std::string first = file("capstop/first.txt", lines);
  // Together with the first file this makes 3001, the bound used at the end.
  for (int i = 0; i < 3000; ++i) file("capstop/rest/d" + std::to_string(i % 30) + "/f" + std::to_string(i), "needle\n");
  Query q = regex("needle");
  q.scope.targets =
      std::vector<SearchTarget>{{SearchTarget::Kind::File, first}, {SearchTarget::Kind::Folder, dir / "capstop/rest"}};
  // Atomic, because the hook can run on several helper threads at the same time.
  std::atomic<std::size_t> opened{0};
  std::atomic<std::size_t> at_cap{0};
  std::atomic<bool> capped{false};
  seams::on_search_point([&](seams::SearchPoint point, std::size_t) {
    if (point == seams::SearchPoint::FileRead) opened.fetch_add(1);
    if (point == seams::SearchPoint::Capped) {
      // Records how many files had been opened when the cap was reached; the difference to the
      // final count is what was opened afterwards.
      at_cap.store(opened.load());
      capped.store(true);
    }
  });
  SearchThreads threads;
  threads.helpers = 7;
  threads.spawn = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
  auto result = run(dir / "capstop", q, threads);
  // Cleared before the first assertion that can leave the test, since the hook refers to local
  // variables and would outlive them.
  seams::on_search_point(nullptr);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->truncated);
  ASSERT_EQ(result->matches.size(), 500u);
  // All 500 matches must come from the file that is first in order, even if helpers finished files
  // of the folder earlier.
  EXPECT_EQ(result->matches.back().relative, fs_relative(first, dir / "capstop"));
  ASSERT_TRUE(capped.load());
  // Each helper may have been just past its last check when the cap came.
  EXPECT_LE(opened.load() - at_cap.load(), threads.helpers);
  EXPECT_LT(opened.load(), 3001u);
}

// A bad expression, a bad include pattern and an identifier with a space each fail the whole
// request with a message. A missing root behaves differently: the search succeeds and reports one
// skipped entry with an empty relative path.
TEST_F(WorkspaceSearch, FailuresOfTheRequestItself) {
  file("f/a.txt", "a");
  Query bad = regex("(");
  auto parse = run(dir / "f", bad);
  ASSERT_FALSE(parse.has_value());
  // Only the start is compared, as the rest of the message describes the expression.
  EXPECT_TRUE(parse.error().starts_with("regex parse error:")) << parse.error();
  Query glob = regex("a");
  glob.scope.include = "[abc";
  EXPECT_EQ(run(dir / "f", glob).error(), "error parsing glob '[abc': unclosed character class; missing ']'");
  Query id = regex("a");
  id.scope.request_id = "not valid";
  EXPECT_EQ(run(dir / "f", id).error(), "Invalid search request.");
  // A root that does not exist is a skipped entry, not a failure.
  WorkspaceSearchResult missing = found(dir / "nothing-here", regex("a"));
  EXPECT_EQ(skipped_list(missing),
            (std::vector<std::pair<std::string, std::string>>{{"", "folder can\u2019t be read"}}));
}

TEST_F(WorkspaceSearch, ACancelAtAnyCheckPointFailsTheWholeSearch) {
  for (int i = 0; i < 20; ++i) file("c/f" + std::to_string(i) + ".txt", "needle\n");
  Query q = regex("needle");

  // Before registration: the early cancel is used up by exactly one request.
  q.scope.request_id = "cancel-early";
  // No search has this identifier yet, so the cancel is remembered. The next run uses it up and
  // fails, and the run after it finds all 20 files.
  cancel_search("cancel-early");
  EXPECT_EQ(run(dir / "c", q).error(), "Search canceled.");
  EXPECT_EQ(found(dir / "c", q).matches.size(), 20u);

  // During the walk, and after the last file but before the end check.
  struct Point {
    seams::SearchPoint point;
    std::size_t step;
  };
  // The tree has 20 files, so steps 1 and 7 fall inside the walk. EndCheck comes when matches are
  // already complete, and the cancel must still discard them.
  for (Point at : {Point{seams::SearchPoint::WalkStep, 1}, Point{seams::SearchPoint::WalkStep, 7},
                   Point{seams::SearchPoint::EndCheck, 0}}) {
    for (unsigned helpers : {0u, 3u}) {
      // A fresh identifier for each combination of point and helper count keeps a cancel from one
      // round out of the next.
      const std::string id = "cancel-" + std::to_string(at.step) + "-" + std::to_string(helpers);
      q.scope.request_id = id;
      bool reached = false;
      seams::on_search_point([&](seams::SearchPoint point, std::size_t step) {
        // The step is compared for the walk only; at the end check its value is ignored.
        if (point == at.point && (point == seams::SearchPoint::EndCheck || step == at.step)) {
          reached = true;
          cancel_search(id);
        }
      });
      SearchThreads threads;
      threads.helpers = helpers;
      threads.spawn = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
      EXPECT_EQ(run(dir / "c", q, threads).error(), "Search canceled.");
      // Shows that the chosen point was really passed, so the cancel came from the hook at that
      // moment.
      EXPECT_TRUE(reached);
      // The hook refers to id, at and reached, which end with this round of the loop.
      seams::on_search_point(nullptr);
      // The request has ended: its identifier registers again.
      EXPECT_TRUE(register_search(id).has_value());
    }
  }
  // Without an identifier nothing reaches the search.
  q.scope.request_id.reset();
  EXPECT_EQ(found(dir / "c", q).matches.size(), 20u);
}

// Compares the parts that make up an answer, including the order of matches, files and listed
// reasons. A difference in order alone makes two results unequal.
bool same(const WorkspaceSearchResult& a, const WorkspaceSearchResult& b) {
  return a.matches == b.matches && a.files == b.files && a.skipped.count == b.skipped.count &&
         a.skipped.listed == b.skipped.listed && a.truncated == b.truncated;
}

// Reading on several threads gives exactly the one-file-at-a-time result.
TEST_F(WorkspaceSearch, SeveralThreadsGiveTheSameResultAsOne) {
  for (int i = 0; i < 300; ++i) {
    std::string text;
    // Gives i % 7 lines, starting with "hay" and alternating: i = 5 has three hay lines and two
    // needle lines.
    for (int line = 0; line < i % 7; ++line) text += (line % 2 ? "needle " : "hay ") + std::to_string(i) + "\n";
    // Every 11th file becomes binary, and every 13th is then emptied. The order matters where both
    // apply: file 143 ends up empty and not binary.
    if (i % 11 == 0) text = std::string("\0", 1);
    if (i % 13 == 0) text.clear();
    file("p/d" + std::to_string(i % 9) + "/f" + std::to_string(i) + ".txt", text);
  }
  SearchThreads threads;
  threads.helpers = 5;
  threads.spawn = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
  const Query queries[] = {regex("needle"),
                           regex("needle", ResultMode::LinesWithoutMatch),
                           regex("needle", ResultMode::FilesWithMatch),
                           regex("needle", ResultMode::FilesWithoutMatch),
                           regex("needle|hay"),
                           regex("e\\n", ResultMode::Matches, true),
                           regex("")};
  for (const Query& q : queries) {
    SCOPED_TRACE(q.query);
    auto one = run(dir / "p", q);
    auto several = run(dir / "p", q, threads);
    ASSERT_TRUE(one && several);
    EXPECT_TRUE(same(*one, *several));
    // The empty query opens no file, so it has no binary files to report; the other queries must
    // have met some.
    if (!q.query.empty()) {
      EXPECT_GT(one->skipped.count, 0u);
    }
  }
  // Both words together match more than 500 lines, so the threaded run has to stop at the cap as
  // well.
  auto capped = run(dir / "p", regex("needle|hay"), threads);
  EXPECT_TRUE(capped->truncated);
}

// While the search runs, committed records go to the progress sink on the
// searching thread, in result order: the first alone, as soon as it exists.
TEST_F(WorkspaceSearch, CommittedRecordsAreHandedOnInResultOrderWhileTheSearchRuns) {
  for (int i = 0; i < 200; ++i) {
    std::string text = "hay\n";
    // File i has i % 4 needle lines, 300 in all, which stays under the cap of 500.
    for (int line = 0; line < i % 4; ++line) text += "needle " + std::to_string(i) + "\n";
    file("prog/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt", text);
  }
  for (const Query& q : {regex("needle"), regex("needle", ResultMode::FilesWithMatch), regex("")}) {
    SCOPED_TRACE(q.query + " " + std::to_string(static_cast<int>(q.scope.result_mode)));
    std::vector<SearchMatch> matches;
    std::vector<SearchFile> files;
    std::size_t calls = 0;
    bool files_given = false;
    SearchRequest request;
    request.root = dir / "prog";
    request.query = q.query;
    request.regex = true;
    request.case_sensitive = true;
    request.scope = q.scope;
    const auto caller = std::this_thread::get_id();
    request.progress = [&](const SearchProgress& progress) {
      // The sink runs on the thread that called search_workspace, which is why the plain counters
      // and vectors here need no lock.
      EXPECT_EQ(std::this_thread::get_id(), caller);
      // Matches or files may carry the records, depending on the mode, so both are added; a call
      // with nothing in it is not allowed.
      const std::size_t size = progress.matches.size() + (progress.files ? progress.files->size() : 0);
      EXPECT_GE(size, 1u);
      // The first record goes alone, so that the page shows it at once.
      if (calls == 0) {
        EXPECT_EQ(size, 1u);
      }
      ++calls;
      matches.insert(matches.end(), progress.matches.begin(), progress.matches.end());
      if (progress.files) {
        files_given = true;
        files.insert(files.end(), progress.files->begin(), progress.files->end());
      }
    };
    SearchThreads threads;
    threads.helpers = 5;
    threads.spawn = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
    auto result = search_workspace(request, threads);
    ASSERT_TRUE(result.has_value());
    EXPECT_GE(calls, 1u);
    // What was handed on is the start of the result, in the same order
    // (files in walk order; the answer sorts them).
    EXPECT_LE(matches.size(), result->matches.size());
    // Only a prefix is required, since records may still be held back when the search ends. The
    // length was checked in the line above, so the comparison stays within the result.
    EXPECT_TRUE(std::equal(matches.begin(), matches.end(), result->matches.begin()));
    EXPECT_EQ(files_given, result->files.has_value());
    if (result->files) {
      EXPECT_LE(files.size(), result->files->size());
      for (const SearchFile& f : files) {
        // Membership is all that can be asked of files: they arrive in walk order while the result
        // is sorted.
        EXPECT_NE(std::find(result->files->begin(), result->files->end(), f), result->files->end()) << f.relative;
      }
    }
  }
}

TEST_F(WorkspaceSearch, UnreadableEntriesAsAnUnprivilegedUser) {
  // The test runs twice. The parent builds the tree and starts this same test again as another
  // user; there the role holds the path of the tree and this branch does the checks.
  if (auto role = testing::subject_role(); !role.empty()) {
    auto result = run(role, regex("needle"));
    // Each check has its own exit code, which is how the second process tells the parent what went
    // wrong.
    if (!result) std::_Exit(2);
    if (result->matches.size() != 1 || result->matches[0].relative != "open.txt") std::_Exit(3);
    if (skipped_list(*result) != std::vector<std::pair<std::string, std::string>>{
                                     {"locked", "folder can\u2019t be read"}, {"secret.txt", "no access"}}) {
      std::_Exit(4);
    }
    // An empty query lists the unreadable file: it is never opened.
    auto names = run(role, regex(""));
    // Two names, open.txt and secret.txt, and one skip for the locked folder, whose contents can't
    // be listed.
    if (!names || names->files->size() != 2 || names->skipped.count != 1) std::_Exit(5);
    return;
  }
  const std::string tree = dir / "tree";
  file("tree/open.txt", "needle");
  file("tree/secret.txt", "needle");
  file("tree/locked/inside.txt", "needle");
  // The other user must be able to pass through the temporary folder to reach the tree.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // Mode 0 does not hold back a privileged user, hence the second run without privileges.
  ASSERT_EQ(::chmod((tree + "/secret.txt").c_str(), 0), 0);
  ASSERT_EQ(::chmod((tree + "/locked").c_str(), 0), 0);
  EXPECT_EQ(testing::run_current_test_as_nobody(tree), 0);
}

// Subfolders are listed ahead of the walk a few at a time, with the cancel
// checked between them, so a huge folder does not delay a cancel.
TEST(WorkspaceSearchCancel, ACancelInAFolderOfManySubfoldersReturnsAtOnce) {
  // tmpfs where there is one: 200,000 folders are made and removed in seconds.
  char pattern[] = "/dev/shm/bq-many-XXXXXX";
  // mkdtemp writes the chosen name into its argument, so each attempt has its own writable array.
  char fallback[] = "/tmp/bq-many-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) made = ::mkdtemp(fallback);
  ASSERT_NE(made, nullptr);
  const std::string root = made;
  for (int i = 0; i < 200000; ++i) {
    const std::string folder = root + "/d" + std::to_string(i);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  }
  Query q = regex("needle");
  q.scope.request_id = "many-subfolders";
  SearchThreads threads;
  threads.helpers = 5;
  threads.spawn = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
  std::chrono::steady_clock::time_point canceled_at;
  std::thread canceller([&] {
    // Lets the walk get under way first. The folder must be large enough to keep the search busy
    // for longer than this, or it would finish and the test would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    canceled_at = std::chrono::steady_clock::now();
    cancel_search("many-subfolders");
  });
  auto result = run(root, q, threads);
  // Taken before join(), so waiting for the other thread is not measured. canceled_at is read only
  // after the join, which makes its value visible here.
  const auto returned_at = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_FALSE(result.has_value());
  if (!result) {
    EXPECT_EQ(result.error(), "Search canceled.");
  }
  // Bounds the time from the cancel to the return at 200 ms, whatever part of the 200,000
  // subfolders is still to be listed.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returned_at - canceled_at).count(), 200);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace bq::workspace
