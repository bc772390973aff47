/*
 * Exercises regular expression search and replace across line breaks, which run over a UTF-8 copy
 * of the file in which CR LF, a lone CR and LF are each one line feed. Tests write bytes to a
 * temporary path, search or replace through small helpers, and compare offsets or output in terms
 * of the original file rather than the copy. The copy stays open between searches and is reused
 * while the path and stamp stay the same, so the fixture empties that slot around each test. Other
 * tests build the copy directly to choose its page sizes, or run the matcher on a mapped file
 * without any copy.
 */
#include "large/large_text_multiline.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>

#include "documents/file_stamp.h"
#include "documents/file_test_support.h"
#include "large/large_text.h"
#include "large/large_text_regex.h"
#include "large/support/string_sink.h"

namespace bq::large {
namespace {

using documents::Encoding;
using testing::TempFolder;
using testing::write_file;

std::string encoded(std::string_view text, Encoding encoding) {
  documents::Bytes bytes = documents::encode_text(text, encoding).value();
  return std::string(bytes.begin(), bytes.end());
}

// Stamps the file at the moment of the call, so the search accepts whatever the test has just
// written. The last two values in the query make it case sensitive and multi-line.
std::expected<std::optional<LargeRegexMatch>, std::string> find_across(const std::string& path, std::string pattern,
                                                                       std::uint64_t cursor, bool backwards = false,
                                                                       bool inclusive = true,
                                                                       Encoding encoding = Encoding::Utf8) {
  FindRegex query{
      std::move(pattern), documents::stamp_path(path).value(), encoding, cursor, backwards, inclusive, true, true};
  return find_large_text_regex(path, query);
}

// The nameless temporary files this process holds open.
std::vector<std::string> open_snapshot_files() {
  std::vector<std::string> found;
  // Each entry is a link to what the descriptor refers to. A file created without a name shows on
  // Linux as a path like "/tmp/#123 (deleted)", which the two substring checks pick out. An entry
  // that can no longer be read is skipped through the error code instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.find("(deleted)") != std::string::npos && target.find("/#") != std::string::npos) {
      found.push_back(target);
    }
  }
  return found;
}

class MultilineTest : public ::testing::Test {
 protected:
  // Must be declared before path, whose initializer uses it.
  TempFolder dir;
  std::string path = dir / "large.txt";
  // A copy outlives the search that made it, so it is dropped before and after each test to keep
  // descriptor counts and results independent of test order.
  void SetUp() override { discard_multiline_snapshot({path}); }
  void TearDown() override { discard_multiline_snapshot({path}); }
};

TEST_F(MultilineTest, OneSnapshotServesRepeatedSearchesAndGoesAfterAStampChange) {
  write_file(path, "alpha\r\nbeta\n");
  const auto before = open_snapshot_files().size();
  // The pattern spells the break as CR LF although the copy holds a single line feed, and still
  // matches. The offset counts file bytes: the last "a" of "alpha" is byte 4.
  ASSERT_EQ(find_across(path, "a\\r\\nb", 0).value()->offset, 4u);
  auto first = open_snapshot_files();
  ASSERT_EQ(first.size(), before + 1);
  ASSERT_EQ(find_across(path, "beta", 0).value()->offset, 7u);
  // Compares the names and not just the count, so a copy that was closed and rebuilt under another
  // name would also fail here.
  EXPECT_EQ(open_snapshot_files(), first);

  write_file(path, "alpha\r\nbeta!\n");
  ::utimes(path.c_str(), nullptr);
  // Byte 11 is 5 for "alpha", 2 for CR LF and 4 for "beta". A stale copy would hold no "!" at all.
  ASSERT_EQ(find_across(path, "!", 0).value()->offset, 11u);
  // The old copy is gone: one nameless file is open, as before.
  EXPECT_EQ(open_snapshot_files().size(), before + 1);

  // Another spelling of the same path empties the slot.
  discard_multiline_snapshot({dir / "nothing.txt"});
  // Discarding a different path must leave the slot alone.
  EXPECT_EQ(open_snapshot_files().size(), before + 1);
  discard_multiline_snapshot({dir.path() + "//./large.txt"});
  EXPECT_EQ(open_snapshot_files().size(), before);
}

