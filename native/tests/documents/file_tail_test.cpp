/*
 * Checks that read_appended_text, given what a reader already knows of a file (its stamp, its size
 * in bytes and the last characters of its text), returns just the text added since, or no value
 * when a whole read is needed instead. The first test opens a log in each listed encoding, appends
 * two lines and compares the tail read with a second whole read. The second test tries files that
 * don't plainly continue the known text, then an oversized file, an empty one, a folder and a
 * replaced file. Results have two layers: an error, or a success that may hold no tail.
 */
#include "documents/file_tail.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "documents/documents.h"
#include "documents/file_test_support.h"

namespace bq::documents {
namespace {

using testing::TempFolder;
using testing::write_file;

std::string as_string(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void append_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes `encoding` stores `text` as, without its byte-order mark.
std::string encoded_plain(std::string_view text, Encoding encoding) {
  // A mark belongs at the start of a file only, so an append must not carry one: for Utf8Bom the
  // first three bytes are cut off, for an encoding without a mark none.
  auto bytes = encode_text(text, encoding);
  EXPECT_TRUE(bytes) << bytes.error();
  return as_string(*bytes).substr(bom_length(encoding));
}

// The encoding a reopen names: none where the byte-order mark tells it.
std::optional<Encoding> requested(Encoding encoding) {
  // Given nullopt, the open has to find the encoding by the mark, and the test then compares it
  // with the case's own. Plain UTF-8 has no mark, so it is named like the code pages.
  switch (encoding) {
    case Encoding::Utf8Bom:
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
    case Encoding::Utf32Le:
    case Encoding::Utf32Be: return std::nullopt;
    default: return encoding;
  }
}

// The last few characters of a UTF-8 text, never half a character.
std::string last_characters(const std::string& text, std::size_t count) {
  std::size_t at = text.size();
  // Each round steps back over continuation bytes (10xxxxxx) to the byte that starts a character.
  // For a text ending in a four-byte emoji and a newline, a count of 2 takes 1 + 4 = 5 bytes. A
  // text with fewer characters than `count` comes back whole.
  for (std::size_t n = 0; n < count && at > 0; ++n) {
    do --at;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  }
  return text.substr(at);
}

TEST(ReadAppendedText, EveryEncodingGivesWhatAWholeReadAdds) {
  struct Case {
    Encoding encoding;
    std::string line;
  };
  // Each line holds only characters its encoding can store: the emoji is tried in the Unicode
  // encodings alone, the euro sign in Windows-1252 but not in Latin-1. Line ends vary too: LF,
  // CRLF and, for Windows-1252, a lone CR.
  const std::vector<Case> cases = {
      {Encoding::Utf8, "h\xC3\xA9llo w\xC3\xB6rld \xF0\x9F\x98\x80\n"},
      {Encoding::Utf8Bom, "h\xC3\xA9llo w\xC3\xB6rld \xF0\x9F\x98\x80\n"},
      {Encoding::Utf16Le, "h\xC3\xA9llo \xF0\x9F\x98\x80\r\n"},
      {Encoding::Utf16Be, "h\xC3\xA9llo \xF0\x9F\x98\x80\r\n"},
      {Encoding::Utf32Le, "h\xC3\xA9llo \xF0\x9F\x98\x80\n"},
      {Encoding::Utf32Be, "h\xC3\xA9llo \xF0\x9F\x98\x80\n"},
      {Encoding::Utf16LeNoBom, "h\xC3\xA9llo \xF0\x9F\x98\x80\n"},
      {Encoding::Utf16BeNoBom, "h\xC3\xA9llo \xF0\x9F\x98\x80\n"},
      {Encoding::Windows1252, "h\xC3\xA9llo \xE2\x82\xAC\r"},
      {Encoding::Latin1, "h\xC3\xA9llo\n"},
      {Encoding::Ibm037, "h\xC3\xA9llo\n"},
      {Encoding::Ibm437, "h\xC3\xA9llo\n"},
      {Encoding::Windows1251, "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n"},
      {Encoding::ShiftJis, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\n"},
      {Encoding::Gbk, "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC\n"},
      {Encoding::Big5, "\xE4\xB8\xAD\xE6\x96\x87\n"},
      {Encoding::EucKr, "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\n"},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(encoding_wire_name(c.encoding)));
    const std::string path = dir / "log.txt";
    std::string first;
    // Past the bytes the binary test samples, so every encoding takes the tail read.
    while (first.size() < 9000) first += c.line;
    auto bytes = encode_text(first, c.encoding);
    ASSERT_TRUE(bytes) << bytes.error();
    write_file(path, as_string(*bytes));
    auto before = open_file(path, requested(c.encoding));
    ASSERT_TRUE(before && before->text) << (before ? "not text" : before.error());
    ASSERT_EQ(before->encoding, c.encoding);

    append_file(path, encoded_plain(c.line + c.line, c.encoding));
    auto whole = open_file(path, requested(c.encoding));
    ASSERT_TRUE(whole && whole->text);
    // The known end is UTF-8 whatever the file holds. The last five characters of the Shift-JIS
    // line are 13 bytes here but 9 in the file, so the two can't be compared byte by byte without
    // a conversion.
    auto tail = read_appended_text(path, before->stamp, before->size, last_characters(*before->text, 5), c.encoding);
    ASSERT_TRUE(tail) << tail.error();
    ASSERT_TRUE(tail->has_value());
    EXPECT_EQ((*tail)->text, whole->text->substr(before->text->size()));
    // Size and stamp must match the whole read's too, because they are what the next call for a
    // further append would pass in.
    EXPECT_EQ((*tail)->size, whole->size);
    EXPECT_EQ((*tail)->stamp, whole->stamp);
  }
}

TEST(ReadAppendedText, AnythingButAPlainContinuationIsLeftToAWholeRead) {
  TempFolder dir;
  const std::string path = dir / "log.txt";
  // Grows to 563 lines of 16 bytes, 9008 in all, so that these cases are past the size the binary
  // test samples.
  std::string lines;
  while (lines.size() < 9000) lines += "line of the log\n";
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string name;
    std::string before;  // the file the known text was read from
    std::string after;   // the file now
    Encoding encoding = Encoding::Utf8;
    std::string known = "log\n";
  };
  // In "a different end" the four bytes before offset 9008 are now `loX\n`, not `log\n`. Where the
  // mark is gone, `xyz` fills its three bytes, so the known end still matches and only the start
  // of the file tells. "more known than read" claims four known characters of a file that had two
  // bytes.
  const std::vector<Case> cases = {
      {"truncated", lines, lines.substr(0, 100)},
      {"rewritten longer", lines, std::string(lines.size() - 4, 'x') + "new\n" + lines},
      {"a different end", lines, lines.substr(0, lines.size() - 2) + "X\nmore\n"},
      {"a character cut in two", lines, lines + "caf\xC3"},
      {"a NUL appended", lines, lines + std::string("a\0b\n", 4)},
      {"bytes that are not UTF-8", lines, lines + "\xFF\xFE\n"},
      {"the byte-order mark gone", bom + lines, "xyz" + lines + "more\n", Encoding::Utf8Bom},
      {"the binary test's bytes still growing", bom + "short\n", bom + "short\nlonger\n", Encoding::Utf8Bom, "short\n"},
      {"more known than read", "ab", "abcd", Encoding::Utf8, "xxab"},
      {"half a UTF-16 unit", lines, lines + "x", Encoding::Utf16LeNoBom, "log\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = c.before;
    std::string after = c.after;
    // The texts above are plain bytes, so this case encodes them first. The single `x` then leaves
    // an odd length, 18017 bytes, which can't be whole UTF-16 units.
    if (c.encoding == Encoding::Utf16LeNoBom) {
      before = encoded_plain(before, c.encoding);
      after = before + "x";
    }
    // The earlier state never reaches the disk. The call learns of it through the size and the
    // known end alone, and has to notice the difference from the bytes now there.
    write_file(path, after);
    // Rewritten in place: still the same file.
    auto tail = read_appended_text(path, *stamp_path(path), before.size(), c.known, c.encoding);
    ASSERT_TRUE(tail) << tail.error();
    EXPECT_FALSE(tail->has_value());
  }

  // Above the whole-file limit a whole read makes it a large text.
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "log\n";
  }
  // The four known bytes stay at the front and the rest reads as zeros, one byte over the limit in
  // total.
  std::filesystem::resize_file(path, whole_file_limit + 1);
  auto large = read_appended_text(path, *stamp_path(path), 4, "log\n", Encoding::Utf8);
  ASSERT_TRUE(large);
  EXPECT_FALSE(large->has_value());

  // An empty file that grows needs nothing checked; a folder fails.
  write_file(path, "");
  const FileStamp empty = *stamp_path(path);
  write_file(path, "first\n");
  auto grown = read_appended_text(path, empty, 0, "", Encoding::Utf8);
  ASSERT_TRUE(grown && grown->has_value());
  EXPECT_EQ((*grown)->text, "first\n");
  EXPECT_FALSE(read_appended_text(dir.path(), empty, 0, "", Encoding::Utf8));

  // Another file moved over it, even one that continues the same text, is a replacement.
  const std::string other = dir / "rotated.txt";
  write_file(other, "first\nsecond\n");
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  // The new file's first six bytes are exactly the known text, so size and end both agree. Only
  // the stamp can show that the name now leads to another file.
  auto replaced = read_appended_text(path, (*grown)->stamp, 6, "first\n", Encoding::Utf8);
  ASSERT_TRUE(replaced);
  EXPECT_FALSE(replaced->has_value());
}

}  // namespace
}  // namespace bq::documents
