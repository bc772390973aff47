/*
 * Checks the index that turns byte offsets into line numbers and back in large files. Small files
 * are compared with answers written out by hand, and files of several mebibytes with Reference,
 * which walks the bytes one unit at a time. A break is LF, CR or CR LF, recognised only at whole
 * code units counted from the end of the mark. Other tests look at the scan that fills the index,
 * where a CR at the end of one block must wait for the next, and at the cache, which serves an
 * index only for the same path, stamp and encoding.
 */
#include "large/line_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "documents/file_test_support.h"

namespace bq::large {
namespace {

using documents::Encoding;
using testing::call_command;
using testing::TempFolder;
using testing::write_file;

constexpr const char* reload_text = "File changed on disk. Reload before reading another page.";
// Sizes and offsets below are given in checkpoint spans, so the crowded spots fall exactly on the
// index's checkpoints.
constexpr std::uint64_t mib = line_checkpoint_span;

std::string stamp_of(const std::string& path) { return documents::stamp_path(path).value(); }

// The line starts of a file, found the plain way: one unit after another.
struct Reference {
  std::vector<std::uint64_t> starts;
  // Length of the encoding's mark, cut to the file's size for a file shorter than that.
  std::uint64_t first = 0;
  std::uint64_t unit = 1;

  // Steps by whole units from the end of the mark, so break bytes that lie across two units are
  // not seen, and an incomplete unit at the end is ignored.
  static Reference of(const std::string& bytes, Encoding encoding) {
    LineBreakCodes codes = line_break_codes(encoding);
    Reference ref;
    ref.unit = codes.unit;
    ref.first = std::min<std::uint64_t>(documents::bom_length(encoding), bytes.size());
    ref.starts.push_back(ref.first);
    auto is = [&](std::uint64_t at, const documents::Bytes& code) {
      // The length is tested first, so looking one unit past a final CR reads nothing outside the
      // string.
      return at + ref.unit <= bytes.size() && std::memcmp(bytes.data() + at, code.data(), ref.unit) == 0;
    };
    for (std::uint64_t at = ref.first; at + ref.unit <= bytes.size(); at += ref.unit) {
      if (is(at, codes.lf)) {
        ref.starts.push_back(at + ref.unit);
      } else if (is(at, codes.cr)) {
        // Skips the LF of a pair so that it is not counted again. For CR CR LF the starts are 0, 1
        // and 3: the first CR stands alone, the second joins the LF.
        if (is(at + ref.unit, codes.lf)) at += ref.unit;
        ref.starts.push_back(at + ref.unit);
      }
    }
    return ref;
  }

  std::uint64_t lines() const { return starts.size(); }

  std::uint64_t line_at(std::uint64_t offset, std::uint64_t size) const {
    // An offset inside the mark is raised to its end, which also keeps the subtraction below from
    // going under zero; one past the file is lowered to its size.
    std::uint64_t z = offset < first ? first : std::min(offset, size);
    z -= (z - first) % unit;
    return static_cast<std::uint64_t>(std::upper_bound(starts.begin(), starts.end(), z) - starts.begin());
  }

  std::uint64_t line_start(std::uint64_t line) const {
    std::uint64_t target = line == 0 ? 0 : std::min<std::uint64_t>(line, lines()) - 1;
    return starts[static_cast<std::size_t>(target)];
  }
};

class LineIndexTest : public ::testing::Test {
 protected:
  TempFolder dir;

