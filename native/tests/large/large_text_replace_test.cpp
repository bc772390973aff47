/*
 * Checks replace-all on large files as a two-step exchange: a call of replace_large_text without a
 * confirmed count answers how many matches there are, and a second call carrying that count
 * rewrites the file. The fixture's request() stamps the file as it is at that moment, and
 * replace_all() runs both steps and hands back the resulting bytes. A test therefore writes the
 * file before it makes the request, because a later write turns the stamp stale. Some tests set
 * the count by hand to reach the refusals.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include "documents/file_stamp.h"
#include "documents/file_test_support.h"
#include "large/large_text.h"
#include "large/large_text_multiline.h"
#include "platform/file_system.h"

namespace bq::large {
namespace {

using documents::Encoding;
using testing::read_file;
using testing::TempFolder;
using testing::temporary_files;
using testing::write_file;

constexpr const char* conflict_text = "File changed on disk. Use Save As to keep your edits.";
constexpr const char* changed_count_text = "The match count changed. Preview the replacement again.";

std::string encoded(std::string_view text, Encoding encoding) {
  documents::Bytes bytes = documents::encode_text(text, encoding).value();
  return std::string(bytes.begin(), bytes.end());
}

class ReplaceAllTest : public ::testing::Test {
 protected:
  TempFolder dir;
  std::string path = dir / "large.txt";
  void TearDown() override { discard_multiline_snapshot({path}); }

  ReplaceText request(std::string query, std::string replacement, Encoding encoding = Encoding::Utf8) {
    ReplaceText r;
    r.query = std::move(query);
    r.replacement = std::move(replacement);
    r.encoding = encoding;
    r.expected = documents::stamp_path(path).value();
    return r;
  }

  // Preview, then the confirmed rewrite; answers the file afterwards.
  std::string replace_all(ReplaceText r) {
    auto preview = replace_large_text(path, r);
    EXPECT_TRUE(preview.has_value()) << preview.error();
    // EXPECT_TRUE does not stop the function, so this return keeps the lines below from using an
    // absent result.
    if (!preview) return "";
    EXPECT_FALSE(preview->saved.has_value());
    r.confirmed_count = preview->count;
    auto done = replace_large_text(path, r);
    EXPECT_TRUE(done.has_value()) << done.error();
    // saved stays empty when nothing was written, as in the case without a match, so size and
    // stamp are compared only after a real write.
    if (done && done->saved) {
      EXPECT_EQ(done->saved->size, read_file(path).size());
      EXPECT_EQ(done->saved->stamp, documents::stamp_path(path).value());
    }
    EXPECT_TRUE(temporary_files(dir.path()).empty());
    return read_file(path);
  }
};

// The first case puts "a" at byte 65535 and "b" at 65536, so the match straddles 64 KiB. In the
// third, the units are U+4100 twice: the bytes 41 00 occur only across two units and must not
// match "A". Breaks in the replacement take the file's style, so LF becomes CR LF in a CR LF file
// and the reverse in an LF file. In Shift_JIS, U+8868 is 95 5C, whose second byte equals a
// backslash and must survive.
TEST_F(ReplaceAllTest, PlainTextCases) {
  struct Case {
    std::string before;
    Encoding encoding;
    std::string query;
    std::string replacement;
    std::string after;
  } cases[] = {
      {std::string(65535, '.') + "ab" + std::string(10, '.'), Encoding::Utf8, "ab", "X",
       std::string(65535, '.') + "X" + std::string(10, '.')},
      {"\xFF\xFE" + std::string("A\x00\x41\x00", 4), Encoding::Utf16Le, "A", "B",
       "\xFF\xFE" + std::string("B\x00\x42\x00", 4)},
      {"\xFF\xFE" + std::string("\x00\x41\x00\x41", 4), Encoding::Utf16Le, "A", "B",
       "\xFF\xFE" + std::string("\x00\x41\x00\x41", 4)},
      {"\xEF\xBB\xBF"
       "ab",
       Encoding::Utf8Bom, "a", "c",
       "\xEF\xBB\xBF"
       "cb"},
      {"o\r\no", Encoding::Utf8, "o", "x\ny", "x\r\ny\r\nx\r\ny"},
      {"oo", Encoding::Utf8, "o", "x\ny", "x\nyx\ny"},
      {"o\no", Encoding::Utf8, "o", "x\r\ny", "x\ny\nx\ny"},
      {"abcabc", Encoding::Utf8, "b", "", "acac"},
      {encoded("\u8868\\a\\", Encoding::ShiftJis), Encoding::ShiftJis, "\\", "/",
       encoded("\u8868/a/", Encoding::ShiftJis)},
      {encoded("\u4e2d\u7f16\u0040", Encoding::Gbk), Encoding::Gbk, "@", "#", encoded("\u4e2d\u7f16#", Encoding::Gbk)},
  };
  for (const Case& c : cases) {
    write_file(path, c.before);
    ::utimes(path.c_str(), nullptr);
    EXPECT_EQ(replace_all(request(c.query, c.replacement, c.encoding)), c.after) << c.query;
  }
}

TEST_F(ReplaceAllTest, RegularExpressionsByLineAndAcrossLines) {
  write_file(path, "a1\r\nb22\nc");
  auto r = request("\\d+", "<$0>");
  r.regular_expression = true;
  EXPECT_EQ(replace_all(r), "a<1>\r\nb<22>\nc");
  // The request is made anew because the first rewrite changed the stamp. Here \n in the pattern
  // also matches CR LF: "1>", CR LF, "b" becomes "b1", and "2>", LF, "c" becomes "c2".
  r = request("(\\w)>\\n(\\w)", "$2$1");
  r.regular_expression = true;
  r.across_lines = true;
  EXPECT_EQ(replace_all(r), "a<b1<2c2");
}

TEST_F(ReplaceAllTest, CountsStampsAndNothingWritten) {
  write_file(path, "abc");
  auto r = request("zz", "y");
  auto preview = replace_large_text(path, r).value();
  EXPECT_EQ(preview.count, 0u);
  EXPECT_FALSE(preview.saved);
  r.confirmed_count = 0;
  EXPECT_EQ(replace_large_text(path, r).value().count, 0u);
  // The confirmed count is still 0 while "b" occurs once, so the rewrite is refused.
  r.query = "b";
  EXPECT_EQ(replace_large_text(path, r).error(), changed_count_text);
  // A replacement equal to the query writes nothing.
  auto same = request("b", "b");
  same.confirmed_count = 1;
  auto unchanged = replace_large_text(path, same).value();
  EXPECT_EQ(unchanged.count, 1u);
  EXPECT_FALSE(unchanged.saved);
  // Changed on disk between preview and rewrite.
  auto stale = request("b", "x");
  write_file(path, "abcb");
  ::utimes(path.c_str(), nullptr);
  // The new content also has two matches against the confirmed one, yet the error reported is the
  // stale stamp, not the changed count.
  stale.confirmed_count = 1;
  EXPECT_EQ(replace_large_text(path, stale).error(), conflict_text);
  EXPECT_EQ(read_file(path), "abcb");
  EXPECT_TRUE(temporary_files(dir.path()).empty());
  // Only the mark.
  write_file(path, "\xEF\xBB\xBF");
  auto mark = replace_large_text(path, request("a", "b", Encoding::Utf8Bom)).value();
  EXPECT_EQ(mark.count, 0u);
}

TEST_F(ReplaceAllTest, LengthLimits) {
  write_file(path, "abc");
  const std::string length_text = "Enter text that encodes to 1–256 search bytes and up to 2 MiB of replacement text.";
  EXPECT_EQ(replace_large_text(path, request("", "x")).error(), length_text);
  EXPECT_EQ(replace_large_text(path, request(std::string(1025, 'a'), "x")).error(), length_text);
  EXPECT_EQ(replace_large_text(path, request("a", std::string(2097153, 'x'))).error(), length_text);
  auto regex = request(std::string(1025, 'a'), "x");
  // A regular expression has its own limit: 1025 bytes pass here but fail as plain text above, and
  // 4097 is one byte over 4 KiB.
  regex.regular_expression = true;
  EXPECT_EQ(replace_large_text(path, regex).value().count, 0u);
  regex.query = std::string(4097, 'a');
  EXPECT_EQ(replace_large_text(path, regex).error(), "Enter a regular expression of up to 4 KiB.");
  EXPECT_EQ(replace_large_text(path, request(std::string(200, 'a'), "x")).value().count, 0u);
  write_file(path, "\xFF\xFE");
  // The limit counts encoded bytes: 200 letters are 200 bytes in UTF-8 but 400 in UTF-16, which is
  // over 256.
  EXPECT_EQ(replace_large_text(path, request(std::string(200, 'a'), "x", Encoding::Utf16Le)).error(),
            "Enter text that encodes to 1–256 search bytes.");
  EXPECT_EQ(replace_large_text(path, request("a", "\u20ac", Encoding::Latin1)).error().substr(0, 25),
            "ISO-8859-1 cannot represe");
}

TEST_F(ReplaceAllTest, RewriteKeepsAttributesButNoBackupMark) {
  write_file(path, "abc");
  auto file = platform::open_for_reading(path).value();
  const std::string keep = "kept";
  ASSERT_TRUE(platform::write_attribute(file, "user.note", testing::bytes_of(keep)));
  ASSERT_TRUE(platform::write_attribute(file, "user.brightquill.backup-of", testing::bytes_of(keep)));
  file.close();
  EXPECT_EQ(replace_all(request("b", "x")), "axc");
  EXPECT_TRUE(platform::read_attribute(path, "user.note").has_value());
  EXPECT_FALSE(platform::read_attribute(path, "user.brightquill.backup-of").has_value());
  auto r = request("x", "y");
  // The preview can be skipped when the count is known: "axc" holds one "x". The backup then keeps
  // the content from before this rewrite.
  r.confirmed_count = 1;
  r.backup = documents::SaveBackup::Append;
  ASSERT_TRUE(replace_large_text(path, r).has_value());
  EXPECT_EQ(read_file(path + ".bak"), "axc");
}

}  // namespace
}  // namespace bq::large
