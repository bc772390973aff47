// Byte search on real files: the wrap and bound rules, alignment by encoding,
// character starts of the double-byte encodings, window seams and the stamp
// guards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <limits>
#include <random>
#include <thread>

#include "documents/file_test_support.h"
#include "large/hex_search.h"

namespace bq::large {
namespace {

using documents::Encoding;
using testing::TempFolder;
using testing::write_file;
using ByteList = std::vector<std::uint8_t>;
using namespace std::string_view_literals;

// Serves as the cursor for "search back from the end". An inclusive backward search has to cope
// with cursor + 1 overflowing here, which BoundsAndWrapInTheFiveBytes4142414241 checks.
constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
// The seam offsets and random sizes below are computed from the library's constant, so they keep
// hitting its multiples if the window size changes.
constexpr std::uint64_t window = byte_search_window;

class ByteSearchTest : public ::testing::Test {
 protected:
  TempFolder dir;
  // Must stay below dir, because members are initialised in declaration order and this one reads
  // dir.
  std::string path = dir / "data.bin";

  void put(std::string_view bytes) { write_file(path, bytes); }
  // Taken anew at each call, so a search made right after put() carries the stamp of the bytes
  // just written. Tests that need an older stamp keep the returned string.
  std::string stamp() { return documents::stamp_path(path).value(); }

