/*
 * Checks two ways to edit a file's bytes on disk: patch_bytes overwrites a run without changing
 * the file's size, and splice_bytes takes out one run and puts in another of any length up to 256.
 * Both take the stamp of the file as the caller last saw it and refuse when it no longer fits.
 * Both hand back a new stamp, so edits and their undo can be chained. The tests compare content,
 * stamps and exact error texts, look for leftover temporary files after refusals, and finally send
 * both edits through the command dispatcher as JSON.
 */
#include "large/byte_edit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <random>

#include "documents/checksum.h"
#include "documents/file_test_support.h"
#include "documents/safe_write.h"
#include "large/stream_copy.h"

namespace bq::large {
namespace {

using testing::call_command;
using testing::read_file;
using testing::TempFolder;
using testing::temporary_files;
using testing::write_file;

using ByteList = std::vector<std::uint8_t>;

// The error texts are compared whole, so a change of wording in the code under test has to be made
// here too. Patch and splice use different texts for the same kind of refusal.
constexpr const char* overwrite_text = "The edit must overwrite existing bytes (1–256 at a time).";
constexpr const char* patch_changed_text = "File changed on disk. Reopen it before editing.";
constexpr const char* previous_text = "The bytes at the match offset changed. Search again.";
constexpr const char* splice_range_text = "Choose 1–256 bytes to insert, replace, or delete.";
constexpr const char* splice_changed_text = "The file changed. Reopen it before editing bytes.";
constexpr const char* mismatch_text = "The bytes at this offset do not match. Review the edit again.";
constexpr std::uint64_t limit = max_splice_file_size;

// Take the stamp after the last write to the file, since an earlier one is refused as stale. A
// failure throws from value() and fails the test.
std::string stamp_of(const std::string& path) { return documents::stamp_path(path).value(); }

std::string hash_of(const std::string& path) {
  std::string bytes = read_file(path);
  return documents::sha256_hex(testing::bytes_of(bytes)).value();
}

ByteList bytes(std::string_view text) { return ByteList(text.begin(), text.end()); }

std::string random_text(std::size_t size, unsigned seed) {
  // The standard fixes the output of mt19937 for a given seed, so each run tests the same bytes.
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

class ByteEditTest : public ::testing::Test {
 protected:
  TempFolder dir;
  // Built from dir, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  std::string path = dir / "data.bin";

  // The file is what it was and no temporary sibling is left over.
  void expect_untouched(const std::string& before) {
    EXPECT_EQ(read_file(path), before);
    EXPECT_TRUE(temporary_files(dir.path()).empty());
  }
};

TEST_F(ByteEditTest, PatchOverwritesOneToTwoHundredFiftySixBytesInPlace) {
  write_file(path, std::string(300, 'a'));
  auto one = patch_bytes(path, 0, bytes("Z"), stamp_of(path), std::nullopt, std::nullopt);
  ASSERT_TRUE(one) << one.error();
  // The returned stamp is that of the file as it now is. The next patch relies on this and passes
  // it on without asking the disk again.
  EXPECT_EQ(*one, stamp_of(path));
  EXPECT_EQ(read_file(path), "Z" + std::string(299, 'a'));

  ByteList run(256, 'b');
  // The run covers offsets 44 to 299, because 44 + 256 = 300 is the file's size. One byte further
  // would be refused.
  auto full = patch_bytes(path, 44, run, *one, std::nullopt, std::nullopt);
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(read_file(path), "Z" + std::string(43, 'a') + std::string(256, 'b')) << "ends exactly at the end";
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(ByteEditTest, PatchRefusesEditsOutsideTheExistingBytes) {
  write_file(path, "0123456789");
  const std::string stamp = stamp_of(path);
  struct Case {
    const char* name;
    std::uint64_t offset;
    ByteList bytes;
  };
  // The end of the edit is offset plus length and must not pass the size of 10: 10 + 1 and 9 + 2
  // both give 11. In the last case the 64-bit sum wraps round, from 2^64 - 2 plus 3 to 1, which
  // would look like a valid end if the check simply added the two.
  const std::vector<Case> cases = {
      {"no bytes", 0, {}},
      {"257 bytes", 0, ByteList(257, 'x')},
      {"at the end", 10, bytes("x")},
      {"past the end", 9, bytes("xy")},
      {"offset near the largest value", std::numeric_limits<std::uint64_t>::max() - 1, bytes("xyz")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto patched = patch_bytes(path, c.offset, c.bytes, stamp, std::nullopt, std::nullopt);
    ASSERT_FALSE(patched);
    EXPECT_EQ(patched.error(), overwrite_text);
  }
  write_file(dir / "empty.bin", "");
  // An empty file has no byte to overwrite, so even offset 0 is out of range.
  auto empty = patch_bytes(dir / "empty.bin", 0, bytes("x"), stamp_of(dir / "empty.bin"), std::nullopt, std::nullopt);
  EXPECT_EQ(empty.error(), overwrite_text);
  expect_untouched("0123456789");
}

TEST_F(ByteEditTest, PatchChecksTheStampAndThePreviousBytes) {
  write_file(path, "0123456789");
  const std::string stamp = stamp_of(path);
  struct Case {
    const char* name;
    std::string stamp;
    std::optional<ByteList> previous;
    const char* error;
  };
  // Offset 4 holds "45". The second case passes just those bytes and still gets the stamp error,
  // so matching bytes do not make up for a stale stamp. "4" and "456" also agree with the file as
  // far as they go, but they are refused because their length differs from the two bytes being
  // written.
  const std::vector<Case> cases = {
      {"stale stamp", "10:SystemTime { intervals: 1 }", std::nullopt, patch_changed_text},
      {"stale stamp with previous", "10:SystemTime { intervals: 1 }", bytes("45"), patch_changed_text},
      {"other bytes", stamp, bytes("44"), previous_text},
      {"shorter previous", stamp, bytes("4"), previous_text},
      {"longer previous", stamp, bytes("456"), previous_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::span<const std::uint8_t>> previous;
    // The span owns nothing. It points into the case's own list, which outlives the call.
    if (c.previous) previous = std::span<const std::uint8_t>(*c.previous);
    auto patched = patch_bytes(path, 4, bytes("ab"), c.stamp, previous, std::nullopt);
    ASSERT_FALSE(patched);
    EXPECT_EQ(patched.error(), c.error);
    expect_untouched("0123456789");
  }
  ByteList matching = bytes("45");
  auto patched = patch_bytes(path, 4, bytes("ab"), stamp, std::span<const std::uint8_t>(matching), std::nullopt);
  ASSERT_TRUE(patched) << patched.error();
  EXPECT_EQ(read_file(path), "0123ab6789");
}

TEST_F(ByteEditTest, PatchStreamsAFileOfManyBlocksAndItsInverseRestoresIt) {
  // The extra 17 bytes here and the extra 100 in the offset keep the file's end and the edit off
  // round block boundaries.
  const std::string original = random_text(5 * 1024 * 1024 + 17, 3);
  write_file(path, original);
  const std::string original_hash = hash_of(path);
  const std::uint64_t offset = 5 * 384 * 1024 + 100;  // megabytes to copy on both sides
  // Saved before the edit, because the undo needs them and the file will no longer hold them.
  ByteList old_bytes(original.begin() + offset, original.begin() + offset + 256);
  ByteList new_bytes(256, 0x5A);

  auto patched = patch_bytes(path, offset, new_bytes, stamp_of(path), std::nullopt, std::nullopt);
  ASSERT_TRUE(patched) << patched.error();
  std::string now = read_file(path);
  ASSERT_EQ(now.size(), original.size());
  // The part before the edit, the edited run and the part after it are checked separately.
  // Comparing with 0 keeps megabytes of random bytes out of a failure message.
  EXPECT_EQ(now.compare(0, offset, original, 0, offset), 0);
  EXPECT_EQ(now.substr(offset, 256), std::string(256, 'Z'));
  EXPECT_EQ(now.compare(offset + 256, std::string::npos, original, offset + 256), 0);

  // Undo: the old bytes back, guarded by the bytes the edit wrote.
  auto undone = patch_bytes(path, offset, old_bytes, *patched, std::span<const std::uint8_t>(new_bytes), std::nullopt);
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(hash_of(path), original_hash);
  EXPECT_EQ(*undone, stamp_of(path));

  // An undo after an outside change is refused.
  write_file(path, original + "!");
  // The outside change only added "!" at the end, so old_bytes still matches at the offset and the
  // stamp alone causes the refusal.
  auto late = patch_bytes(path, offset, new_bytes, *undone, std::span<const std::uint8_t>(old_bytes), std::nullopt);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), patch_changed_text);
}

TEST_F(ByteEditTest, PatchKeepsTheSaveStepsRefusalsAndBackup) {
  auto folder = patch_bytes(dir.path(), 0, bytes("x"), "4096:x", std::nullopt, std::nullopt);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), overwrite_text) << "a folder has no bytes to overwrite";

  write_file(path, "abc");
  auto with_backup = patch_bytes(path, 1, bytes("X"), stamp_of(path), std::nullopt, documents::SaveBackup::Append);
  ASSERT_TRUE(with_backup) << with_backup.error();
  EXPECT_EQ(read_file(path), "aXc");
  // The backup holds the bytes from before the patch, under the Append name.
  EXPECT_EQ(read_file(path + ".bak"), "abc");

  ::chmod(path.c_str(), 0444);
  // The stamp is read after the chmod, so the refusal comes from the file's mode and not from a
  // stale stamp.
  auto read_only = patch_bytes(path, 1, bytes("Y"), stamp_of(path), std::nullopt, std::nullopt);
  ASSERT_FALSE(read_only);
  EXPECT_EQ(read_only.error(), documents::read_only_error(path));
  EXPECT_EQ(read_file(path), "aXc");
}

TEST_F(ByteEditTest, SpliceInsertsDeletesAndReplacesWithOtherLengths) {
  struct Case {
    const char* name;
    std::string before;
    std::uint64_t offset;
    // The bytes the caller expects at the offset, not just a count: the splice compares them with
    // the file before taking them out.
    std::string remove;
    std::string insert;
    std::string after;
  };
  // Unlike a patch, a splice may start right at the end, where an insertion appends, and may work
  // on an empty file. In "longer run" the two bytes at offset 2 go and four come in: "ab" + "1234"
  // + "ef".
  const std::vector<Case> cases = {
      {"insert", "abcdef", 2, "", "XY", "abXYcdef"},
      {"append at the end", "abc", 3, "", "!", "abc!"},
      {"delete", "abcdef", 1, "bcd", "", "aef"},
      {"longer run", "abcdef", 2, "cd", "1234", "ab1234ef"},
      {"the only byte", "a", 0, "a", "", ""},
      {"into an empty file", "", 0, "", "new", "new"},
      {"256 out, 256 in", std::string(256, 'o'), 0, std::string(256, 'o'), std::string(256, 'i'),
       std::string(256, 'i')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, c.before);
    // The file was just rewritten for this case, so the stamp is read anew each time.
    auto spliced = splice_bytes(path, c.offset, bytes(c.remove), bytes(c.insert), stamp_of(path), std::nullopt);
    ASSERT_TRUE(spliced) << spliced.error();
    EXPECT_EQ(read_file(path), c.after);
    EXPECT_EQ(spliced->size, c.after.size());
    EXPECT_EQ(spliced->stamp, stamp_of(path));
    // The result has a place for a content hash, which a splice leaves empty.
    EXPECT_FALSE(spliced->content_hash);
  }
}

TEST_F(ByteEditTest, SpliceRefusals) {
  // Length checks come before the file is opened, so a missing path does not matter.
  for (auto [remove, insert] : {std::pair<std::size_t, std::size_t>{0, 0}, {257, 0}, {0, 257}, {257, 257}}) {
    auto spliced = splice_bytes(dir / "missing.bin", 0, ByteList(remove, 'r'), ByteList(insert, 'i'), "x", {});
    ASSERT_FALSE(spliced);
    EXPECT_EQ(spliced.error(), splice_range_text);
  }

  write_file(path, "abcdef");
  const std::string stamp = stamp_of(path);
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::string remove;
    std::string stamp;
    const char* error;
  };
  // With 6 bytes, offset 6 would still be a valid append and 7 is not. "fg" at 5 matches the "f"
  // and then runs out of file. The largest offset plus 2 wraps round to 1, and this overflow has
  // an error text of its own. In the last case "a" does match, so the stamp is what fails.
  const std::vector<Case> cases = {
      {"one past the end", 7, "", stamp, mismatch_text},
      {"removal past the end", 5, "fg", stamp, mismatch_text},
      {"other bytes", 1, "bd", stamp, mismatch_text},
      {"offset overflows", std::numeric_limits<std::uint64_t>::max(), "ab", stamp, "Invalid byte offset."},
      {"stale stamp", 0, "a", "6:SystemTime { intervals: 1 }", splice_changed_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto spliced = splice_bytes(path, c.offset, bytes(c.remove), bytes("Z"), c.stamp, std::nullopt);
    ASSERT_FALSE(spliced);
    EXPECT_EQ(spliced.error(), c.error);
    expect_untouched("abcdef");
  }
  auto folder = splice_bytes(dir.path(), 0, {}, bytes("x"), "x", std::nullopt);
  ASSERT_FALSE(folder);
  // Here the system's own error comes through, while a patch of a folder reports the overwrite
  // text.
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

TEST_F(ByteEditTest, SpliceKeepsToSixteenMebibytes) {
  write_file(path, std::string(limit, 'a'));
  // The file is exactly at the limit, which is allowed in itself; one more byte is not.
  auto grow = splice_bytes(path, 0, {}, bytes("b"), stamp_of(path), std::nullopt);
  ASSERT_FALSE(grow);
  EXPECT_EQ(grow.error(), "The edit would exceed 16 MiB.");
  // The limit applies to the size after the edit, so swapping one byte for another passes on a
  // full file.
  auto same = splice_bytes(path, limit - 1, bytes("a"), bytes("b"), stamp_of(path), std::nullopt);
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->size, limit);
  auto shrink = splice_bytes(path, 0, bytes("aa"), {}, same->stamp, std::nullopt);
  ASSERT_TRUE(shrink) << shrink.error();
  EXPECT_EQ(shrink->size, limit - 2);

  write_file(path, std::string(limit + 1, 'a'));
  // The size before the edit counts as well. Taking one byte out would bring this file down to the
  // limit, yet it is refused, with a different text from the one for growing too large.
  auto too_large = splice_bytes(path, 0, bytes("a"), {}, stamp_of(path), std::nullopt);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), "Inserting or deleting bytes supports files up to 16 MiB.");
}