TEST_F(MultilineTest, CursorWrapAndByteOrderMarks) {
  struct Case {
    std::string bytes;
    Encoding encoding;
    std::string pattern;
    std::uint64_t cursor;
    bool backwards;
    bool inclusive;
    // Counted in bytes of the file, including the byte order mark and both bytes of a CR LF. In
    // the UTF-16 case the "X" is at 2 (mark) + 4 (surrogate pair) + 2 ("x") = 8. In
    // "xa\r\nya\rza\n" the search from 2 finds the "a" at 5.
    long long offset;  // -1: none
    // True when the match was found only after passing the end or start of the file, as for "a"
    // searched forwards from 1 when its one match is at 0.
    bool wrapped;
  } cases[] = {
      {"ab\ncd", Encoding::Utf8, "a", 0, false, true, 0, false},
      {"\xEF\xBB\xBF"
       "ab\ncd",
       Encoding::Utf8Bom, "a", 0, false, true, 3, false},
      {"ab\ncd", Encoding::Utf8, "a", 1, false, true, 0, true},
      {"ab\ncd", Encoding::Utf8, "z", 0, false, true, -1, false},
      {"ab\nab", Encoding::Utf8, "a", 999, true, true, 3, false},
      {"ab\nab", Encoding::Utf8, "b$", 0, true, true, 4, true},
      {encoded("\U0001F600xX\nX", Encoding::Utf16Le), Encoding::Utf16Le, "X", 0, false, true, 2 + 4 + 2, false},
      {"x\r\nab\rc", Encoding::Utf8, "^a", 0, false, true, 3, false},
      {"xa\r\nya\rza\n", Encoding::Utf8, "a$\\n.", 2, false, true, 5, false},
      {"a\r\nb a\rb", Encoding::Utf8, "a.b", 0, false, true, -1, false},
      {"x\r\n\r\ny", Encoding::Utf8, "\\n\\n", 0, false, true, 1, false},
      {"\xEF\xBB\xBF", Encoding::Utf8Bom, "^", 0, false, true, 3, false},
  };
  for (const Case& c : cases) {
    write_file(path, c.bytes);
    ::utimes(path.c_str(), nullptr);
    auto found = find_across(path, c.pattern, c.cursor, c.backwards, c.inclusive, c.encoding);
    ASSERT_TRUE(found.has_value()) << c.pattern << ": " << found.error();
    if (c.offset < 0) {
      EXPECT_FALSE(found->has_value()) << c.pattern;
      continue;
    }
    ASSERT_TRUE(found->has_value()) << c.pattern;
    EXPECT_EQ((*found)->offset, static_cast<std::uint64_t>(c.offset)) << c.pattern;
    EXPECT_EQ((*found)->wrapped, c.wrapped) << c.pattern;
  }
}

// At the real page and read sizes, and at small ones over the first lines,
// where every few characters start a page.
TEST_F(MultilineTest, TheCopyHoldsEveryBreakAsOneLineFeed) {
  std::string whole;
  for (int i = 0; i < 9000; ++i) {
    // Rotates through CR LF, lone CR and LF so that each kind of break falls at many different
    // places relative to the page borders.
    whole += "plain ascii run " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n");
    // Adds characters of two, three and four UTF-8 bytes, so text offsets and file offsets drift
    // apart differently in each encoding.
    if (i % 50 == 0) whole += "\u00e9\u4e2d\U0001F600\r";
  }
  const struct {
    std::string text;
    SnapshotBlocks blocks;
  } sizes[] = {{whole, {}}, {whole.substr(0, whole.find('\n', 3000) + 1), {20, 64}}};
  for (const auto& [text, blocks] : sizes) {
    std::string expected = text;
    // CR LF pairs must shrink first. Turning every CR into a line feed beforehand would make two
    // breaks out of each pair.
    for (std::size_t at = 0; (at = expected.find("\r\n", at)) != std::string::npos;) expected.erase(at, 1);
    std::replace(expected.begin(), expected.end(), '\r', '\n');
    for (Encoding encoding : {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be, Encoding::Utf32Le,
                              Encoding::Utf16LeNoBom, Encoding::ShiftJis}) {
      const std::string source = encoding == Encoding::ShiftJis ? text.substr(0, 20000) : text;
      std::string want = expected;
      if (encoding == Encoding::ShiftJis) {
        want = source;
        for (std::size_t at = 0; (at = want.find("\r\n", at)) != std::string::npos;) want.erase(at, 1);
        std::replace(want.begin(), want.end(), '\r', '\n');
      }
      auto bytes = documents::encode_text(source, encoding);
      if (!bytes) continue;  // Shift_JIS has no emoji
      write_file(path, std::string(bytes->begin(), bytes->end()));
      ::utimes(path.c_str(), nullptr);
      auto file = platform::open_for_reading(path).value();
      auto snapshot =
          build_utf8_snapshot(path, file, bytes->size(), encoding, documents::stamp_path(path).value(), blocks);
      ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both texts in full.
      EXPECT_TRUE((*snapshot)->text() == want) << static_cast<int>(encoding) << " in pages of " << blocks.page;
      // Every page start maps back to its own file offset.
      SnapshotPositions positions(**snapshot, file);
      // Checks both directions of the mapping, since a search turns the cursor into a text
      // position and the match back into a file offset.
      for (const SnapshotPage& page : (*snapshot)->pages) {
        EXPECT_EQ(positions.file_offset(page.text_offset).value(), page.file_offset);
        EXPECT_EQ(positions.text_position(page.file_offset).value(), page.text_offset);
      }
    }
  }
}

