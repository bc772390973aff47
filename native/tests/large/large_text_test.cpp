/*
 * Checks how a large file is read piece by piece, as decoded text pages and as raw bytes. A text
 * page is asked for by any byte offset; both its ends are moved back to a place that splits no
 * character and no CR LF pair, so neighbouring pages meet without a gap or overlap. The caller
 * passes the stamp of the file it knows, and a changed file is refused. page_of() writes the
 * content and stamps it afterwards, so its reads fail only for reasons of content or encoding. The
 * last tests send the same reads through the command dispatcher as JSON.
 */
#include "large/large_text.h"

#include <random>

#include <gtest/gtest.h>

#include "bridge/raw_body.h"
#include "documents/file_test_support.h"
#include "platform/file_system.h"

namespace bq::large {
namespace {

using testing::call_command;
using testing::TempFolder;
using testing::write_file;

// Takes numbers rather than a literal, so zero bytes and values above 127 can be given without the
// string ending early.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

class LargeText : public ::testing::Test {
 protected:
  TempFolder dir;
  std::string path = dir / "large.txt";

  // Writes `content` and reads the page at `offset`.
  std::expected<TextPage, std::string> page_of(const std::string& content, std::uint64_t offset, Encoding encoding) {
    write_file(path, content);
    return read_text_page(path, offset, *documents::stamp_path(path), encoding);
  }
};

TEST_F(LargeText, PagesTileTheFileExactly) {
  // Mixed one- to four-byte characters and CR LF breaks, so boundaries land
  // everywhere inside characters and line breaks.
  std::mt19937 random(7);
  // A lone CR may be followed by a lone LF, so pairs also arise from two separate pieces.
  const std::string pieces[] = {"a", "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n", "\r"};
  std::string content;
  while (content.size() < 5 * page_span + 123) content += pieces[random() % std::size(pieces)];
  write_file(path, content);
  auto stamp = *documents::stamp_path(path);

  std::string joined;
  std::uint64_t previous_end = 0;
  // Offsets step by page_span and not from the previous end, so the start of a page must be
  // snapped to the same place as the end of the page before it.
  for (std::uint64_t k = 0; k < content.size(); k += page_span) {
    auto page = read_text_page(path, k, stamp, Encoding::Utf8);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->start, previous_end) << "page at " << k;
    EXPECT_LE(page->end, std::min<std::uint64_t>(k + page_span, content.size()));
    // On the last page, content[page->end] is the string's terminating zero, which may be read and
    // is not an LF.
    EXPECT_FALSE(page->text.ends_with('\r') && content[page->end] == '\n') << "page at " << k;
    joined += page->text;
    previous_end = page->end;
  }
  EXPECT_EQ(previous_end, content.size());
  EXPECT_EQ(joined, content);
}

TEST_F(LargeText, AUtf8BoundaryKeepsCharactersAndLineBreaksWhole) {
  std::string filler(page_span + 100, 'x');

  std::string crlf = filler;
  // The pair lies on bytes 65535 and 65536, so a boundary at 65536 would cut it. It moves back to
  // 65535, and the CR LF opens the second page.
  crlf[65535] = '\r';
  crlf[65536] = '\n';
  EXPECT_EQ(page_of(crlf, 0, Encoding::Utf8)->end, 65535u);
  auto next = page_of(crlf, 65536, Encoding::Utf8);
  EXPECT_EQ(next->start, 65535u);
  EXPECT_TRUE(next->text.starts_with("\r\n"));

  std::string euro = filler;
  euro.replace(65535, 3, "\xE2\x82\xAC");
  EXPECT_EQ(page_of(euro, 0, Encoding::Utf8)->end, 65535u);
  EXPECT_EQ(page_of(euro, 65536, Encoding::Utf8)->start, 65535u);

  // The mark is never part of a page.
  auto marked = page_of("\xEF\xBB\xBFhello", 0, Encoding::Utf8Bom);
  EXPECT_EQ(marked->start, 3u);
  EXPECT_EQ(marked->text, "hello");
  // The file ends inside the mark. The start is held to the file's size, 2, instead of the mark's
  // full length, 3.
  auto only_mark = page_of("\xEF\xBB", 0, Encoding::Utf8Bom);
  EXPECT_EQ(only_mark->start, 2u);
  EXPECT_EQ(only_mark->end, 2u);
}

TEST_F(LargeText, Utf16AndUtf32Boundaries) {
  // BOM, then "a" units up to a surrogate pair at 65,534 to 65,537.
  std::string utf16 = "\xFF\xFE";
  while (utf16.size() < 65534) utf16 += bytes({'a', 0});
  // The nominal boundary 65536 falls between the two halves of the pair, so it moves back to
  // 65534.
  utf16 += bytes({0x3D, 0xD8, 0x00, 0xDE});  // U+1F600
  while (utf16.size() < page_span + 200) utf16 += bytes({'b', 0});
  auto first = page_of(utf16, 0, Encoding::Utf16Le);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->start, 2u);
  EXPECT_EQ(first->end, 65534u);
  auto second = page_of(utf16, 65536, Encoding::Utf16Le);
  EXPECT_EQ(second->start, 65534u);
  EXPECT_TRUE(second->text.starts_with("\xF0\x9F\x98\x80"));

