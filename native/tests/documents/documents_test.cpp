/*
 * Runs the opening, saving, hashing and path-resolving functions against real files in a temporary
 * folder, checking both the answers and what is left on disk. A few cases go through call_command
 * with JSON text, which also covers argument parsing and the shape of the answer. The save tests
 * share one pattern: write bytes, take a stamp with stamp_path, perhaps disturb the file, then
 * hand the earlier stamp to save_file. The stamp must be taken before the disturbance, because the
 * mismatch between the two is what is being tested.
 */
#include "documents/documents.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "documents/checksum.h"
#include "documents/file_test_support.h"
#include "platform/file_system.h"

namespace bq::documents {
namespace {

using testing::bytes_of;
using testing::call_command;
using testing::read_file;
using testing::TempFolder;
using testing::temporary_files;
using testing::write_file;

// Compared as exact text wherever a save or clear_read_only must refuse, so a change of wording in
// the product code has to be made here too.
constexpr const char* conflict = "File changed on disk. Use Save As to keep your edits.";

// A file of `size` bytes of ASCII lines.
void write_text_of_size(const std::string& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A line is 55 bytes, so the block grows to 19,066 lines, 1,048,630 bytes, and is then cut by
  // 54. The cut lands inside a line, which does no harm because an ASCII byte is a whole
  // character.
  std::string block;
  while (block.size() < (1 << 20)) block += "the quick brown fox jumps over the lazy dog 0123456789\n";
  block.resize(1 << 20);
  // The last round writes only what is left, so sizes need not be multiples of 1 MiB, and a size
  // of 0 leaves an empty file.
  for (std::uint64_t left = size; left > 0;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// Moves the file's times, so its stamp changes while its bytes stay.
void touch_only(const std::string& path) {
  // The access and modification times both become one billion seconds after the epoch, far from
  // the present time that a freshly written file carries.
  struct timeval times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// Dumping adds the quotes and escapes, so a path can be pasted as a value into the raw JSON
// requests below.
std::string json_text(const std::string& text) { return bridge::Json(text).dump(); }

// GoogleTest builds a new fixture object for every test, so no test sees another's folder.
class OpenFile : public ::testing::Test {
 protected:
  TempFolder dir;
};

TEST_F(OpenFile, ReadsTextWithItsStampAndHash) {
  std::string path = dir / "a.txt";
  write_file(path, "h\xC3\xA9llo\n");
  auto opened = open_file(path, std::nullopt);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->path, path);
  // Bytes are counted, not characters: the accented letter takes two, so six characters make 7.
  EXPECT_EQ(opened->size, 7u);
  EXPECT_EQ(opened->text, "h\xC3\xA9llo\n");
  EXPECT_EQ(opened->encoding, Encoding::Utf8);
  EXPECT_EQ(opened->large_text_encoding, std::nullopt);
  EXPECT_EQ(opened->content_hash, *sha256_hex(bytes_of("h\xC3\xA9llo\n")));
  EXPECT_EQ(opened->stamp, *stamp_path(path));
  EXPECT_FALSE(opened->read_only);

  ::chmod(path.c_str(), 0444);
  // Mode 0444 still allows reading, so the open succeeds and merely reports the flag.
  EXPECT_TRUE(open_file(path, std::nullopt)->read_only);
}

// On either side of the limit a different pair of fields is filled: text and encoding up to it,
// large_text_encoding alone beyond it.
TEST_F(OpenFile, SixteenMebibytesIsTextOneByteMoreIsALargeText) {
  std::string path = dir / "edge.txt";
  write_text_of_size(path, whole_file_limit);
  auto whole = open_file(path, std::nullopt);
  ASSERT_TRUE(whole) << whole.error();
  ASSERT_TRUE(whole->text);
  EXPECT_EQ(whole->text->size(), whole_file_limit);
  EXPECT_EQ(whole->encoding, Encoding::Utf8);
  EXPECT_EQ(whole->large_text_encoding, std::nullopt);

  // The temporary stream is destroyed at the end of this statement, which flushes and closes it,
  // so the extra byte is on disk before the file is opened again.
  std::ofstream(path, std::ios::app) << "x";
  auto large = open_file(path, std::nullopt);
  ASSERT_TRUE(large) << large.error();
  EXPECT_EQ(large->size, whole_file_limit + 1);
  EXPECT_EQ(large->text, std::nullopt);
  EXPECT_EQ(large->encoding, std::nullopt);
  EXPECT_EQ(large->large_text_encoding, Encoding::Utf8);
  // The answer holds no text to hash here, so the expected value comes from hashing the file
  // separately.
  auto hash = hash_file(path, std::array{Algorithm::Sha256});
  EXPECT_EQ(large->content_hash, hash->at(0).value);

  // A requested encoding is taken as it is.
  EXPECT_EQ(open_file(path, Encoding::Windows1251)->large_text_encoding, Encoding::Windows1251);
}

TEST_F(OpenFile, LargeTextsAreHashedUpTo64Mebibytes) {
  std::string sixty = dir / "sixty.txt";
  std::string seventy = dir / "seventy.txt";
  // 60 MiB is 62,914,560 bytes and 70 MiB is 73,400,320, one on each side of the 67,108,864 in the
  // test's name.
  write_text_of_size(sixty, 60u << 20);
  write_text_of_size(seventy, 70u << 20);
  auto small = open_file(sixty, std::nullopt);
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->content_hash, hash_file(sixty, std::array{Algorithm::Sha256})->at(0).value);
  auto big = open_file(seventy, std::nullopt);
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->content_hash, std::nullopt);
  EXPECT_EQ(big->large_text_encoding, Encoding::Utf8);

  // The record keeps the field, as null.
  auto answer = call_command(R"({"command":"open_file","args":{"path":)" + json_text(seventy) + "}}");
  ASSERT_TRUE(answer) << answer.error();
  // Checked apart from the null test, so an answer that drops the key cannot pass for one that
  // holds null.
  EXPECT_TRUE(answer->contains("contentHash"));
  EXPECT_TRUE((*answer)["contentHash"].is_null());
}

// Bytes that are not text are no error: the open succeeds with every text field empty, and the
// small file still gets its hash.
TEST_F(OpenFile, BytesThatAreNotText) {
  std::string small = dir / "nul.bin";
  write_file(small, std::string(4096, '\0'));
  auto opened = open_file(small, std::nullopt);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->text, std::nullopt);
  EXPECT_EQ(opened->encoding, std::nullopt);
  EXPECT_EQ(opened->large_text_encoding, std::nullopt);
  EXPECT_TRUE(opened->content_hash);