TEST_F(MultilineTest, FailuresOfTheCopy) {
  write_file(path,
             "\xEF\xBB\xBF"
             "ab\xFF");
  auto found = find_across(path, "a", 0, false, true, Encoding::Utf8Bom);
  ASSERT_FALSE(found.has_value());
  // The index counts from after the byte order mark: "ab" takes 0 and 1, so the bad byte is at 2
  // although it is byte 5 of the file.
  EXPECT_EQ(found.error(), "invalid utf-8 sequence of 1 bytes from index 2");
  // The explicit length is needed because the literal starts with a zero byte. In little-endian
  // order the two bytes form 0xD800, a high surrogate with no partner.
  write_file(path, encoded("a", Encoding::Utf16Le) + std::string("\x00\xD8", 2));
  found = find_across(path, "a", 0, false, true, Encoding::Utf16Le);
  EXPECT_EQ(found.error(), "The file contains text that is invalid in the selected encoding.");
  // One byte over the limit of 4096. The patterns further down are short enough but fail later, in
  // parsing or on compiled size.
  EXPECT_EQ(check_regex_length(std::string(4097, 'a'), true).error(), "Enter a regular expression of up to 4 KiB.");
  EXPECT_EQ(check_regex_length("", true).error(), "Enter a regular expression of up to 4 KiB.");
  EXPECT_EQ(check_regex_length("a{1000}{1000}", true).error().substr(0, 17), "regex parse error");
  EXPECT_EQ(check_regex_length("\\w{1000}\\w{1000}\\w{1000}", true).error(),
            "Compiled regex exceeds size limit of 2097152 bytes.");
}

// The free-space check runs against an 8 MiB temporary folder in a mount
// namespace of its own.
TEST_F(MultilineTest, RefusesACopyThatDoesNotFitTheTemporaryFolder) {
  // This body runs in two processes. The outer one skips this branch and starts the same test
  // again with the role set; the inner one does the real check and returns before it could start
  // another.
  if (testing::subject_role() == "small-temporary-folder") {
    write_file(path, std::string(17 * 1024 * 1024, 'a'));
    auto found = find_across(path, "b", 0);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(),
              "Not enough free disk space for a multi-line search of this file: it needs about 81 MB in the temporary "
              "folder's drive, and 8 MB is free. Free up space, or search one line at a time.");
    return;
  }
  const std::string small = dir / "small";
  std::filesystem::create_directory(small);
  // The process id is put in before the shell starts, so /proc/<pid>/exe names this running test
  // binary. The mount lives in the namespace made by unshare and vanishes with it, and exec makes
  // the inner test's exit status the one the shell reports.
  const std::string command =
      "BQ_TEST_SUBJECT=small-temporary-folder unshare --mount sh -c " +
      testing::shell_quoted("mount -t tmpfs -o size=8m tmpfs " + small + " && TMPDIR=" + small + " exec /proc/" +
                            std::to_string(::getpid()) + "/exe --gtest_filter=" + testing::current_test_filter()) +
      " 2>&1";
  auto ran = testing::shell(command);
  EXPECT_EQ(ran.status, 0) << ran.output;
}

