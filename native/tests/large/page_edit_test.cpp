/*
 * Checks that replacing one 64 KiB page of a large file changes the page's bytes and nothing
 * around them, apart from a CR added where a seam would otherwise merge two line breaks. Each test
 * writes a file in the fixture's temporary folder, takes its stamp, passes that stamp to the save
 * and then reads the result back from disk. The stamp has to be taken after the last write, since
 * a save against an outdated one is refused unless a matching content hash comes with it. The last
 * test sends the same save as a JSON command.
 */
#include "large/page_edit.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include "documents/checksum.h"
#include "documents/file_test_support.h"
#include "large/line_index.h"

namespace bq::large {
namespace {

using documents::Encoding;
using testing::call_command;
using testing::read_file;
using testing::TempFolder;
using testing::temporary_files;
using testing::write_file;

// Expected both for a stale stamp without a hash and for a stale stamp whose hash does not match
// the file.
constexpr const char* conflict_text = "File changed on disk. Use Save As to keep your edits.";
constexpr std::uint64_t page = 65536;

std::string stamp_of(const std::string& path) { return documents::stamp_path(path).value(); }

std::string sha256(std::string_view bytes) { return documents::sha256_hex(testing::bytes_of(bytes)).value(); }

// `encode_text` puts the encoding's byte-order mark first, so the mark is cut off here; pieces
// joined in the middle of a file must not carry one.
std::string encoded(std::string_view text, Encoding encoding) {
  documents::Bytes bytes = documents::encode_text(text, encoding).value();
  std::size_t bom = documents::bom_length(encoding);
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(bom), bytes.end());
}

// Only the total from the lookup is used. The stamp is read anew on each call, so this works both
// before and after a save.
std::uint64_t line_count(const std::string& path, Encoding encoding) {
  return large_text_line_at(path, stamp_of(path), encoding, 0).value().lines;
}

// LF, CR LF and a lone CR each count once.
std::uint64_t breaks_in(std::string_view text) {
  std::uint64_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF is skipped and its LF counted, so "a\r\nb\r" gives 2: one at the LF and
    // one at the CR that ends the text.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++breaks;
  }
  return breaks;
}

class PageEditTest : public ::testing::Test {
 protected:
  TempFolder dir;
  // Has to stay below `dir`, because members are initialized in order of declaration and this one
  // is built from the folder.
  std::string path = dir / "large.txt";

  // A file whose second page [65,536, 131,072) is preceded by a lone CR and
  // followed by an LF, each one code unit wide.
  std::string seam_file(Encoding encoding) {
    // Encoding an empty text yields just the mark, or nothing for an encoding without one. The
    // mark counts towards the first 65,536 bytes, so the page border stays in place.
    documents::Bytes mark = documents::encode_text("", encoding).value();
    std::string bytes(mark.begin(), mark.end());
    const std::size_t unit = documents::code_unit_size(encoding);
    std::string a = encoded("a", encoding), b = encoded("b", encoding);
    while (bytes.size() < page - unit) bytes += a;
    // The fill stops one code unit short of the border, so this CR ends exactly at 65,536; in
    // UTF-32 it takes bytes 65,532 to 65,535.
    bytes += encoded("\r", encoding);
    while (bytes.size() < 2 * page) bytes += b;
    bytes += encoded("\n", encoding);
    for (int i = 0; i < 1000; ++i) bytes += encoded("d", encoding);
    return bytes;
  }
};