  std::string large = dir / "nul-large.bin";
  // The comma expression first creates the empty file, because truncate needs one that exists, and
  // then yields its path. Growing a file this way fills it with zero bytes, here ten past the
  // limit so that the large-file path is taken.
  ASSERT_EQ(::truncate((write_file(large, ""), large).c_str(), whole_file_limit + 10), 0);
  auto big = open_file(large, std::nullopt);
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->text, std::nullopt);
  EXPECT_EQ(big->large_text_encoding, std::nullopt);
}

TEST_F(OpenFile, ALinkOpensAsItsTargetsPath) {
  std::string target = dir / "target.txt";
  write_file(target, "x");
  std::filesystem::create_directory(dir / "links");
  std::filesystem::create_symlink(target, dir / "links/link.txt");
  auto opened = open_file(dir / "links/../links/link.txt", std::nullopt);
  ASSERT_TRUE(opened) << opened.error();
  // Both the dot-dot part and the link are gone from the answer. The comparison holds only if the
  // temporary folder's own path contains no links.
  EXPECT_EQ(opened->path, target);
  EXPECT_EQ(opened->stamp, *stamp_path(target));
}

TEST_F(OpenFile, Refusals) {
  std::string missing = dir / "missing.txt";
  EXPECT_EQ(open_file("missing.txt-not-here", std::nullopt).error(),
            "Couldn't open missing.txt-not-here: No such file or directory (os error 2)");
  EXPECT_EQ(open_file(missing, std::nullopt).error(),
            "Couldn't open " + missing + ": No such file or directory (os error 2)");
  // A directory's message carries no path in front, unlike that of a missing file.
  EXPECT_EQ(open_file(dir.path(), std::nullopt).error(), "Is a directory (os error 21)");
  std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nothing ever writes to this pipe, and an ordinary blocking open for reading would wait for a
  // writer, so a change that opens before checking the kind of file could hang here.
  EXPECT_EQ(open_file(fifo, std::nullopt).error(), "Select a regular file.");
  EXPECT_EQ(open_file("/dev/null", std::nullopt).error(), "Select a regular file.");
  // A lone E9 is not valid UTF-8, since it announces two more bytes and a full stop follows. The
  // file itself exists, so only its name can be the reason for the refusal.
  std::string bad_name = dir / "caf\xE9.txt";
  write_file(bad_name, "x");
  EXPECT_EQ(open_file(bad_name, std::nullopt).error(), "Path is not valid Unicode.");
}