  // Writing the same name again replaces the file, so a stamp has to be taken after this call.
  std::string file_with(std::string_view name, const std::string& bytes) {
    std::string path = dir / name;
    write_file(path, bytes);
    return path;
  }
};

struct SmallCase {
  const char* name;
  std::string bytes;
  Encoding encoding;
  // The total for the whole file, expected with every offset asked, wherever it lies.
  std::uint64_t lines;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> line_at;     // offset, line
  std::vector<std::pair<std::uint64_t, std::uint64_t>> line_start;  // line, offset
};

TEST_F(LineIndexTest, SmallFilesAnswerTheirLinesAndStarts) {
  const std::vector<SmallCase> cases = {
      {"no break", "abc", Encoding::Utf8, 1, {{0, 1}, {3, 1}, {99, 1}}, {{0, 0}, {1, 0}, {2, 0}}},
      {"empty", "", Encoding::Utf8, 1, {{0, 1}}, {{1, 0}, {2, 0}}},
      {"two LFs", "a\nb\n", Encoding::Utf8, 3, {{0, 1}, {1, 1}, {2, 2}, {4, 3}}, {{2, 2}, {3, 4}, {5, 4}}},
      {"lone CR", "a\rb", Encoding::Utf8, 2, {{1, 1}, {2, 2}}, {{2, 2}}},
      {"CR LF", "a\r\nb", Encoding::Utf8, 2, {{1, 1}, {2, 1}, {3, 2}}, {{2, 3}}},
      {"final lone CR", "a\r", Encoding::Utf8, 2, {{1, 1}, {2, 2}}, {{2, 2}, {9, 2}}},
      {"CR CR LF", "\r\r\n", Encoding::Utf8, 3, {{0, 1}, {1, 2}, {2, 2}, {3, 3}}, {{2, 1}, {3, 3}}},
      {"LF CR", "\n\r", Encoding::Utf8, 3, {{1, 2}, {2, 3}}, {{2, 1}, {3, 2}}},
      {"bom only", "\xEF\xBB\xBF", Encoding::Utf8Bom, 1, {{0, 1}, {3, 1}}, {{1, 3}, {2, 3}}},
      {"bom",
       "\xEF\xBB\xBF"
       "a\nb",
       Encoding::Utf8Bom,
       2,
       {{0, 1}, {2, 1}, {4, 1}, {5, 2}},
       {{0, 3}, {1, 3}, {2, 5}}},
      {"ibm037 LF is 0x25",
       "a\x25"
       "b\x0A",
       Encoding::Ibm037,
       2,
       {{2, 2}, {3, 2}},
       {{2, 2}}},
      // U+0D41, U+410A: bytes 0D 0A at odd offset 3 are no break; U+0A0D
      // (bytes 0D 0A at an even offset) is none either; then a real CR LF.
      {"utf16 decoys",
       std::string("\xFF\xFE\x41\x0D\x0A\x41\x0D\x0A\x0D\x00\x0A\x00z\x00", 14),
       Encoding::Utf16Le,
       2,
       {{0, 1}, {1, 1}, {3, 1}, {10, 1}, {11, 1}, {12, 2}},
       {{2, 12}}},
      {"utf16 be",
       std::string("\xFE\xFF\x00\x0A\x00\x0D", 6),
       Encoding::Utf16Be,
       3,
       {{4, 2}, {6, 3}},
       {{2, 4}, {3, 6}}},
      {"utf32 le after its mark",
       std::string("a\0\0\0\r\0\0\0\n\0\0\0", 12),
       Encoding::Utf32Le,
       2,
       {{8, 1}, {12, 2}},
       {{2, 12}}},
  };
  for (const SmallCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = file_with("small.txt", c.bytes);
    std::string stamp = stamp_of(path);
    for (auto [offset, line] : c.line_at) {
      auto position = large_text_line_at(path, stamp, c.encoding, offset);
      ASSERT_TRUE(position) << position.error();
      EXPECT_EQ(*position, (LinePosition{line, c.lines})) << "offset " << offset;
    }
    for (auto [line, offset] : c.line_start) {
      auto start = large_text_line_start(path, stamp, c.encoding, line);
      ASSERT_TRUE(start) << start.error();
      EXPECT_EQ(*start, offset) << "line " << line;
    }
  }
}

// Files of a few mebibytes with breaks crowded around the checkpoints,
// answered against the plain unit-by-unit count.
TEST_F(LineIndexTest, LargeFilesAgreeWithAPlainCountAcrossCheckpoints) {
  struct Case {
    Encoding encoding;
    std::vector<std::string> units;  // filler first, then CR, LF and look-alikes
  };
  // The look-alikes hold the bytes 0D and 0A without being breaks. In UTF-16 LE, for example, the
  // bytes 0D 0A form the single unit U+0A0D.
  const std::vector<Case> cases = {
      {Encoding::Utf8, {"x", "\r", "\n", "\xC3\xA9"}},
      {Encoding::Utf16Le,
       {std::string("x\0", 2), std::string("\r\0", 2), std::string("\n\0", 2), "\r\n", "\n\r", std::string("\0\r", 2)}},
      {Encoding::Utf16BeNoBom,
       {std::string("\0x", 2), std::string("\0\r", 2), std::string("\0\n", 2), "\r\n", std::string("\r\0", 2)}},
      {Encoding::Utf32Le,
       {std::string("x\0\0\0", 4), std::string("\r\0\0\0", 4), std::string("\n\0\0\0", 4), std::string("\r\n\0\0", 4)}},
  };
  // The fixed seed gives the same files and offsets on each run, so a failure can be repeated.
  std::mt19937 random(12);
  for (bool narrow : {false, true}) {
    seams::use_narrow_count(narrow);
    for (const Case& c : cases) {
      if (narrow && c.units[0].size() > 1) continue;  // the vector count serves one-byte units only
      SCOPED_TRACE(std::string(documents::encoding_wire_name(c.encoding)) + (narrow ? " narrow count" : ""));
      const std::size_t unit = c.units[0].size();
      // Encoding an empty text leaves just the mark, or nothing for an encoding that has none.
      documents::Bytes mark = documents::encode_text("", c.encoding).value();
      std::string bom(mark.begin(), mark.end());
      const std::uint64_t first = bom.size();
      std::string bytes = bom;
      // Four full spans after the mark plus three units, so there is still text behind the fourth
      // checkpoint.
      const std::uint64_t size = first + 4 * mib + 3 * unit;
      while (bytes.size() < size) {
        // Of 200 values, four give CR, four LF, four a look-alike and the rest filler. With six
        // units, picks 8 to 11 select entries 5, 3, 4 and 5.
        auto pick = random() % 200;
        std::size_t which = 0;
        if (pick < 4) which = 1;
        else if (pick < 8) which = 2;
        else if (pick < 12 && c.units.size() > 3) which = 3 + pick % (c.units.size() - 3);
        bytes += c.units[which];
      }
      // The two-byte UTF-8 character can overshoot by one byte, so the text is cut to the exact
      // size.
      bytes.resize(size);
      // Each mebibyte boundary gets its own pattern: CR | LF, CR | filler, LF | CR, CR | CR.
      const std::vector<std::pair<std::size_t, std::size_t>> patterns = {{1, 2}, {1, 0}, {2, 1}, {1, 1}};
      for (std::size_t k = 1; k <= patterns.size(); ++k) {
        // Spans are counted from the end of the mark, not from byte 0. The two replacements put
        // one unit on either side of the boundary and keep the length unchanged.
        std::size_t at = first + k * mib;
        bytes.replace(at - unit, unit, c.units[patterns[k - 1].first]);
        bytes.replace(at, unit, c.units[patterns[k - 1].second]);
      }
      std::string path = file_with(narrow ? "narrow.txt" : "large.txt", bytes);
      std::string stamp = stamp_of(path);
      Reference ref = Reference::of(bytes, c.encoding);

      // Includes offsets inside the mark, at the end and past it, where the answers are clamped.
      std::vector<std::uint64_t> offsets = {0, 1, size - 1, size, size + 5};
      for (std::uint64_t k = 1; k <= 4; ++k)
        for (std::uint64_t d = 0; d < 3 * unit; ++d) {
          // Runs from two units before the checkpoint to the last byte of the unit after it, so
          // offsets in the middle of a unit are asked too.
          offsets.push_back(first + k * mib - 2 * unit + d);
        }
      for (int i = 0; i < 60; ++i) offsets.push_back(random() % size);
      for (std::uint64_t offset : offsets) {
        auto position = large_text_line_at(path, stamp, c.encoding, offset);
        ASSERT_TRUE(position) << position.error();
        ASSERT_EQ(*position, (LinePosition{ref.line_at(offset, size), ref.lines()})) << "offset " << offset;
      }

      std::vector<std::uint64_t> lines = {0, 1, 2, ref.lines() - 1, ref.lines(), ref.lines() + 1};
      for (std::uint64_t k = 1; k <= 4; ++k) {
        // Asks for the line that holds the checkpoint, the one before it and the two after. Line
        // numbers start at 1, so subtracting one cannot go under zero.
        std::uint64_t around = ref.line_at(first + k * mib, size);
        for (std::uint64_t d = 0; d < 4; ++d) lines.push_back(around - 1 + d);
      }
      for (int i = 0; i < 40; ++i) lines.push_back(1 + random() % ref.lines());
      for (std::uint64_t line : lines) {
        auto start = large_text_line_start(path, stamp, c.encoding, line);
        ASSERT_TRUE(start) << start.error();
        ASSERT_EQ(*start, ref.line_start(line)) << "line " << line;
      }
    }
  }
  // The switch outlives this test, so it is put back for those that run later in the same process.
  seams::use_narrow_count(false);
}

TEST_F(LineIndexTest, CrAndLfOnBothSidesOfAReadBlockCountOnce) {
  std::string bytes(mib - 1, 'a');
  bytes += "\r\nb\r";
  std::string path = file_with("seam.txt", bytes);
  std::string stamp = stamp_of(path);
  EXPECT_EQ(large_text_line_at(path, stamp, Encoding::Utf8, mib).value(), (LinePosition{1, 3}));
  EXPECT_EQ(large_text_line_at(path, stamp, Encoding::Utf8, mib + 1).value(), (LinePosition{2, 3}));
  EXPECT_EQ(large_text_line_start(path, stamp, Encoding::Utf8, 2).value(), mib + 1);
  EXPECT_EQ(large_text_line_start(path, stamp, Encoding::Utf8, 3).value(), bytes.size());

  // Carried from one scan call to the next. Its values here are whether a CR is still waiting for
  // the unit after it, where the latest CR stands, and how many breaks have been counted.
  LineScanState state;
  auto file = documents::open_shared_read(path).value();
  LineBreakCodes codes = line_break_codes(Encoding::Utf8);
  std::vector<std::uint64_t> starts;
  ASSERT_TRUE(scan_line_breaks(file, codes, 0, mib, state, {}).value());
  EXPECT_EQ(state, (LineScanState{true, mib - 1, 0})) << "the CR waits for the next block";
  ASSERT_TRUE(scan_line_breaks(file, codes, mib, bytes.size(), state, [&](std::uint64_t, std::uint64_t at) {
                starts.push_back(at);
                return true;
              }).value());
  // One start is told for the pair, behind its LF. The CR at the end of the file is still waiting
  // and not among the counted breaks, although the index does count it as a third line.
  EXPECT_EQ(starts, (std::vector<std::uint64_t>{mib + 1}));
  EXPECT_EQ(state, (LineScanState{true, mib + 2, 1}));
}

TEST_F(LineIndexTest, ALoneCrIsToldAsSoonAsTheUnitAfterItIsSeen) {
  for (Encoding encoding : {Encoding::Utf8, Encoding::Utf16LeNoBom}) {
    SCOPED_TRACE(documents::encoding_wire_name(encoding));
    documents::Bytes bytes = documents::encode_text("a\rbcd", encoding).value();
    std::string path = file_with("lone.txt", std::string(bytes.begin(), bytes.end()));
    auto file = documents::open_shared_read(path).value();
    LineBreakCodes codes = line_break_codes(encoding);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
    LineScanState state;
    auto scanned = scan_line_breaks(file, codes, 0, bytes.size(), state, [&](std::uint64_t breaks, std::uint64_t at) {
      told.emplace_back(breaks, at);
      return true;
    });
    ASSERT_TRUE(scanned.value());
    // The break is told with the running count and the start of the next line: byte 2 in UTF-8,
    // byte 4 in UTF-16. The state keeps the CR's offset after the CR is settled.
    EXPECT_EQ(told, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2 * codes.unit}}));
    EXPECT_EQ(state, (LineScanState{false, codes.unit, 1}));
  }
}