// New text at the seams: a CR is added where the text would join the file's
// lone CR or LF into one CR LF, and the bytes around the page stay as they were.
TEST_F(PageEditTest, SeamsKeepTheLineBreaksAndTheBytesAroundThePage) {
  struct Case {
    Encoding encoding;
    const char* text;
    const char* written;  // what takes the page's place
  };
  // With the empty text the file's CR and LF would meet and two breaks would become one. The added
  // CR gives CR, CR LF, which is still two. "\r\n" needs no addition: after the file's CR comes
  // another CR, and before the file's LF comes an LF.
  const std::vector<Case> cases = {
      {Encoding::Utf8, "plain", "plain"},
      {Encoding::Utf8, "ends with CR\r", "ends with CR\r\r"},
      {Encoding::Utf8, "\nbegins with LF", "\r\nbegins with LF"},
      {Encoding::Utf8, "\nboth\r", "\r\nboth\r\r"},
      {Encoding::Utf8, "", "\r"},
      {Encoding::Utf8, "\r\n", "\r\n"},
      {Encoding::Utf16Le, "\nx\r", "\r\nx\r\r"},
      {Encoding::Utf16BeNoBom, "", "\r"},
      {Encoding::Utf32Be, "y\r", "y\r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(documents::encoding_wire_name(c.encoding)) + " " + testing::shell_quoted(c.text));
    const std::string before = seam_file(c.encoding);
    write_file(path, before);
    const std::uint64_t lines_before = line_count(path, c.encoding);
    const std::uint64_t start = page, end = 2 * page;

    // The two empty options are the backup mode and the expected content hash, so the stamp alone
    // decides whether the save goes ahead.
    auto saved = save_text_page(path, page, stamp_of(path), c.encoding, c.text, std::nullopt, std::nullopt);
    ASSERT_TRUE(saved) << saved.error();
    const std::string after = read_file(path);
    const std::string written = encoded(c.written, c.encoding);
    ASSERT_EQ(saved->size, after.size());
    // Asserted rather than expected, because the `substr` calls below throw when their start lies
    // past the end of the string.
    ASSERT_EQ(after.size(), before.size() - (end - start) + written.size());
    EXPECT_EQ(saved->stamp, stamp_of(path));
    EXPECT_FALSE(saved->content_hash);
    EXPECT_EQ(sha256(std::string_view(after).substr(0, start)), sha256(std::string_view(before).substr(0, start)));
    EXPECT_EQ(after.substr(start, written.size()), written);
    EXPECT_EQ(sha256(std::string_view(after).substr(start + written.size())),
              sha256(std::string_view(before).substr(end)));

    // Counts the breaks of `text`, not of `written`: an added CR must keep the file's own breaks
    // apart without showing up as an extra line.
    EXPECT_EQ(line_count(path, c.encoding), lines_before + breaks_in(c.text)) << "line breaks as the user sees them";
    EXPECT_TRUE(temporary_files(dir.path()).empty());
  }
}

TEST_F(PageEditTest, APageAtTheStartKeepsTheByteOrderMark) {
  write_file(path,
             "\xEF\xBB\xBF"
             "first\nsecond\n");
  // The file is shorter than a page, so everything after the mark is replaced. The result is 3
  // bytes of mark, one LF and 3 letters, 7 in all.
  auto saved = save_text_page(path, 0, stamp_of(path), Encoding::Utf8Bom, "\nnew", std::nullopt, std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(path), "\xEF\xBB\xBF\nnew") << "no second mark and no seam CR before the first line";
  EXPECT_EQ(saved->size, 7u);
}

TEST_F(PageEditTest, TheTextMayHoldUpToTwoMebibytes) {
  write_file(path, "small page");
  // The limit is inclusive: exactly `max_page_text` bytes are accepted and one more is refused.
  // The stamp is taken again for the second call because the first one rewrote the file.
  const std::string most(max_page_text, 'x');
  auto accepted = save_text_page(path, 0, stamp_of(path), Encoding::Utf8, most, std::nullopt, std::nullopt);
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(accepted->size, max_page_text);
  auto refused = save_text_page(path, 0, stamp_of(path), Encoding::Utf8, most + "x", std::nullopt, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "A page can hold up to 2 MiB of replacement text.");
}

TEST_F(PageEditTest, Refusals) {
  write_file(path, "content\n");
  const std::string stamp = stamp_of(path);
  struct Case {
    const char* name;
    std::string path;
    std::uint64_t offset;
    std::string stamp;
    Encoding encoding;
    std::string text;
    std::string error;
  };
  // "content\n" is 8 bytes long, so offset 8 is the first one with nothing to replace. The last
  // case is a euro sign, which ISO-8859-1 lacks.
  const std::vector<Case> cases = {
      {"missing file", dir / "missing.txt", 0, stamp, Encoding::Utf8, "x", "The file no longer exists on disk."},
      {"stale stamp", path, 0, "8:SystemTime { intervals: 1 }", Encoding::Utf8, "x", conflict_text},
      {"offset at the end", path, 8, stamp, Encoding::Utf8, "x", "The page has no file content to edit."},
      {"offset far past the end", path, 1ull << 62, stamp, Encoding::Utf8, "x",
       "The page has no file content to edit."},
      {"character the encoding lacks", path, 0, stamp, Encoding::Latin1, "\xE2\x82\xAC",
       "ISO-8859-1 cannot represent '\xE2\x82\xAC'. Choose a Unicode encoding."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = save_text_page(c.path, c.offset, c.stamp, c.encoding, c.text, std::nullopt, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), c.error);
    // Reads the fixture's file, not `c.path`, so the missing-file case also proves that its
    // neighbour was left alone.
    EXPECT_EQ(read_file(path), "content\n");
    EXPECT_TRUE(temporary_files(dir.path()).empty());
  }
}

TEST_F(PageEditTest, AnOutdatedStampWithTheSameContentHashSavesAgainstTheCurrentStamp) {
  write_file(path, "same bytes\n");
  const std::string old_stamp = stamp_of(path);
  // Moves only the file times, so the stamp differs while the bytes, and with them the hash, stay
  // the same.
  struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
  ASSERT_NE(stamp_of(path), old_stamp);

  auto wrong = save_text_page(path, 0, old_stamp, Encoding::Utf8, "new", std::nullopt, sha256("other"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), conflict_text);
  // Relies on the refused save above having left the file unchanged, as the hash given here is
  // that of the original bytes. The backup must hold those bytes too.
  auto saved =
      save_text_page(path, 0, old_stamp, Encoding::Utf8, "new", documents::SaveBackup::Append, sha256("same bytes\n"));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(read_file(path + ".bak"), "same bytes\n");
}

TEST_F(PageEditTest, SaveTextPageAnswersThroughTheDispatcher) {
  write_file(path, "old text");
  nlohmann::json call = {{"command", "save_text_page"},
                         {"args",
                          {{"path", path},
                           {"offset", 0},
                           {"expected", stamp_of(path)},
                           {"encoding", "utf8"},
                           {"text", "new text"},
                           {"backup", nullptr},
                           {"expectedHash", nullptr}}}};
  auto saved = call_command(call.dump());
  ASSERT_TRUE(saved) << saved.error();
  // The dumps are compared as text, so the order of the keys counts: `stamp` comes before `size`.
  // The stamp is read after the save and must be the new file's.
  EXPECT_EQ(saved->dump(), nlohmann::ordered_json({{"stamp", stamp_of(path)}, {"size", 8}}).dump()) << "no contentHash";
  // `expected` still holds the stamp from before the save, yet the error must name the encoding.
  call["args"]["encoding"] = "utf7";
  auto unknown = call_command(call.dump());
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().starts_with("invalid args `encoding` for command `save_text_page`: unknown variant"))
      << unknown.error();
}

}  // namespace
}  // namespace bq::large