TEST_F(OpenFile, AFileThatGrowsWhileItIsReadIsRefused) {
  std::string path = dir / "growing.txt";
  // Four mebibytes make the read long enough for the writer's small, flushed appends to land in
  // the middle of it.
  write_text_of_size(path, 4u << 20);
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    while (!stop) {
      out << "more\n";
      out.flush();
    }
  });
  int refused = 0;
  // The race is not certain on any one attempt, so up to 50 are made and the loop stops after
  // three refusals.
  for (int attempt = 0; attempt < 50 && refused < 3; ++attempt) {
    auto opened = open_file(path, std::nullopt);
    if (opened) {
      // An open that does get through must be consistent: the reported size and the text's length
      // agree.
      EXPECT_EQ(opened->text->size(), opened->size);
    } else {
      EXPECT_EQ(opened.error(), "File changed while opening. Open it again.");
      ++refused;
    }
  }
  // The flag must be set before the join, or the writer would loop forever. The loop above uses
  // EXPECT and not ASSERT, since returning early would destroy a thread that is still joinable and
  // end the process.
  stop = true;
  writer.join();
  EXPECT_GE(refused, 3);
}

class SaveFile : public ::testing::Test {
 protected:
  TempFolder dir;
  // Members are initialized in the order they are declared, so dir has to stay above path.
  std::string path = dir / "doc.txt";
};

TEST_F(SaveFile, WritesWithTheExpectedStampAndAnswersTheNewOne) {
  write_file(path, "old");
  auto saved = save_file({.path = path, .text = "new text", .expected = *stamp_path(path)});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(path), "new text");
  // The stamp in the answer equals a fresh one, so a caller can pass it as the expected stamp of
  // its next save.
  EXPECT_EQ(saved->stamp, *stamp_path(path));
  EXPECT_EQ(saved->size, 8u);
  EXPECT_EQ(saved->content_hash, *sha256_hex(bytes_of("new text")));
}

TEST_F(SaveFile, AMetadataChangeNeedsTheMatchingHash) {
  write_file(path, "same bytes");
  FileStamp old = *stamp_path(path);
  touch_only(path);
  // Without this check the refusals below would prove nothing if the touch had left the stamp as
  // it was.
  ASSERT_NE(*stamp_path(path), old);

  EXPECT_EQ(save_file({.path = path, .text = "edit", .expected = old}).error(), conflict);
  // Sixty-four zeros have the length of a SHA-256 in hex, so the hash is refused for its value and
  // not for its form.
  EXPECT_EQ(save_file({.path = path, .text = "edit", .expected = old, .expected_hash = std::string(64, '0')}).error(),
            conflict);
  EXPECT_EQ(read_file(path), "same bytes");

  // The stamp is still out of date, but the matching hash shows that the bytes on disk are the
  // ones the edit started from.
  auto saved =
      save_file({.path = path, .text = "edit", .expected = old, .expected_hash = *sha256_hex(bytes_of("same bytes"))});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(path), "edit");
}