  // An odd offset aligns down to a whole unit counted from the mark.
  EXPECT_EQ(page_of(utf16, 1001, Encoding::Utf16Le)->start, 1000u);
  EXPECT_EQ(page_of(utf16.substr(2), 1001, Encoding::Utf16LeNoBom)->start, 1000u);

  std::string utf32 = bytes({0xFF, 0xFE, 0, 0});
  for (int i = 0; i < 1000; ++i) utf32 += bytes({'z', 0, 0, 0});
  // The units follow a four-byte mark, at 4, 8 and so on, so 1002 aligns down to 1000.
  EXPECT_EQ(page_of(utf32, 1002, Encoding::Utf32Le)->start, 1000u);
  EXPECT_EQ(page_of(utf32, 0, Encoding::Utf32Le)->start, 4u);

  // CR LF in UTF-16 BE: the boundary falls before the CR.
  std::string be;
  while (be.size() < 998) be += bytes({0, 'c'});
  // CR takes bytes 998 and 999, LF 1000 and 1001. Offset 1001 aligns to 1000 and then, like 1000
  // itself, steps back over the CR.
  be += bytes({0, '\r', 0, '\n'});
  while (be.size() < 3000) be += bytes({0, 'd'});
  write_file(path, be);
  auto file = platform::open_for_reading(path);
  EXPECT_EQ(snap_page_boundary(*file, 1000, be.size(), Encoding::Utf16BeNoBom), 998u);
  EXPECT_EQ(snap_page_boundary(*file, 1001, be.size(), Encoding::Utf16BeNoBom), 998u);
}

TEST_F(LargeText, LineLookBackEncodings) {
  // Shift_JIS "あ" is 82 A0; with an LF before the offset the boundary follows it.
  std::string sjis;
  while (sjis.size() < 3000) sjis += "\x82\xA0";
  // Offset 1000 is a first byte, so the LF replaces one whole character together with the "x". The
  // boundary asked for at 2001 lies inside a character and goes back to 1001, just after the LF.
  sjis[1000] = '\n';
  sjis[1001] = 'x';
  write_file(path, sjis);
  auto file = platform::open_for_reading(path);
  EXPECT_EQ(snap_page_boundary(*file, 2001, sjis.size(), Encoding::ShiftJis), 1001u);

  // No LF in the 64 KiB before the offset: it stays, and a split character
  // makes the page invalid.
  std::string no_breaks;
  while (no_breaks.size() < page_span + 1000) no_breaks += "\x82\xA0";
  // Characters start at even offsets, so 65538 is a valid start, while 65539 begins with the
  // second byte of a character and decoding fails.
  EXPECT_EQ(page_of(no_breaks, 65536 + 2, Encoding::ShiftJis)->start, 65538u);
  EXPECT_EQ(page_of(no_breaks, 65536 + 3, Encoding::ShiftJis).error(), page_invalid_text);
}