std::string replaced_across(const std::string& path, Encoding encoding, const char* pattern, const char* tmpl,
                            ReplaceCount* count = nullptr) {
  auto file = platform::open_for_reading(path).value();
  auto size = platform::file_info(file).value().size;
  auto expression = check_regex_length(pattern, true).value();
  test_support::StringSink sink;
  std::string& out = sink.out;
  auto done =
      replace_multiline(path, file, &sink, size, documents::stamp_path(path).value(), encoding, expression, tmpl);
  EXPECT_TRUE(done.has_value()) << done.error();
  if (done) {
    // The reported size has to equal the bytes that actually reached the sink.
    EXPECT_EQ(done->size, out.size());
    if (count) *count = *done;
  }
  return out;
}

TEST_F(MultilineTest, ReplaceKeepsEverythingOutsideTheMatches) {
  // Line feeds in a template take the file's own break: "1\n2" in a CR LF file writes "1\r\n2",
  // while "1\r\n2" in a file without breaks writes "1\n2". A break inside a captured group comes
  // back as it was in the file, and "^" inserts after the byte order mark, not before it.
  struct Case {
    std::string text;
    Encoding encoding;
    const char* pattern;
    const char* tmpl;
    std::string expected;
  } cases[] = {
      {"a\r\nb\r\nc", Encoding::Utf8, "b", "1\n2", "a\r\n1\r\n2\r\nc"},
      {"abc", Encoding::Utf8, "b", "1\r\n2", "a1\n2c"},
      {"a\r\nb\nc", Encoding::Utf8, "(a\\nb)", "[$1]", "[a\r\nb]\nc"},
      {"x\ry", Encoding::Utf8, "x\\r\\ny", "z", "z"},
      {"q", Encoding::Utf8, "nothing", "z", "q"},
      {"\xEF\xBB\xBF"
       "a\r\nb",
       Encoding::Utf8Bom, "^", "-",
       "\xEF\xBB\xBF"
       "-a\r\n-b"},
  };
  for (const Case& c : cases) {
    write_file(path, c.text);
    ::utimes(path.c_str(), nullptr);
    EXPECT_EQ(replaced_across(path, c.encoding, c.pattern, c.tmpl), c.expected) << c.pattern;
  }
  write_file(path, encoded("a\r\n\u00e9b\r\nc", Encoding::Utf16Be));
  EXPECT_EQ(replaced_across(path, Encoding::Utf16Be, "\u00e9b\\nc", "Z\nZ"), encoded("a\r\nZ\r\nZ", Encoding::Utf16Be));
  // The second byte of this character in Shift_JIS is 0x5C, the same as a backslash. Only the
  // second of the two characters precedes the break, so the first must survive untouched.
  write_file(path, encoded("\u8868\u8868\r\nx", Encoding::ShiftJis));
  EXPECT_EQ(replaced_across(path, Encoding::ShiftJis, "\u8868\\nx", "y"), encoded("\u8868y", Encoding::ShiftJis));
}

TEST_F(MultilineTest, OffsetsPastFourGibibytes) {
  // The engine gets a subject longer than 32 bits can count; the search
  // starts near its end so only the last bytes are read.
  std::string big = dir / "sparse.bin";
  const std::uint64_t size = (1ull << 32) + 4096;
  {
    auto file = platform::create_exclusive(big, 0600).value();
    // Extending the file this way leaves a hole that reads as zeros, so over 4 GiB of length takes
    // almost no disk space.
    ASSERT_EQ(::ftruncate(file.fd(), static_cast<off_t>(size)), 0);
    ASSERT_EQ(::pwrite(file.fd(), "\nneedle\n", 8, static_cast<off_t>(size - 100)), 8);
  }
  auto file = platform::open_for_reading(big).value();
  auto mapping = platform::ReadOnlyMapping::map(file, size).value();
  auto pattern = check_regex_length("^needle$", true).value();
  auto found = pattern.find_at(mapping.view(), static_cast<std::size_t>(size - 200));
  ASSERT_TRUE(found.has_value());
  // The leading line feed is written at size - 100, which lets "^" match at the "n" one byte
  // later. An offset cut to 32 bits would give 3997 instead.
  EXPECT_EQ(found->start, size - 99);
}

}  // namespace
}  // namespace bq::large