TEST_F(SaveFile, ChangedBytesAreAConflictEvenWithAHash) {
  write_file(path, "version one");
  FileStamp old = *stamp_path(path);
  std::string hash = *sha256_hex(bytes_of("version one"));
  write_file(path, "version two!");
  // The hash belongs to the first version and the disk holds the second, so neither check can
  // rescue the save.
  EXPECT_EQ(save_file({.path = path, .text = "edit", .expected = old, .expected_hash = hash}).error(), conflict);
  EXPECT_EQ(read_file(path), "version two!");
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(SaveFile, AFailedReplaceLeavesTheFileAsItWas) {
  write_file(path, "original bytes");
  FileStamp stamp = *stamp_path(path);
  // Makes the first rename fail with EIO, the step that would put the new contents in place.
  platform::seams::fail_nth(platform::seams::Call::Rename, 1, EIO);
  auto saved = save_file({.path = path, .text = "never written", .expected = stamp});
  // Disarmed before any check runs, so that neither the lines below nor later tests meet the
  // planted failure.
  platform::seams::disarm_all();
  EXPECT_EQ(saved.error(), "Input/output error (os error 5)");
  EXPECT_EQ(read_file(path), "original bytes");
  // An equal stamp shows more than equal bytes: the file was not rewritten with its old contents
  // either.
  EXPECT_EQ(*stamp_path(path), stamp);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(SaveFile, AVanishedFileIsRecreatedOnlyWhenAsked) {
  write_file(path, "was here");
  FileStamp old = *stamp_path(path);
  std::filesystem::remove(path);
  // A stamp says the caller had a file open, so its absence is reported and nothing is created.
  EXPECT_EQ(save_file({.path = path, .text = "back", .expected = old}).error(), "The file no longer exists on disk.");
  EXPECT_FALSE(std::filesystem::exists(path));

  auto saved = save_file({.path = path, .text = "back", .expected = old, .recreate = true});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(path), "back");
  // Recreating never replaces a file that came back meanwhile.
  EXPECT_EQ(save_file({.path = path, .text = "again", .recreate = true}).error(), conflict);
  EXPECT_EQ(read_file(path), "back");
}

TEST_F(SaveFile, EncodingsAndTheirRefusals) {
  // With neither a stamp nor the recreate flag, a missing file is simply created, and the next
  // save overwrites it without a conflict check.
  ASSERT_TRUE(save_file({.path = path, .text = "\xC3\xA9"}));
  EXPECT_EQ(read_file(path), "\xC3\xA9");  // UTF-8 without a mark
  ASSERT_TRUE(save_file({.path = path, .text = "\xC3\xA9", .encoding = Encoding::Utf16Le}));
  // The length is given because the last byte is zero, where a plain C string would end one byte
  // early.
  EXPECT_EQ(read_file(path), std::string("\xFF\xFE\xE9\x00", 4));

  FileStamp before = *stamp_path(path);
  auto refused = save_file({.path = path, .text = "\xE2\x82\xAC", .expected = before, .encoding = Encoding::Latin1});
  EXPECT_EQ(refused.error(), "ISO-8859-1 cannot represent '\xE2\x82\xAC'. Choose a Unicode encoding.");
  // The unchanged stamp shows that the text is refused before the file is touched.
  EXPECT_EQ(*stamp_path(path), before);
}

TEST_F(SaveFile, BackupModesThroughTheDispatcher) {
  write_file(path, "first");
  std::string args = R"("path":)" + json_text(path) + R"(,"text":"second","backup":"append")";
  auto saved = call_command(R"({"command":"save_file","args":{)" + args + "}}");
  ASSERT_TRUE(saved) << saved.error();
  // Append adds to the whole name, giving doc.txt.bak, while replace swaps the extension, giving
  // doc.bak. Each backup holds the contents from just before its save.
  EXPECT_EQ(read_file(path + ".bak"), "first");
  EXPECT_EQ(read_file(path), "second");
  // Pins two things about the JSON: stamp is the first key, and its value is a string.
  EXPECT_EQ(saved->dump().substr(0, 10), R"({"stamp":")");
  EXPECT_EQ((*saved)["size"], 6);
  EXPECT_EQ((*saved)["contentHash"], *sha256_hex(bytes_of("second")));

  // A null for an optional argument is accepted like one left out.
  std::string replace = R"("path":)" + json_text(path) + R"(,"text":"third","backup":"replace","recreate":null)";
  ASSERT_TRUE(call_command(R"({"command":"save_file","args":{)" + replace + "}}"));
  EXPECT_EQ(read_file(dir / "doc.bak"), "second");

  auto unknown = call_command(R"({"command":"save_file","args":{"path":"x","text":"","backup":"copy"}})");
  EXPECT_EQ(unknown.error(),
            "invalid args `backup` for command `save_file`: unknown variant `copy`, expected `append` or `replace`");
  auto missing = call_command(R"({"command":"save_file","args":{"path":"x"}})");
  EXPECT_EQ(missing.error(),
            "invalid args `text` for command `save_file`: command save_file missing required key text");
}

TEST_F(SaveFile, ContentHashOfAGuardedFile) {
  write_file(path, "hash me");
  FileStamp stamp = *stamp_path(path);
  EXPECT_EQ(hash_file_guarded(path, stamp), *sha256_hex(bytes_of("hash me")));
  touch_only(path);
  // The bytes are the same, but a moved stamp is enough to refuse; there is no fallback on
  // contents as in save_file.
  EXPECT_EQ(hash_file_guarded(path, stamp).error(), "The file changed before hashing.");
  EXPECT_EQ(hash_file_guarded(dir / "missing", stamp).error(), "No such file or directory (os error 2)");
}

TEST_F(SaveFile, ClearReadOnly) {
  write_file(path, "locked");
  ::chmod(path.c_str(), 0444);
  // Taken after the chmod, which itself changes the file's metadata.
  FileStamp stamp = *stamp_path(path);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // lets the change time move
  auto cleared = clear_read_only(path, stamp);
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_NE(*cleared, stamp);
  EXPECT_EQ(*cleared, *stamp_path(path));
  struct stat st{};
  ::stat(path.c_str(), &st);
  // Only the owner's write bit is added: 0444 becomes 0644, with group and others left alone. The
  // mask drops the file type bits from the mode.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Clearing the flag moved the stamp, so the old one no longer works and callers must go on with
  // the one returned.
  EXPECT_EQ(clear_read_only(path, stamp).error(), conflict);
}

TEST_F(SaveFile, ResolveSaveDestination) {
  std::filesystem::create_directory(dir / "sub");
  write_file(dir / "sub/old.txt", "x");
  std::filesystem::create_symlink(dir / "sub/old.txt", dir / "link.txt");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.txt");
  EXPECT_EQ(resolve_save_destination(dir / "sub/../link.txt"), dir / "sub/old.txt");
  // A file that does not exist yet is allowed as long as its folder does: the folder is resolved
  // and the name is put after it.
  EXPECT_EQ(resolve_save_destination(dir / "sub/./new.txt"), dir / "sub/new.txt");
  // A link to nothing is an error, not a new file at the place it points to.
  EXPECT_EQ(resolve_save_destination(dir / "dangling.txt").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(resolve_save_destination(dir / "nofolder/new.txt").error(), "No such file or directory (os error 2)");
  // A path ending in dot-dot names no file, and that answer comes ahead of the one about the
  // missing folder.
  EXPECT_EQ(resolve_save_destination(dir / "nofolder/..").error(), "Invalid destination.");
  EXPECT_EQ(resolve_save_destination("").error(), "Invalid destination.");

  // The working directory belongs to the whole process, so it is put back at the end. The check in
  // between is an EXPECT, which lets the restoring line run even when it fails.
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir / "sub");
  EXPECT_EQ(resolve_save_destination("notes.txt"), dir / "sub/notes.txt");
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace bq::documents