TEST_F(LargeText, StrictDecodingAndNulCharacters) {
  EXPECT_EQ(page_of(std::string("ab\0cd", 5), 0, Encoding::Windows1252).error(), page_invalid_text);
  // The literal is in two parts because "c" and "d" are hex digits and would be read as part of
  // the escape.
  EXPECT_EQ(page_of("ab\xFF"
                    "cd",
                    0, Encoding::Utf8)
                .error(),
            page_invalid_text);
  // A zero character is accepted in UTF-16 when the mark is there, but refused in UTF-16 without a
  // mark and in the single-byte encoding above.
  EXPECT_EQ(page_of(bytes({0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0}), 0, Encoding::Utf16Le)->text, std::string("a\0b", 3));
  EXPECT_EQ(page_of(bytes({'a', 0, 0, 0}), 0, Encoding::Utf16LeNoBom).error(), page_invalid_text);
  EXPECT_EQ(page_of("caf\xE9", 0, Encoding::Latin1)->text, "caf\xC3\xA9");
}

TEST_F(LargeText, OffsetsAtOrPastTheEnd) {
  // Offsets past the end are clamped to the size and give an empty page. The last value is the
  // largest 64-bit number, to which no page length can be added without wrapping.
  for (std::uint64_t offset : {std::uint64_t(5), std::uint64_t(6), std::uint64_t(1) << 40, ~std::uint64_t(0)}) {
    auto page = page_of("hello", offset, Encoding::Utf8);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->start, 5u);
    EXPECT_EQ(page->end, 5u);
    EXPECT_EQ(page->text, "");
  }
}

TEST_F(LargeText, RefusalsOfReadTextPage) {
  write_file(path, "text");
  auto stamp = *documents::stamp_path(path);
  write_file(path, "other text");
  EXPECT_EQ(read_text_page(path, 0, stamp, Encoding::Utf8).error(), page_changed_text);
  // The stamp is stale here too, so the error shows that the kind of file is reported ahead of the
  // changed stamp.
  EXPECT_EQ(read_text_page(dir.path(), 0, stamp, Encoding::Utf8).error(), "Select a regular file.");
  EXPECT_EQ(read_text_page(dir / "missing", 0, stamp, Encoding::Utf8).error(),
            "No such file or directory (os error 2)");
}

TEST_F(LargeText, ReadPageAnswersRawBytes) {
  std::string content;
  // The pattern repeats after 251 bytes, which divides no power of two, so a read shifted by a
  // block size would give different bytes.
  for (int i = 0; i < 100000; ++i) content.push_back(static_cast<char>(i % 251));
  write_file(path, content);
  EXPECT_EQ(read_page(path, 0, 100000)->size(), read_page_limit);
  // Only 10 bytes remain after 99990, so the answer is shorter than the length asked for and is no
  // error.
  auto tail = read_page(path, 99990, 4096);
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_EQ(std::string(tail->begin(), tail->end()), content.substr(99990));
  EXPECT_TRUE(read_page(path, 100000, 10)->empty());
  EXPECT_TRUE(read_page(path, ~std::uint64_t(0), 10)->empty());
  EXPECT_EQ(read_page(dir.path(), 0, 10).error(), "Select a regular file.");
  EXPECT_EQ(read_page("/dev/zero", 0, 10).error(), "Select a regular file.");

  // Dumping the path as JSON quotes and escapes it. Bytes 250, 251 and 252 of the pattern are 250,
  // 0 and 1.
  auto answer = call_command(R"({"command":"read_page","args":{"path":)" + bridge::Json(path).dump() +
                             R"(,"offset":250,"length":3}})");
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(answer->is_binary()) << answer->dump();
  EXPECT_EQ(answer->get_binary(), (std::vector<std::uint8_t>{250, 0, 1}));
  // Sent as JSON, the same bytes are an array of numbers.
  EXPECT_EQ(bridge::json_answer(*answer).dump(), "[250,0,1]");
  auto negative = call_command(R"({"command":"read_page","args":{"path":"x","offset":-1,"length":3}})");
  EXPECT_EQ(negative.error(),
            "invalid args `offset` for command `read_page`: invalid value: integer `-1`, expected u64");
}

TEST_F(LargeText, ReadTextPageThroughTheDispatcher) {
  write_file(path, "\xEF\xBB\xBFline one\r\nline two");
  std::string args = R"("path":)" + bridge::Json(path).dump() + R"(,"offset":0,"expected":)" +
                     bridge::Json(*documents::stamp_path(path)).dump() + R"(,"encoding":"utf8-bom")";
  auto answer = call_command(R"({"command":"read_text_page","args":{)" + args + "}}");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"start":3,"end":21,"text":"line one\r\nline two"})");
}

}  // namespace
}  // namespace bq::large