TEST_F(LineIndexTest, AStaleStampFailsEvenWhileItsIndexIsCached) {
  std::string path = file_with("doc.txt", "one\ntwo\n");
  std::string old_stamp = stamp_of(path);
  // Puts an index for the old stamp into the cache; without this call the refusals below would not
  // involve a cached index.
  ASSERT_TRUE(large_text_line_at(path, old_stamp, Encoding::Utf8, 4));
  write_file(path, "one\ntwo\nthree\n");
  // If both contents had the same stamp, the old one would not be stale and the rest would prove
  // nothing.
  ASSERT_NE(stamp_of(path), old_stamp);

  auto at = large_text_line_at(path, old_stamp, Encoding::Utf8, 4);
  ASSERT_FALSE(at);
  EXPECT_EQ(at.error(), reload_text);
  auto start = large_text_line_start(path, old_stamp, Encoding::Utf8, 2);
  ASSERT_FALSE(start);
  EXPECT_EQ(start.error(), reload_text);
  EXPECT_EQ(large_text_line_at(path, stamp_of(path), Encoding::Utf8, 14).value(), (LinePosition{4, 4}));
}

TEST_F(LineIndexTest, TheCacheHoldsOneFileAndEachOtherKeyRebuilds) {
  std::string a = file_with("a.txt", "a\na\n");
  std::string b = file_with("b.txt", "b\n");
  std::string stamp_a = stamp_of(a);
  auto first = open_line_index(a, stamp_a, Encoding::Utf8).value();
  auto again = open_line_index(a, stamp_a, Encoding::Utf8).value();
  EXPECT_EQ(first.index, again.index) << "the same key is served from the cache";
  EXPECT_EQ(first.index->lines, 3u);

  auto other = open_line_index(b, stamp_of(b), Encoding::Utf8).value();
  EXPECT_EQ(other.index->lines, 2u);
  auto rebuilt = open_line_index(a, stamp_a, Encoding::Utf8).value();
  // first still holds the old index, so the new one cannot have been given the same address by
  // chance.
  EXPECT_NE(rebuilt.index, first.index) << "A, B, A builds A twice";
  EXPECT_EQ(first.index->lines, 3u) << "a replaced index stays whole for its holders";

  auto other_encoding = open_line_index(a, stamp_a, Encoding::Latin1).value();
  EXPECT_NE(other_encoding.index, rebuilt.index) << "the encoding is part of the key";
}