TEST_F(ByteEditTest, ASpliceAndItsSwappedInverseRestoreTheHash) {
  write_file(path, random_text(4096, 9));
  const std::string original_hash = hash_of(path);
  const std::string content = read_file(path);
  ByteList removed(content.begin() + 1000, content.begin() + 1010);
  ByteList inserted = bytes("inserted run of bytes");
  auto edit = splice_bytes(path, 1000, removed, inserted, stamp_of(path), std::nullopt);
  ASSERT_TRUE(edit) << edit.error();
  // 10 bytes go out and 21 come in, so the size is 4096 - 10 + 21 = 4107.
  EXPECT_EQ(edit->size, 4096u - 10 + inserted.size());
  // The undo is the same call with the two runs swapped, guarded by the stamp the edit returned.
  auto undo = splice_bytes(path, 1000, inserted, removed, edit->stamp, std::nullopt);
  ASSERT_TRUE(undo) << undo.error();
  EXPECT_EQ(hash_of(path), original_hash);
  // After the undo the removed bytes are back at offset 1000 and would match again. What refuses
  // the edit is its stamp, which dates from before the undo.
  auto stale = splice_bytes(path, 1000, removed, inserted, edit->stamp, std::nullopt);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), splice_changed_text);
}

TEST_F(ByteEditTest, CommandsAnswerThroughTheDispatcher) {
  write_file(path, "hello");
  // Bytes travel as arrays of numbers: 72 is "H" and 104 is the "h" it replaces.
  nlohmann::json patch = {{"command", "patch_bytes"},
                          {"args",
                           {{"path", path},
                            {"offset", 0},
                            {"bytes", {72}},
                            {"expected", stamp_of(path)},
                            {"previous", {104}},
                            {"backup", nullptr}}}};
  auto stamp = call_command(patch.dump());
  ASSERT_TRUE(stamp) << stamp.error();
  // A patch answers with the bare stamp string, a splice with an object.
  EXPECT_EQ(*stamp, nlohmann::ordered_json(stamp_of(path)));
  EXPECT_EQ(read_file(path), "Hello");

  // 256 does not fit in a byte. The stamp in the request is out of date by now as well, but the
  // error is about the argument, so arguments are converted before the edit is tried.
  patch["args"]["bytes"] = {256};
  auto bad = call_command(patch.dump());
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("invalid args `bytes` for command `patch_bytes`: ")) << bad.error();

  // The backup key is left out here and the command still runs, so it is optional. Offset 5 is the
  // end of "Hello" and 33 is "!", which makes this an append.
  nlohmann::json splice = {{"command", "splice_bytes"},
                           {"args",
                            {{"path", path},
                             {"offset", 5},
                             {"remove", nlohmann::json::array()},
                             {"insert", {33}},
                             {"expected", stamp_of(path)}}}};
  auto saved = call_command(splice.dump());
  ASSERT_TRUE(saved) << saved.error();
  // Comparing the dumped text also fixes the order of the keys and shows that the empty content
  // hash is left out of the answer.
  EXPECT_EQ(saved->dump(), nlohmann::ordered_json({{"stamp", stamp_of(path)}, {"size", 6}}).dump());
  EXPECT_EQ(read_file(path), "Hello!");
  // An empty "remove" list was accepted above, but leaving out a run's key altogether is an error.
  splice["args"].erase("insert");
  auto missing = call_command(splice.dump());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `insert` for command `splice_bytes`: command splice_bytes missing required key insert");
}

}  // namespace
}  // namespace bq::large