  // Runs one search on the current file with a fresh stamp. A failed search comes back as nullopt,
  // just like "no occurrence", so the expectation inside is what tells the two apart. Tests that
  // want an error call find_bytes directly.
  std::optional<ByteMatch> find(const ByteList& pattern, std::uint64_t cursor, bool backwards, bool inclusive,
                                std::optional<Encoding> encoding = std::nullopt) {
    auto found = find_bytes(path, stamp(), pattern, cursor, backwards, inclusive, encoding);
    // The streamed message is evaluated only when the expectation fails, so error() is not read on
    // a successful result.
    EXPECT_TRUE(found) << found.error();
    return found ? *found : std::nullopt;
  }
};

// Returns an optional, so the result compares directly with what find() gives and can share a
// conditional expression with std::nullopt.
std::optional<ByteMatch> at(std::uint64_t offset, bool wrapped = false) { return ByteMatch{offset, wrapped}; }

TEST_F(ByteSearchTest, BoundsAndWrapInTheFiveBytes4142414241) {
  put("\x41\x42\x41\x42\x41");
  const ByteList ab{0x41, 0x42};
  struct Case {
    std::uint64_t cursor;
    bool backwards, inclusive;
    std::optional<ByteMatch> want;
  };
  // The pattern 41 42 occurs at 0 and 2. Forward takes the first occurrence at or after the
  // cursor, or strictly after it when exclusive; backward mirrors this. From 3 forward nothing is
  // left, so the answer is 0 with the wrapped flag; from 0 backward exclusive nothing lies before,
  // so it is 2, wrapped. The bound applies to where an occurrence starts, not to where it ends.
  const Case cases[] = {
      {0, false, true, at(0)},
      {0, false, false, at(2)},
      {3, false, true, at(0, true)},
      {3, true, true, at(2)},
      {2, true, false, at(0)},
      {0, true, false, at(2, true)},
      {99, false, true, at(0, true)},  // beyond the end: everything is wrapped forward
      {99, true, false, at(2)},        // and nothing is wrapped backward
      {max_u64, false, false, at(0, true)},
      {max_u64, true, true, at(2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find(ab, c.cursor, c.backwards, c.inclusive), c.want)
        << "cursor " << c.cursor << (c.backwards ? " backward" : " forward") << (c.inclusive ? " inclusive" : "");
  }
}

TEST_F(ByteSearchTest, PatternLengthIsCheckedBeforeTheFileIsOpened) {
  const std::string missing = dir / "missing.bin";
  // The lengths just outside the range 1 to 256. The path does not exist and "x" is no real stamp,
  // so receiving the length sentence proves that the length is judged first.
  for (std::size_t length : {std::size_t{0}, std::size_t{257}}) {
    auto found = find_bytes(missing, "x", ByteList(length, 1), 0, false, true, std::nullopt);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "Enter 1–256 bytes to find.");
  }
  // 256 is the longest length allowed, so this call gets past the length check and fails at the
  // open instead.
  auto found = find_bytes(missing, "x", ByteList(256, 1), 0, false, true, std::nullopt);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "No such file or directory (os error 2)");
}

TEST_F(ByteSearchTest, ShortAndEmptyFilesHaveNoOccurrence) {
  // Two bytes are fewer than the three-byte pattern, so a bound computed as size minus pattern
  // length would underflow here, and for the empty file too.
  for (std::string_view content : {std::string_view("\x41\x42"), std::string_view()}) {
    put(content);
    EXPECT_EQ(find({0x41, 0x42, 0x43}, 0, false, true), std::nullopt);
    // Offset 0 counts for an inclusive backward search from 0; only the empty file has nothing
    // there.
    EXPECT_EQ(find({0x41}, 0, true, true), content.empty() ? std::nullopt : at(0));
  }
}

TEST_F(ByteSearchTest, EncodingsSkipTheMarkAndAlignToTheirCodeUnit) {
  struct Case {
    std::string_view content;
    ByteList pattern;
    std::optional<Encoding> encoding;
    bool backwards;
    std::optional<ByteMatch> want;
  };
  // With the mark FF FE, code units start at 2, 4 and so on, so 00 41 at offset 3 is refused for
  // UTF-16 but found without an encoding. In the UTF-8 case EF BB at 0 belongs to the mark and the
  // second one at 3 is the answer. UTF-32 skips four bytes, hence 4. The sv suffix keeps the
  // length of literals that contain zero bytes; a plain C string would end at the first one.
  const Case cases[] = {
      {"\xFF\xFE\x41\x00\x41\x00"sv, {0x00, 0x41}, Encoding::Utf16Le, false, std::nullopt},
      {"\xFF\xFE\x41\x00\x41\x00"sv, {0x41, 0x00}, Encoding::Utf16Le, false, at(2)},
      {"\xFF\xFE\x41\x00\x41\x00"sv, {0x00, 0x41}, std::nullopt, false, at(3)},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"sv, {0xEF, 0xBB}, Encoding::Utf8Bom, false, at(3)},
      {"\xEF\xBB\xBF"sv, {0xBB}, Encoding::Utf8Bom, true, std::nullopt},
      {"\x00\x41\x00\x41"sv, {0x41, 0x00}, Encoding::Utf16LeNoBom, false, std::nullopt},
      {"\x00\x00\xFE\xFF\x00\x00\x00\x41"sv, {0x00, 0x00}, Encoding::Utf32Be, false, at(4)},
      // A refused unaligned occurrence does not hide an aligned one overlapping it.
      {"\x41\x41\x41\x00"sv, {0x41, 0x41}, Encoding::Utf16LeNoBom, false, at(0)},
      {"\x00\x41\x41\x41\x41"sv, {0x41, 0x41}, Encoding::Utf16LeNoBom, true, at(2)},
      {"\x41\x41\x41\x41\x00"sv, {0x41, 0x41}, Encoding::Utf16LeNoBom, true, at(2)},
  };
  for (const Case& c : cases) {
    put(c.content);
    // Both directions start inclusively from their own end of the file, so no expected answer is
    // wrapped.
    EXPECT_EQ(find(c.pattern, c.backwards ? max_u64 : 0, c.backwards, true, c.encoding), c.want)
        << ::testing::PrintToString(c.pattern);
  }
}

TEST_F(ByteSearchTest, DoubleByteEncodingsMatchOnlyAtCharacterStarts) {
  struct Case {
    const char* name;
    std::string_view content;
    ByteList pattern;
    Encoding encoding;
    // The two differ when several character starts match: in 61 82 60 82 60 the pair 82 60 is
    // found at 1 going forward and at 3 going backward.
    std::optional<ByteMatch> forward, backward;  // from the start and from the end
  };
  // Only the start of an occurrence has to be a character start; 81 30 is accepted at 0 although
  // the four-byte character goes on after it. In the eight-byte GBK case the pattern also occurs
  // at 2, inside the first character, so only 0 and 4 count. The literal 85 40 is split before "A"
  // because A is a hex digit and would otherwise be read as part of the escape.
  const Case cases[] = {
      // Shift_JIS 82 60 82 60 (two full-width A): 60 82 starts inside the first one.
      {"shift-jis trail", "\x82\x60\x82\x60"sv, {0x60, 0x82}, Encoding::ShiftJis, std::nullopt, std::nullopt},
      {"shift-jis after sync", "a\x82\x60\x82\x60"sv, {0x82, 0x60}, Encoding::ShiftJis, at(1), at(3)},
      // An unmapped pair with an ASCII trail: the trail is read again as ASCII.
      {"shift-jis bad ascii trail",
       "\x85\x40"
       "A"sv,
       {0x40, 0x41},
       Encoding::ShiftJis,
       at(1),
       at(1)},
      // An unmapped pair with a high trail is one bad character of two bytes.
      {"shift-jis bad high trail", "\x85\x81\x81\x40"sv, {0x81, 0x81}, Encoding::ShiftJis, std::nullopt, std::nullopt},
      {"euc-kr trail", "\xB0\xA1\xB0\xA1"sv, {0xA1, 0xB0}, Encoding::EucKr, std::nullopt, std::nullopt},
      {"big5 trail", "\xA4\x40\xA4\x40"sv, {0x40, 0xA4}, Encoding::Big5, std::nullopt, std::nullopt},
      // GBK: 81 30 81 30 is one four-byte gb18030 character.
      {"gbk four bytes", "\x81\x30\x81\x30"sv, {0x81, 0x30}, Encoding::Gbk, at(0), at(0)},
      {"gbk two four-byte",
       "\x81\x30\x81\x30\x81\x30\x81\x30"sv,
       {0x81, 0x30, 0x81, 0x30},
       Encoding::Gbk,
       at(0),
       at(4)},
      // 81 30 41: not four bytes, so 81 stands alone and 30 starts a character.
      {"gbk broken four bytes", "\x81\x30\x41"sv, {0x30, 0x41}, Encoding::Gbk, at(1), at(1)},
      {"gbk digit after four bytes", "\x81\x30\x81\x30\x30"sv, {0x30}, Encoding::Gbk, at(4), at(4)},
      {"windows1251 is single byte", "\x82\x60\x82\x60"sv, {0x60, 0x82}, Encoding::Windows1251, at(1), at(1)},
  };
  for (const Case& c : cases) {
    put(c.content);
    // Forward and backward are both checked because a backward search still has to learn where
    // characters begin, which depends on the bytes in front.
    EXPECT_EQ(find(c.pattern, 0, false, true, c.encoding), c.forward) << c.name;
    EXPECT_EQ(find(c.pattern, max_u64, true, true, c.encoding), c.backward) << c.name;
  }
  // Without the encoding the same bytes match anywhere.
  put("\x82\x60\x82\x60");
  EXPECT_EQ(find({0x60, 0x82}, 0, false, true), at(1));
}

TEST_F(ByteSearchTest, CharacterStartsAcrossLongStretchesWithoutSyncBytes) {
  // Full-width letters only: no byte below 0x40 for 300 KiB. Occurrences of
  // 60 82 60 lie at every odd offset, all inside a character.
  std::string content;
  for (int i = 0; i < 150'000; ++i) content += "\x82\x60";
  // The pairs fill offsets 0 to 299,999, so this backquote sits at 300,000, directly after a
  // complete character, and is itself a character start.
  content += "\x60\x82\x60";  // a backquote, then a full-width A
  put(content);
  const std::uint64_t real = content.size() - 3;
  // Going forward, 149,999 occurrences at the odd offsets 1 to 299,997 must be refused before this
  // one is accepted.
  EXPECT_EQ(find({0x60, 0x82, 0x60}, 0, false, true, Encoding::ShiftJis), at(real));
  EXPECT_EQ(find({0x60, 0x82, 0x60}, max_u64, true, true, Encoding::ShiftJis), at(real));
  // An exclusive search back from the only valid occurrence finds nothing before it, wraps and
  // comes back to the same offset.
  EXPECT_EQ(find({0x60, 0x82, 0x60}, real, true, false, Encoding::ShiftJis), at(real, true));
  // Every pair is found on its own start, from deep inside the stretch.
  EXPECT_EQ(find({0x82, 0x60}, 200'001, false, true, Encoding::ShiftJis), at(200'002));
  // 200,001 is the second byte of a pair, so the nearest start at or before it is 200,000.
  EXPECT_EQ(find({0x82, 0x60}, 200'001, true, true, Encoding::ShiftJis), at(200'000));
}

TEST_F(ByteSearchTest, OccurrencesAcrossWindowSeamsAreFound) {
  const ByteList pattern{0xDE, 0xAD, 0xBE, 0xEF};
  // The offsets put one, three, none and two of the four bytes in front of a multiple of the
  // window; the last lies in the short piece after the third multiple.
  for (std::uint64_t offset : {window - 1, window - 3, window, 2 * window - 2, 3 * window + 5}) {
    // The zero filler shares no byte with the pattern, so there is exactly one occurrence and each
    // expected offset is unambiguous.
    std::string content(3 * window + 64, '\0');
    std::copy(pattern.begin(), pattern.end(), content.begin() + static_cast<std::ptrdiff_t>(offset));
    put(content);
    EXPECT_EQ(find(pattern, 0, false, true), at(offset)) << offset;
    EXPECT_EQ(find(pattern, max_u64, true, true), at(offset)) << offset;
    // Starting just past the only occurrence, in either direction, forces the wrapped part of the
    // search to cross the same seam.
    EXPECT_EQ(find(pattern, offset, true, false), at(offset, true)) << offset;
    EXPECT_EQ(find(pattern, offset + 1, false, true), at(offset, true)) << offset;
  }
}

TEST_F(ByteSearchTest, AgreesWithAPlainScanOnRandomData) {
  // The fixed seed makes every run produce the same rounds, so a reported round number can be
  // reproduced.
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    // The first 20 rounds stay within 64 bytes to stress the edges; the rest may span up to three
    // windows.
    const std::size_t size = 1 + random() % (round < 20 ? 64 : 3 * window);
    std::string content(size, '\0');
    // Three letters give frequent and overlapping hits, and 0x80 brings in a byte that is negative
    // where char is signed.
    for (char& c : content) c = static_cast<char>("ab\x80"[random() % 3]);
    put(content);
    ByteList pattern(1 + random() % 4);
    for (auto& b : pattern) b = static_cast<std::uint8_t>("ab\x80"[random() % 3]);
    // Reaches size + 1, so cursors at and beyond the end are drawn as well.
    const std::uint64_t cursor = random() % (size + 2);
    const bool backwards = random() % 2;
    const bool inclusive = random() % 2;
    const auto encoding = random() % 2 ? std::optional(Encoding::Utf16Le) : std::nullopt;
    // The content carries no UTF-16 mark on purpose or otherwise checked, yet the reference skips
    // two bytes whenever the encoding is given: the encoding alone decides, not the bytes found.
    const std::uint64_t bom = encoding ? 2 : 0, unit = encoding ? 2 : 1;
    std::vector<std::uint64_t> hits;
    // Written as a sum because size - pattern.size() would wrap round for a pattern longer than
    // the content.
    for (std::uint64_t p = 0; p + pattern.size() <= size; ++p) {
      // Both sides are compared as unsigned bytes; 0x80 held in a signed char would be -128 and
      // never equal 128.
      if (p >= bom && (p - bom) % unit == 0 &&
          std::equal(pattern.begin(), pattern.end(), content.begin() + p,
                     [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
        hits.push_back(p);
      }
    }
    // Folds the four bound rules into one limit: forward wants the first hit at or above k,
    // backward the last hit below k. Cursor 5 gives 5 for forward inclusive and backward
    // exclusive, and 6 for the other two.
    const std::uint64_t k = inclusive == backwards ? cursor + 1 : cursor;
    std::optional<ByteMatch> want;
    if (!backwards) {
      auto it = std::lower_bound(hits.begin(), hits.end(), k);
      if (it != hits.end()) want = at(*it);
      else if (!hits.empty()) want = at(hits.front(), true);
    } else {
      // lower_bound gives the first hit not below k, so the one before it is the answer. With hits
      // 0 and 2 and k = 2 it points at 2 and the answer is 0.
      auto it = std::lower_bound(hits.begin(), hits.end(), k);
      if (it != hits.begin()) want = at(*std::prev(it));
      else if (!hits.empty()) want = at(hits.back(), true);
    }
    EXPECT_EQ(find(pattern, cursor, backwards, inclusive, encoding), want) << "round " << round;
  }
}

TEST_F(ByteSearchTest, OneByteRepeatedPatternsStayFast) {
  // 00 x 200 then 01 over 8 MiB of zeros: every position is a candidate.
  std::string content(8 << 20, '\0');
  put(content);
  ByteList pattern(200, 0);
  pattern.back() = 0;
  // The single 01 in the middle occurs nowhere in the content, so no offset matches, yet each
  // offset far enough from the end agrees for 100 bytes first. Comparing afresh at every offset
  // would cost over 800 million byte comparisons.
  pattern[100] = 1;
  EXPECT_EQ(find(pattern, 0, false, true), std::nullopt);
  // From 0 backward only offset 0 lies inside the bound, so nearly the whole file is searched in
  // the wrapped part.
  EXPECT_EQ(find(pattern, 0, true, true), std::nullopt);
}

TEST_F(ByteSearchTest, StampGuards) {
  put("abcabc");
  const std::string before = stamp();
  // One extra character is enough: the stamp is compared as a whole, and the content, which does
  // contain the pattern, is not consulted.
  auto stale = find_bytes(path, before + "x", ByteList{'a'}, 0, false, true, std::nullopt);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "File changed on disk. Reopen it before searching.");

  const std::string folder = dir / "folder";
  ::mkdir(folder.c_str(), 0700);
  // The stamp belongs to data.bin, yet the answer names the directory, so this check comes before
  // the stamp comparison.
  auto not_regular = find_bytes(folder, before, ByteList{'a'}, 0, false, true, std::nullopt);
  ASSERT_FALSE(not_regular);
  EXPECT_EQ(not_regular.error(), "Is a directory (os error 21)");

  const std::string fifo = dir / "fifo";
  ::mkfifo(fifo.c_str(), 0600);
  // An ordinary blocking open of a FIFO for reading waits for a writer, and there is none here.
  // The call has to answer without waiting or the test would hang.
  auto pipe = find_bytes(fifo, before, ByteList{'a'}, 0, false, true, std::nullopt);
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error(), "File changed on disk. Reopen it before searching.");
}

TEST_F(ByteSearchTest, AFileThatShrankUnderTheReadsFailsWithTheReadError) {
  put(std::string(1 << 20, 'x'));
  // Opened at full length first; the truncation through the path then shortens the same file under
  // the open handle.
  auto file = documents::open_shared_read(path).value();
  ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
  // The old size is passed in and the byte is absent, so the search must read past offset 1000. No
  // stamp is involved at this level, which is why the plain read error comes out.
  auto short_read = find_byte_pattern(file, 1 << 20, ByteList{'y'}, 0, false, true, std::nullopt);
  ASSERT_FALSE(short_read);
  EXPECT_EQ(short_read.error(), "failed to fill whole buffer");
}

TEST_F(ByteSearchTest, SparseFourGigabyteFileFindsNineDigitOffsetsAndNoticesAChangeDuringTheSearch) {
  // 4,294,967,297 bytes, all holes but the last 4 bytes.
  const std::uint64_t size = (std::uint64_t{1} << 32) + 1;
  put("");
  // Extending an existing file with truncate leaves a hole, so little disk space is needed on file
  // systems that support holes. put("") had to create the file first.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size - 4)), 0);
  {
    // Append mode places the four bytes at size - 4, and closing flushes them before any search or
    // stamp reads the file.
    std::FILE* out = std::fopen(path.c_str(), "ab");
    ASSERT_NE(out, nullptr);
    std::fwrite("\x01\x02\x03\x04", 1, 4, out);
    std::fclose(out);
  }
  EXPECT_EQ(find({0x02, 0x03, 0x04}, size - 3, true, true), at(size - 3));
  // The match joins the last byte of the hole to the first written byte, at 4,294,967,292.
  EXPECT_EQ(find({0x00, 0x01}, max_u64, true, true), at(size - 5));

  // The whole file is read when the pattern is absent; its time is touched
  // shortly after the search began.
  const std::string before = stamp();
  std::thread toucher([&] {
    // The touch has to land after the opening stamp check and before the last read; reading 4 GiB
    // is what leaves room for it. Only the times change, not the size or the bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
  });
  auto changed = find_bytes(path, before, ByteList{0x05}, 0, false, true, std::nullopt);
  // Joined before the assertion, because ASSERT_FALSE returns from the test on failure and
  // destroying a joinable thread ends the process.
  toucher.join();
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), "File changed during the search. Reopen it before searching.");
}

}  // namespace
}  // namespace bq::large