TEST_F(LineIndexTest, IndexesBuiltAtOnceFromManyThreadsAgree) {
  std::string path = file_with("shared.txt", std::string(3 * mib, '\n'));
  // Each line is a single LF, so line n starts at byte n - 1, which gives the expected answers
  // without a reference.
  std::string stamp = stamp_of(path);
  std::vector<std::thread> threads;
  // Sized before the threads start, so the elements do not move, and each thread writes only its
  // own.
  std::vector<std::uint64_t> answers(8);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // i is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, i] {
      // Odd and even threads ask with different encodings, so two keys compete for the one place
      // in the cache.
      auto start = large_text_line_start(path, stamp, i % 2 ? Encoding::Utf8 : Encoding::Latin1, mib + i);
      // A failed call leaves 0, which is none of the expected answers and so shows up in the
      // comparison.
      answers[i] = start ? *start : 0;
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], mib + i - 1);
}

TEST_F(LineIndexTest, SystemErrorsPassTheirText) {
  // The stamp matches no file, yet the system's own error is what comes back, since the file
  // cannot be read at all.
  auto missing = large_text_line_at(dir / "missing.txt", "1:x", Encoding::Utf8, 0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  auto folder = large_text_line_start(dir.path(), "1:x", Encoding::Utf8, 1);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

TEST_F(LineIndexTest, CommandsAnswerThroughTheDispatcher) {
  std::string path = file_with("cmd.txt", "a\r\nb\nc");
  nlohmann::json call = {{"command", "large_text_line_at"},
                         {"args", {{"path", path}, {"expected", stamp_of(path)}, {"encoding", "utf8"}, {"offset", 4}}}};
  auto at = call_command(call.dump());
  ASSERT_TRUE(at) << at.error();
  EXPECT_EQ(at->dump(), R"({"line":2,"lines":3})");

  call["command"] = "large_text_line_start";
  // The same call object is reused: path, stamp and encoding stay, and only the argument that
  // differs is exchanged.
  call["args"].erase("offset");
  call["args"]["line"] = 3;
  auto start = call_command(call.dump());
  ASSERT_TRUE(start) << start.error();
  EXPECT_EQ(start->dump(), "5");

  call["args"]["line"] = -1;
  auto negative = call_command(call.dump());
  ASSERT_FALSE(negative);
  // Only the beginning is compared, the part that names the argument and the command.
  EXPECT_TRUE(negative.error().starts_with("invalid args `line` for command `large_text_line_start`: "))
      << negative.error();
  // The line is made valid again, so the stale stamp is the only thing left to refuse.
  call["args"]["line"] = 1;
  call["args"]["expected"] = "stale";
  EXPECT_EQ(call_command(call.dump()).error(), reload_text);
}

}  // namespace
}  // namespace bq::large
