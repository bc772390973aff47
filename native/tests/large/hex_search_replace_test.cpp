// Hex Replace All on real files: preview and confirmed write, the planners'
// edge cases, the 16 MiB bounds and the order of the failure checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "documents/file_test_support.h"
#include "documents/safe_write.h"
#include "large/hex_search.h"

namespace bq::large {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::temporary_files;
using testing::write_file;
using ByteList = std::vector<std::uint8_t>;
using namespace std::string_view_literals;

ByteList bytes_of(std::string_view text) { return ByteList(text.begin(), text.end()); }
// Takes a view rather than a C string so that a pattern may contain zero bytes, as "\x00"sv does
// below.
HexReplaceQuery byte_query(std::string_view pattern) { return {HexReplaceQuery::Bytes{bytes_of(pattern)}}; }
HexReplaceQuery regex_query(std::string_view query) { return {HexReplaceQuery::AsciiRegex{std::string(query)}}; }

class HexReplaceTest : public ::testing::Test {
 protected:
  TempFolder dir;
  std::string path = dir / "data.bin";
  std::string stamp() { return documents::stamp_path(path).value(); }

  // Without a confirmed count this is a preview; with one it is the call that may write. The stamp
  // is always fresh, so tests of a stale stamp call replace_hex_matches directly.
  std::expected<HexReplaceResult, std::string> replace(const HexReplaceQuery& query, std::uint64_t start,
                                                       std::string_view replacement,
                                                       std::optional<std::uint64_t> confirmed = std::nullopt) {
    return replace_hex_matches(path, stamp(), query, start, bytes_of(replacement), confirmed, std::nullopt);
  }

