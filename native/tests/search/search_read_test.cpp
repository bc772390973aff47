/*
 * Writes small and large files to a temporary folder, reads them through read_search_text, and
 * checks the text, encoding or skip reason that comes back. Reading goes through a ReadBuffer that
 * the caller owns, so the later tests hold one buffer across reads and call shrink() between them.
 * The tests pin which bytes make a file binary, that an interrupted read carries an empty reason,
 * and that bytes asked for survive when the buffer grows.
 */
#include "search/search_read.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>

#include "../documents/file_test_support.h"

namespace bq::workspace {
namespace {

using testing::TempFolder;
using testing::write_file;

struct Read {
  std::optional<std::string> text;
  std::string reason;
  documents::Encoding encoding = documents::Encoding::Utf8;
};

// Uses a buffer of its own for each call, so the text is copied into an owning string before that
// buffer is destroyed. The callback answers false, so the read is not interrupted; a failure
// becomes an empty text plus its reason.
Read read(const std::string& path, platform::EntryKind kind = platform::EntryKind::Regular,
          const SearchScope& scope = {}) {
  ReadBuffer buffer;
  auto got = read_search_text(path, kind, scope, {}, [] { return false; }, buffer);
  if (!got) return {std::nullopt, got.error().reason};
  return {std::string(got->text()), "", got->encoding};
}

TEST(SearchRead, BlocksDecideBinaryAndTextAsTheWholeFileWould) {
  TempFolder dir;
  const std::string late_nul = std::string(600 * 1024, 'a') + std::string("\0", 1) + "tail";
  // The two control-byte inputs differ in where the bytes sit: 1000 of them at offset 0 make the
  // file binary, while 2000 after 9000 plain letters leave it text.
  const std::string many_controls = std::string(1000, '\x01') + std::string(20000, 'b');
  const std::string controls_late = std::string(9000, 'c') + std::string(2000, '\x02');  // past the sample
  const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("h\0i\0", 4);
  const std::string latin = "caf\xE9";
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> text;
    std::string reason;
  } cases[] = {
      {"text", "hello\nworld", "hello\nworld", ""},
      {"empty", "", "", ""},
      {"NUL in the first block", std::string("ab\0cd", 5), std::nullopt, "binary or unknown encoding"},
      {"NUL in a later block", late_nul, std::nullopt, "binary or unknown encoding"},
      {"control bytes at the start", many_controls, std::nullopt, "binary or unknown encoding"},
      {"control bytes after the sample", controls_late, controls_late, ""},
      {"a UTF-16 mark keeps its NUL bytes", utf16, "hi", ""},
      {"not UTF-8 is decoded", latin, "caf\u00e9", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index of the case, taken by pointer difference, names the file, so the cases do not
    // overwrite one another.
    const std::string path = dir / (std::string("f-") + std::to_string(&c - cases));
    write_file(path, c.bytes);
    const Read got = read(path);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.reason, c.reason);
    // skipped_file_reason looks at the same path separately and must agree with the reason the
    // read gave.
    EXPECT_EQ(got.reason, c.text ? "" : skipped_file_reason(path));
  }
}

TEST(SearchRead, SkipReasonsComeFromTheFirstOpen) {
  TempFolder dir;
  const std::string fifo = dir / "fifo";
  // Asserted, because a path that is missing gives "no access" too and would let the next checks
  // pass without a FIFO.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A special file is never opened: a FIFO without a writer would block.
  EXPECT_EQ(read(fifo, platform::EntryKind::Special).reason, "no access");
  // Here the caller wrongly says Regular, so the read itself has to notice the FIFO and return.
  EXPECT_EQ(read(fifo).reason, "no access");
  EXPECT_EQ(read(dir / "missing").reason, "no access");
  const std::string large = dir / "large";
  write_file(large, "x");
  // Extends the one-byte file to 17 MiB without writing the data; the size alone must refuse it.
  ASSERT_EQ(::truncate(large.c_str(), 17 * 1024 * 1024), 0);
  EXPECT_EQ(read(large).reason, "too large: 17 MB, the limit is 16 MB");
}

TEST(SearchRead, AnInterruptStopsTheReadWithoutAReason) {
  TempFolder dir;
  write_file(dir / "f", "text");
  ReadBuffer buffer;
  auto got = read_search_text(dir / "f", platform::EntryKind::Regular, {}, {}, [] { return true; }, buffer);
  ASSERT_FALSE(got.has_value());
  // The empty reason tells an interrupt apart from a file that was skipped for cause.
  EXPECT_EQ(got.error().reason, "");
}

TEST(SearchRead, ABufferGrownForALargeFileHandsItsMemoryBackAndKeepsWhatItIsAsked) {
  ReadBuffer buffer;
  // A small one is taken at the kept size at once, and kept.
  buffer.reserve(1000, 0);
  std::memcpy(buffer.data(), "abc", 3);
  buffer.shrink();
  EXPECT_EQ(buffer.capacity(), ReadBuffer::kept_size);
  buffer.reserve(ReadBuffer::kept_size + 1, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 3), "abc");
  // Index kept_size is the last byte of a block of kept_size + 1, so this write needs the grown
  // block.
  buffer.data()[ReadBuffer::kept_size] = 'Z';
  buffer.shrink();
  // The kept block again, as it was.
  EXPECT_EQ(buffer.capacity(), ReadBuffer::kept_size);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 3), "abc");
  // The large block again, for as much or more, with the bytes kept.
  std::memcpy(buffer.data(), "xyz", 3);
  // The second argument is how many leading bytes must survive: "xyz" was written to the kept
  // block and has to be carried over to the large one.
  buffer.reserve(ReadBuffer::kept_size + 1, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 3), "xyz");
  buffer.reserve(4 * ReadBuffer::kept_size, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 3), "xyz");
  EXPECT_GE(buffer.capacity(), 4 * ReadBuffer::kept_size);
}

TEST(SearchRead, OneBufferReadsLargeAndSmallFilesInTurn) {
  TempFolder dir;
  // Latin-1 files past the kept size are read whole into the grown block.
  const std::string latin_a = std::string(300 * 1024, 'a') + "caf\xE9\n";
  const std::string latin_b = std::string(700 * 1024, 'b') + "\xE0 la\n";
  const std::string small = "small\n";
  const std::string utf8_large = std::string(400 * 1024, 'u') + "\n\u00e9\n";
  ReadBuffer buffer;
  for (const auto& [name, bytes, text] : std::initializer_list<std::tuple<const char*, std::string, std::string>>{
           {"latin a", latin_a, std::string(300 * 1024, 'a') + "caf\u00e9\n"},
           {"small", small, small},
           {"latin b", latin_b, std::string(700 * 1024, 'b') + "\u00e0 la\n"},
           {"utf-8 large", utf8_large, utf8_large},
           {"latin a again", latin_a, std::string(300 * 1024, 'a') + "caf\u00e9\n"},
           {"small again", small, small},
       }) {
    SCOPED_TRACE(name);
    const std::string path = dir / "f";
    write_file(path, bytes);
    auto got = read_search_text(path, platform::EntryKind::Regular, {}, {}, [] { return false; }, buffer);
    ASSERT_TRUE(got.has_value());
    // Compared before shrink(), which gives up the grown block that the text was read into.
    EXPECT_EQ(got->text(), text);
    buffer.shrink();
  }
}

}  // namespace
}  // namespace bq::workspace
