/*
 * Checks the text that identifies one state of a file, and the helpers that compare, split and
 * join paths. The stamp text is tested in two steps: first from hand-made StampParts with known
 * values, then on real files, where the expected text is put together from the output of the stat
 * program. Further tests cover which changes move a stamp and which paths are refused. Of the path
 * tests, only the last needs files on disk.
 */
#include "documents/file_stamp.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include "documents/file_test_support.h"
#include "documents/paths.h"

namespace bq::documents {
namespace {

using testing::TempFolder;
using testing::write_file;

// Spreads the inode over the first eight bytes of file_id, lowest byte first, so 0x1122334455 is
// written as 55, 44, 33, 22, 11.
StampParts::Identity identity(std::uint64_t volume, std::uint64_t inode) {
  StampParts::Identity id;
  id.volume = volume;
  for (int i = 0; i < 8; ++i) id.file_id[i] = static_cast<unsigned char>(inode >> (8 * i));
  return id;
}

TEST(FileStampText, FormsOfTheStamp) {
  const std::string zeros = "[00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00]";
  struct Case {
    StampParts parts;
    std::string expected;
  };
  // Size and last-write time print in decimal, change time and volume in hex without padding: 255
  // gives ff and 16 gives 10. A change time of -1 shows its 64 bits as sixteen f's, while the
  // write time keeps its sign.
  const Case cases[] = {
      {{0, 0, StampParts::Basic{0}, identity(0, 0)}, "0:SystemTime { intervals: 0 }|0:0:" + zeros},
      {{1234567, 133'497'696'001'234'567, StampParts::Basic{133'497'696'001'234'568}, identity(0xfd01, 0x1122334455)},
       "1234567:SystemTime { intervals: 133497696001234567 }|1da47727c7c9688:fd01:"
       "[55, 44, 33, 22, 11, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00]"},
      {{18446744073709551615ull, -1, StampParts::Basic{-1}, identity(0xffffffffffffffffull, 0xffffffffffffffffull)},
       "18446744073709551615:SystemTime { intervals: -1 }|ffffffffffffffff:ffffffffffffffff:"
       "[ff, ff, ff, ff, ff, ff, ff, ff, 00, 00, 00, 00, 00, 00, 00, 00]"},
      // Identifier unavailable: the change time alone.
      {{5, 10, StampParts::Basic{255}, std::nullopt}, "5:SystemTime { intervals: 10 }|ff"},
      // Basic information unavailable: the change time reads "0".
      {{5, 10, std::nullopt, identity(16, 1)},
       "5:SystemTime { intervals: 10 }|0:10:[01, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00]"},
      // Neither: the first half alone.
      {{42, 7, std::nullopt, std::nullopt}, "42:SystemTime { intervals: 7 }"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_stamp(c.parts), c.expected);
}

TEST(FileStampText, IntervalsSince1601) {
  // The gap from 1601 to 1970 is 11'644'473'600 seconds, each of ten million intervals of 100 ns.
  // In the next case 999'999'999 ns add 9'999'999 whole intervals to the 10'000'000 of one second.
  EXPECT_EQ(intervals_since_1601(0, 0), 116'444'736'000'000'000);
  EXPECT_EQ(intervals_since_1601(1, 999'999'999), 116'444'736'019'999'999);  // truncated to 100 ns
  EXPECT_EQ(intervals_since_1601(-11'644'473'600, 0), 0);
  EXPECT_EQ(intervals_since_1601(-11'644'473'601, 0), -10'000'000);
}

// The stamp of a real file, built from what the stat program reports.
std::string stamp_from_stat_program(const std::string& path) {
  // Nine decimals make the digits after the point a count of nanoseconds, so sscanf can read them
  // as a whole number: 1.000000123 gives 1 and 123. The device number serves as the volume and the
  // inode as the file identifier.
  auto out = testing::shell("stat -c '%s %.9Y %.9Z %d %i' " + testing::shell_quoted(path)).output;
  unsigned long long size, device, inode;
  long long mtime_s, mtime_ns, ctime_s, ctime_ns;
  EXPECT_EQ(std::sscanf(out.c_str(), "%llu %lld.%lld %lld.%lld %llu %llu", &size, &mtime_s, &mtime_ns, &ctime_s,
                        &ctime_ns, &device, &inode),
            7)
      << out;
  StampParts parts{size, intervals_since_1601(mtime_s, mtime_ns),
                   StampParts::Basic{intervals_since_1601(ctime_s, ctime_ns)}, identity(device, inode)};
  return format_stamp(parts);
}

TEST(FileStamps, RealFiles) {
  TempFolder dir;
  write_file(dir / "empty", "");
  write_file(dir / "some", std::string(100'000, 'x'));
  for (const char* name : {"empty", "some"}) {
    auto stamp = stamp_path(dir / name);
    ASSERT_TRUE(stamp) << stamp.error();
    EXPECT_EQ(*stamp, stamp_from_stat_program(dir / name));
    EXPECT_EQ(stamp_path(dir / name), stamp) << "an unchanged file stamps the same";
  }
  EXPECT_TRUE(stamp_path(dir / "empty")->starts_with("0:SystemTime { intervals: "));
}

TEST(FileStamps, ChangesWithMetadataAndContent) {
  TempFolder dir;
  std::string path = dir / "a.txt";
  write_file(path, "one");
  auto before = stamp_path(path);
  ASSERT_TRUE(before);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  auto after_chmod = stamp_path(path);
  EXPECT_NE(after_chmod, before) << "a chmod moves the change time";
  EXPECT_EQ(after_chmod->substr(0, after_chmod->find('|')), before->substr(0, before->find('|')))
      << "size and last-write time stay";
  // Four bytes replace three, so the stamp differs by its size even if the clock has not ticked
  // since the chmod.
  write_file(path, "four");
  EXPECT_NE(stamp_path(path), after_chmod);
}

TEST(FileStamps, RefusedPaths) {
  TempFolder dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  write_file(dir / "file", "x");
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(stamp_path(dir.path()).error(), "Is a directory (os error 21)");
  EXPECT_EQ(stamp_path(dir / "missing").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(stamp_path(dir / "link"), stamp_path(dir / "file")) << "a path through a link stamps its target";

  // A FIFO opens without blocking and is not a regular file.
  auto fifo = open_shared_read(dir / "fifo");
  ASSERT_TRUE(fifo) << fifo.error();
  EXPECT_FALSE(is_regular_file(*platform::file_info(*fifo)));
  // link_info describes the link itself, path_info the file it leads to, so the same path gives
  // two answers.
  EXPECT_FALSE(is_regular_file(*platform::link_info(dir / "link")));
  EXPECT_TRUE(is_regular_file(*platform::path_info(dir / "link")));
}

TEST(FileStamps, UnreadableFileAsUnprivilegedUser) {
  // A role is present only in the inner run, which the last line starts as another user with the
  // file's path. It must return here, before the set-up.
  if (auto role = testing::subject_role(); !role.empty()) {
    EXPECT_EQ(stamp_path(role).error(), "Permission denied (os error 13)");
    return;
  }
  TempFolder dir;
  // Others must be able to pass through the folder, or its mode and not the 0600 of the file would
  // cause the refusal.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  write_file(dir / "secret", "x");
  ASSERT_EQ(::chmod((dir / "secret").c_str(), 0600), 0);
  EXPECT_EQ(testing::run_current_test_as_nobody(dir / "secret"), 0);
}

TEST(FileStamps, ThroughTheDispatcher) {
  TempFolder dir;
  write_file(dir / "a b.txt", "abc");
  auto reply = testing::call_command(R"({"command":"file_stamp","args":{"path":")" + (dir / "a b.txt") + R"("}})");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, bridge::Json(*stamp_path(dir / "a b.txt")));
  EXPECT_EQ(testing::call_command(R"({"command":"file_stamp","args":{"path":")" + dir.path() + R"("}})").error(),
            "Is a directory (os error 21)");
  EXPECT_EQ(testing::call_command(R"({"command":"file_stamp","args":{}})").error(),
            "invalid args `path` for command `file_stamp`: command file_stamp missing required key path");
}

TEST(Paths, Equality) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // Repeated slashes, "." parts and a closing slash do not count, while letter case and a leading
  // slash do. A ".." is kept as it stands, since /a may be a link and /a/.. then leads somewhere
  // other than the root.
  const Case cases[] = {
      {"/dir//a.txt", "/dir/a.txt", true},
      {"/dir/./a.txt/", "/dir/a.txt", true},
      {"/dir/a.txt", "/dir/A.txt", false},
      {"/dir/a.txt", "dir/a.txt", false},
      {"./a", "a", true},
      {"/a/../b", "/b", false},
      {"/dir\\a.txt", "/dir/a.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(paths_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(Paths, NamesAndFolders) {
  EXPECT_EQ(file_name_of("/dir/a.txt"), "a.txt");
  EXPECT_EQ(folder_of("/dir/a.txt"), "/dir");
  EXPECT_EQ(folder_of("/a.txt"), "/");
  EXPECT_EQ(folder_of("a.txt"), ".");
  EXPECT_EQ(folder_of("/dir//a.txt"), "/dir");
  // An empty path, or one that ends in a slash, "." or "..", names no file. The folder is then
  // withheld too, so both helpers answer or refuse together.
  for (std::string_view no_name : {"", "/", "/dir/", "/dir/.", "/dir/.."}) {
    EXPECT_EQ(file_name_of(no_name), std::nullopt) << no_name;
    EXPECT_EQ(folder_of(no_name), std::nullopt) << no_name;
  }
}

TEST(Paths, JoiningPutsOneSlashBetweenFolderAndName) {
  // An empty folder adds no slash, as that would turn a relative path into an absolute one. An
  // empty name still leaves the closing slash.
  struct Case {
    std::string_view folder;
    std::string_view name;
    std::string_view joined;
  } cases[] = {
      {"/dir", "a.txt", "/dir/a.txt"}, {"/dir/", "a.txt", "/dir/a.txt"},
      {"/", "a.txt", "/a.txt"},        {"", "a.txt", "a.txt"},         // relative to the current folder
      {"rel", "sub/a", "rel/sub/a"},   {"/dir", "a\\b", "/dir/a\\b"},  // a backslash is an ordinary name character
      {"/dir", "", "/dir/"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_path(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(Paths, ReservedDeviceNames) {
  // The part before the first dot decides, in either letter case: con.tar.gz is reserved, but .con
  // is not, as nothing stands before its dot. The superscript ² counts as a port digit; 0, 10 and
  // ⁴ do not.
  for (std::string_view name : {"COM1.txt", "lpt\u00B2", "CONIN$", "Nul", "con.tar.gz", "AUX", "prn.x", "COM9"})
    EXPECT_TRUE(is_reserved_device_name(name)) << name;
  for (std::string_view name : {"COM0", "com10", "auxiliary", "CON1", "co", "", "LPT\u2074", ".con"})
    EXPECT_FALSE(is_reserved_device_name(name)) << name;
}

TEST(Paths, DisplayForm) {
  TempFolder dir;
  write_file(dir / "file", "x");
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(display_path("/dir/name."), "/dir/name.");
  EXPECT_EQ(display_path("/dir/\xff.txt").error(), "Path is not valid Unicode.");
  auto canonical = canonical_display_path(dir / "link");
  ASSERT_TRUE(canonical) << canonical.error();
  EXPECT_EQ(*canonical, std::filesystem::canonical(dir / "file").string());
  EXPECT_EQ(canonical_display_path(dir / "missing").error(), "No such file or directory (os error 2)");
  // At 300 characters the path is past the classic Windows limit of 260, and still comes back
  // unchanged.
  EXPECT_EQ(long_path_for_move(std::string(300, 'a')), std::string(300, 'a'));
}

}  // namespace
}  // namespace bq::documents