  // Preview, then the confirmed call; both must agree on size and count.
  std::string replaced(std::string_view content, const HexReplaceQuery& query, std::uint64_t start,
                       std::string_view replacement, std::uint64_t* count = nullptr) {
    // Each call starts from newly written content, so the cases of a table do not build on one
    // another.
    write_file(path, content);
    auto preview = replace(query, start, replacement);
    EXPECT_TRUE(preview) << preview.error();
    if (!preview) return {};
    // Checked between the two calls, since after the second one a write made by the preview could
    // no longer be noticed.
    EXPECT_EQ(read_file(path), content);
    // The preview's own count is the confirmation, the way a caller is meant to pass it on.
    auto done = replace(query, start, replacement, preview->count);
    EXPECT_TRUE(done) << done.error();
    if (!done) return {};
    EXPECT_EQ(done->size, preview->size);
    EXPECT_EQ(done->changed, preview->changed);
    if (count) *count = done->count;
    return read_file(path);
  }
};

TEST_F(HexReplaceTest, PlannerCases) {
  struct Case {
    const char* name;
    std::string_view content;
    HexReplaceQuery query;
    std::uint64_t start;
    std::string_view replacement, want;
    std::uint64_t count;
  };
  // Matches are taken left to right without overlap: AAAAA gives AA at 0 and 2 and keeps the last
  // A. The start only limits where a match may begin; the bytes before it are copied and stay
  // visible as context, so "\bb" from 1 in "ab" finds no boundary. Regex matches stay within runs
  // below 0x80, while a byte pattern such as 81 80 matches across high bytes. For "aa" from 1 in
  // "aaaa" the match covers 1 and 2, and the single a left at 3 is kept.
  const Case cases[] = {
      {"no overlap", "AAAAA", byte_query("AA"), 0, "B", "BBA", 2},
      {"empty replacement deletes", "xAxAx", byte_query("A"), 0, "", "xxx", 2},
      {"before start kept", "AAAA", byte_query("A"), 2, "B", "AABB", 2},
      {"bytes across high bytes", "\x80\x81\x80\x81"sv, byte_query("\x81\x80"sv), 0, "\x00"sv, "\x80\x00\x81"sv, 1},
      {"dollar one is literal", "abc", regex_query("(b)"), 0, "$1", "a$1c", 1},
      {"only empty matches", "bbb", regex_query("a*"), 0, "X", "bbb", 0},
      {"empty matches passed over", "bab", regex_query("a*"), 0, "X", "bXb", 1},
      {"match begun before start", "abc", regex_query("abc"), 1, "X", "abc", 0},
      {"context before start", "ab", regex_query("\\bb"), 1, "X", "ab", 0},
      {"runs split at high bytes",
       "ab\xFF"
       "ab"sv,
       regex_query("a.|b"), 0, "#", "#\xFF#"sv, 2},
      {"after a match the search goes on at its end", "aaaa", regex_query("aa"), 1, "-", "a-a", 1},
      {"anchors per run", "xa\x80xa"sv, regex_query("^x"), 0, "Y", "Ya\x80Ya"sv, 2},
  };
  for (const Case& c : cases) {
    std::uint64_t count = 0;
    EXPECT_EQ(replaced(c.content, c.query, c.start, c.replacement, &count), c.want) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
  // The writes made for the table must not leave temporary files next to the target.
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(HexReplaceTest, PreviewWritesNothingAndReportsTheNewSize) {
  write_file(path, "xAxAx");
  const std::string before = stamp();
  auto preview = replace(byte_query("A"), 0, "");
  ASSERT_TRUE(preview) << preview.error();
  // The stamp is still that of the untouched file, so it remains valid for the confirmed call.
  EXPECT_EQ(preview->stamp, before);
  // Five bytes less two deleted ones: the size is that of the planned result, not of the file on
  // disk.
  EXPECT_EQ(preview->size, 3u);
  EXPECT_EQ(preview->count, 2u);
  EXPECT_TRUE(preview->changed);
  EXPECT_EQ(read_file(path), "xAxAx");

  auto done = replace(byte_query("A"), 0, "", 2);
  ASSERT_TRUE(done) << done.error();
  EXPECT_NE(done->stamp, before);
  // The returned stamp describes the file as written, so a caller can go on working without taking
  // a new one.
  EXPECT_EQ(done->stamp, stamp());
  EXPECT_TRUE(done->changed);
}

TEST_F(HexReplaceTest, UnchangedContentIsNeverWritten) {
  write_file(path, "ABAB");
  const std::string before = stamp();
  // Runs once as a preview and once confirmed; both must treat an identical result as nothing to
  // do.
  for (std::optional<std::uint64_t> confirmed : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(2)}) {
    auto same = replace(byte_query("AB"), 0, "AB", confirmed);
    ASSERT_TRUE(same) << same.error();
    EXPECT_EQ(same->stamp, before);
    // Matches are counted even when replacing them alters nothing, so count and changed answer
    // different questions.
    EXPECT_EQ(same->count, 2u);
    EXPECT_FALSE(same->changed);
  }
  // A start equal to the size is valid. It finds no match, and 0 is accepted as the confirmed
  // count.
  auto at_end = replace(byte_query("AB"), 4, "X", 0);
  ASSERT_TRUE(at_end);
  EXPECT_EQ(at_end->count, 0u);
  EXPECT_FALSE(at_end->changed);
  EXPECT_EQ(at_end->stamp, before);
  // The stamp of the file itself is compared too, to show that not even the same bytes were
  // written back.
  EXPECT_EQ(stamp(), before);
}

TEST_F(HexReplaceTest, FailureSentencesInTheirOrder) {
  write_file(path, "ABAB");
  const std::string missing = dir / "missing.bin";
  struct Case {
    const char* name;
    std::string target;
    HexReplaceQuery query;
    std::uint64_t start;
    std::string replacement;
    std::optional<std::uint64_t> confirmed;
    std::string_view want;
  };
  // Order is shown by calls with two faults at once: a long replacement on a missing file reports
  // the replacement, while an empty pattern or a non-ASCII text on a missing file reports the
  // open. The last case confirms 2, the count from offset 0, but from 1 only the A at 2 is left.
  const Case cases[] = {
      {"long replacement before the open",
       missing,
       byte_query("A"),
       0,
       std::string(257, 'x'),
       {},
       "Enter a replacement of up to 256 bytes."},
      {"open fails first", missing, byte_query(""), 0, "x", {}, "No such file or directory (os error 2)"},
      {"open before the ASCII check",
       missing,
       regex_query("A"),
       0,
       "\xC3\xA9",
       {},
       "No such file or directory (os error 2)"},
      {"start past the end",
       path,
       byte_query("A"),
       5,
       "x",
       {},
       "Hex Replace All supports valid offsets in files up to 16 MiB."},
      {"empty pattern", path, byte_query(""), 0, "x", {}, "Enter 1–256 bytes to find."},
      {"long pattern", path, {HexReplaceQuery::Bytes{ByteList(257, 'A')}}, 0, "x", {}, "Enter 1–256 bytes to find."},
      {"non-ASCII replacement", path, regex_query("A"), 0, "\xC3\xA9", {}, "Enter ASCII replacement text."},
      {"bad expression",
       path,
       regex_query(""),
       0,
       "x",
       {},
       "Enter a regular expression of up to 1,024 ASCII characters."},
      {"count changed", path, byte_query("A"), 0, "x", 3, "The replacement count changed. Run Replace All again."},
      {"count of another start", path, byte_query("A"), 1, "x", 2,
       "The replacement count changed. Run Replace All again."},
  };
  for (const Case& c : cases) {
    // The stamp is always that of data.bin, even for the missing target, where the open fails
    // before it could matter.
    auto result =
        replace_hex_matches(c.target, stamp(), c.query, c.start, bytes_of(c.replacement), c.confirmed, std::nullopt);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.want) << c.name;
  }
  // The confirmed count of 2 is correct, so the stale stamp is the only reason to refuse.
  auto stale = replace_hex_matches(path, stamp() + "x", byte_query("A"), 0, bytes_of("x"), 2, std::nullopt);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "File changed on disk. Reopen it before replacing bytes.");
  // None of the refused calls may have touched the file, not even those that had a confirmed
  // count.
  EXPECT_EQ(read_file(path), "ABAB");
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(HexReplaceTest, SixteenMebibyteBounds) {
  write_file(path, std::string(max_hex_file_size, '\0'));
  // Doubling each byte would give 32 MiB, and already the preview refuses it.
  auto over = replace(byte_query("\x00"sv), 0, "\x01\x01");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "The replacements would exceed 16 MiB.");
  // One byte for one keeps the size exactly at the limit, which is allowed. The count is known
  // beforehand, one match per byte, so no preview is needed.
  auto exact = replace(byte_query("\x00"sv), 0, "\x01", max_hex_file_size);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size, max_hex_file_size);
  EXPECT_EQ(exact->count, max_hex_file_size);
  EXPECT_EQ(read_file(path), std::string(max_hex_file_size, '\x01'));

  // A regex insertion that grows the file past the limit fails the same way.
  write_file(path, std::string(max_hex_file_size - 11, 'b') + std::string(11, 'a'));
  // The file is full, and each of the eleven matches adds a byte, so the result would be 11 bytes
  // over.
  auto grown = replace(regex_query("a"), 0, "aa");
  ASSERT_FALSE(grown);
  EXPECT_EQ(grown.error(), "The replacements would exceed 16 MiB.");

  // One byte too many is refused for the file itself, although replacing "a" with "b" would not
  // make it grow.
  write_file(path, std::string(max_hex_file_size + 1, 'a'));
  auto too_large = replace(byte_query("a"), 0, "b");
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), "Hex Replace All supports valid offsets in files up to 16 MiB.");
}

TEST_F(HexReplaceTest, BackupModeAndWriteFailuresPassThrough) {
  write_file(path, "one two");
  // The o at 0 and the one at 6 make up the confirmed count of 2. The backup must hold the bytes
  // from before the write.
  auto done = replace_hex_matches(path, stamp(), regex_query("o"), 0, bytes_of("0"), 2, documents::SaveBackup::Append);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(path), "0ne tw0");
  EXPECT_EQ(read_file(path + ".bak"), "one two");

  ::chmod(path.c_str(), 0444);
  // Stamp and count are both right, so the refusal comes from the write-protected mode, and its
  // sentence is the one the documents code gives.
  auto refused = replace_hex_matches(path, stamp(), regex_query("0"), 0, bytes_of("o"), 2, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), documents::read_only_error(path));
  EXPECT_EQ(read_file(path), "0ne tw0");
}

}  // namespace
}  // namespace bq::large
