/*
 * Tests the themes folder: how it is made, which of its files are listed, read and stamped, how a
 * theme is saved under a free name, and how a package file is read. The tests work mostly on real
 * files in a temporary folder, including awkward ones such as pipes, dangling links and names that
 * aren't UTF-8. Full-disk errors are injected through the platform seams, which stay armed until
 * they are disarmed.
 */
#include "updates/themes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace bq::updates {
namespace {

namespace fs = std::filesystem;

void write(const std::string& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> names(const std::vector<ListedThemeFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.name);
  return out;
}

TEST(ThemesFolder, IsMadeWithItsReadmeWhichIsThenLeftAlone) {
  testing::TempFolder temp;
  auto folder = themes_dir("com.brightquill.editor", "www.brightquill.com");
  ASSERT_TRUE(folder) << folder.error();
  // The expected path lies inside the temporary folder, so this relies on TempFolder having
  // pointed XDG_CONFIG_HOME there.
  EXPECT_EQ(*folder, temp / "env-XDG_CONFIG_HOME/com.brightquill.editor/themes");
  std::string readme = read(*folder + "/README.txt");
  EXPECT_EQ(readme, themes_readme("www.brightquill.com"));
  // 24 lines, each ending CR LF, ASCII only.
  std::size_t lines = 0;
  // Stepping by 2 moves past the pair just found; without it the search would find the same one
  // forever.
  for (std::size_t at = 0; (at = readme.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 24u);
  EXPECT_TRUE(readme.ends_with("The user guide at www.brightquill.com/guide.html describes each one.\r\n"));
  EXPECT_NE(readme.find("\r\n\"brightQuillTheme\": 1,\r\n"), std::string::npos);
  // The first LF must be the second half of the first CR LF, so no bare LF comes before it.
  EXPECT_EQ(readme.find('\n', 0), readme.find("\r\n") + 1);
  for (unsigned char c : readme) EXPECT_LT(c, 128);

  // Once the readme exists its content belongs to the user, and a second call must not restore the
  // original text.
  write(*folder + "/README.txt", "mine");
  ASSERT_TRUE(themes_dir("com.brightquill.editor", "www.brightquill.com"));
  EXPECT_EQ(read(*folder + "/README.txt"), "mine");

  // Even a folder under the readme's name is no error: the call succeeds and leaves it in place.
  fs::remove(*folder + "/README.txt");
  fs::create_directory(*folder + "/README.txt");
  EXPECT_TRUE(themes_dir("com.brightquill.editor", "www.brightquill.com"));
  EXPECT_TRUE(fs::is_directory(*folder + "/README.txt"));
}

TEST(ThemesFolder, AFileInItsPlaceFailsWithTheSystemText) {
  testing::TempFolder temp;
  fs::create_directories(temp / "env-XDG_CONFIG_HOME/com.brightquill.editor");
  write(temp / "env-XDG_CONFIG_HOME/com.brightquill.editor/themes", "x");
  auto folder = themes_dir("com.brightquill.editor", "h");
  ASSERT_FALSE(folder);
  // Linux uses 17 for "file exists" and 20 for "not a directory". Either is accepted, so the test
  // doesn't fix which system call meets the file first.
  EXPECT_TRUE(folder.error().ends_with("(os error 17)") || folder.error().ends_with("(os error 20)")) << folder.error();
}

TEST(ThemeFiles, OnlyRegularFilesWithAThemeExtensionAreListed) {
  testing::TempFolder temp;
  std::string dir = temp / "themes";
  fs::create_directory(dir);
  // Covers the name rule: case doesn't matter, only the last extension counts, and ".json" with
  // nothing before the dot is no theme file. "a.json.bak" therefore drops out while "X.JSON"
  // stays.
  for (const char* name : {"X.JSON", "y.Brightquill-Theme", "a b.json", "a.json", "B.json", ".json", "a.json.bak",
                           "a.brightquill-theme.txt", "README.txt", "noext", "x."}) {
    write(dir + "/" + name, "{}");
  }
  // These three have fitting names but the wrong file type. The link is left out even though its
  // target is itself listed, and a pipe with no writer could block a reader that opened it.
  fs::create_directory(dir + "/x.json");
  fs::create_symlink(dir + "/a.json", dir + "/link.brightquill-theme");
  ASSERT_EQ(::mkfifo((dir + "/pipe.json").c_str(), 0600), 0);
  // The limit is inclusive: a file of exactly theme_file_limit bytes is listed, one byte more is
  // not.
  write(dir + "/big.json", std::string(theme_file_limit, ' '));
  write(dir + "/bigger.json", std::string(theme_file_limit + 1, ' '));
  write(dir + "/caf\xE9.json", "{}");  // a name that is not UTF-8
  // The length is given because the text holds zero bytes, at which a plain literal would end. Its
  // 6 bytes are the size expected in the stamp.
  write(dir + "/utf16.json", std::string("\xFF\xFE{\0}\0", 6));

  auto listed = list_theme_files(dir);
  // The order is by byte value: capitals come before small letters, and "a b.json" before "a.json"
  // because a space sorts below a dot.
  EXPECT_EQ(names(listed), (std::vector<std::string>{"B.json", "X.JSON", "a b.json", "a.json", "big.json",
                                                     "caf\xE9.json", "utf16.json", "y.Brightquill-Theme"}));

  auto themes = read_themes(dir);
  std::vector<std::string> files;
  for (const auto& t : themes) files.push_back(t.file);
  // The UTF-16 file has a stamp line but is not read; the odd name reads as U+FFFD.
  EXPECT_EQ(files, (std::vector<std::string>{"B.json", "X.JSON", "a b.json", "a.json", "big.json",
                                             "caf\xEF\xBF\xBD.json", "y.Brightquill-Theme"}));
  auto stamp = themes_stamp(dir);
  // The stamp uses the same replaced name as read_themes, with the size 2 of "{}". The time is
  // left out of the comparison because it differs from run to run.
  EXPECT_NE(stamp.find("caf\xEF\xBF\xBD.json|2|"), std::string::npos);
  EXPECT_NE(stamp.find("\nutf16.json|6|"), std::string::npos);
  EXPECT_FALSE(stamp.ends_with("\n"));
}

TEST(ThemeFiles, TextsLoseTheirLeadingByteOrderMarksOnly) {
  testing::TempFolder temp;
  std::string dir = temp / "themes";
  fs::create_directory(dir);
  // Both leading marks must go, not just the first, while the one inside the braces is content and
  // stays.
  write(dir + "/a.json", "\xEF\xBB\xBF\xEF\xBB\xBF{\xEF\xBB\xBF}");
  write(dir + "/b.json", "");
  auto themes = read_themes(dir);
  ASSERT_EQ(themes.size(), 2u);
  EXPECT_EQ(themes[0].text, "{\xEF\xBB\xBF}");
  EXPECT_EQ(themes[1].text, "");
}

TEST(ThemeFiles, StampLinesCarryNameSizeAndMilliseconds) {
  testing::TempFolder temp;
  std::string dir = temp / "themes";
  fs::create_directory(dir);
  EXPECT_EQ(themes_stamp(dir), "");
  write(dir + "/a.json", "0123456789");
  write(dir + "/old.json", "");
  // The second entry is the modification time. 1 s and 500,999,999 ns is expected as 1500 ms, so
  // the fraction is cut and not rounded up to 1501.
  timespec one_and_a_half[2] = {{1, 500'000'000}, {1, 500'999'999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/a.json").c_str(), one_and_a_half, 0), 0);
  // A time before 1970 is expected as 0 in the stamp, not as a negative number.
  timespec before_1970[2] = {{-100, 0}, {-100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/old.json").c_str(), before_1970, 0), 0);
  EXPECT_EQ(themes_stamp(dir), "a.json|10|1500\nold.json|0|0");
  // A missing folder gives the same empty stamp as an empty one, and no error.
  EXPECT_EQ(themes_stamp(temp / "missing"), "");
}

TEST(ThemeFiles, TheListKeepsThe300SmallestNames) {
  testing::TempFolder temp;
  std::string dir = temp / "themes";
  fs::create_directory(dir);
  // Makes t000 to t300, one more than the list holds. The largest name, t300, must be the one
  // dropped, whatever order the folder yields its entries in.
  for (int i = 0; i < 301; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "t%03d.json", i);
    write(dir + "/" + name, "{}");
  }
  auto listed = list_theme_files(dir);
  ASSERT_EQ(listed.size(), 300u);
  EXPECT_EQ(listed.back().name, "t299.json");
  EXPECT_EQ(read_themes(dir).size(), 300u);
}

TEST(SaveTheme, NamesAreCleanedTrimmedAndCut) {
  // In the first case ":" and "?" become "-", giving "  My- theme-.. ", and trimming spaces and
  // dots at the ends leaves "My- theme-". A name with nothing left after trimming becomes "Theme",
  // while an inner dot, as in "x.json", is kept.
  struct Case {
    std::string name;
    std::string base;
  } cases[] = {
      {"  My: theme?.. ", "My- theme-"},
      {"", "Theme"},
      {"   ", "Theme"},
      {"...", "Theme"},
      {" . ", "Theme"},
      {"a\tb\nc", "a-b-c"},
      {"<>:\"/\\|?*", "---------"},
      {"x.json", "x.json"},
      {"a\xC2\x85z", "a-z"},  // U+0085 is a control character
      {std::string(100, 'n'), std::string(80, 'n')},
  };
  for (const auto& c : cases) EXPECT_EQ(theme_base_name(c.name), c.base) << c.name;
  // The cut at 80 counts characters, not bytes: 80 characters of 4 bytes each survive whole, 320
  // bytes, and just "xyz" is dropped.
  std::string astral;
  for (int i = 0; i < 80; ++i) astral += "\xF0\x9F\x98\x80";
  EXPECT_EQ(theme_base_name(astral + "xyz"), astral);
}

TEST(SaveTheme, TakesTheFirstFreeNameCountingFromTwo) {
  testing::TempFolder temp;
  std::string dir = temp / "themes";
  fs::create_directory(dir);
  auto first = save_theme(dir, "", "one");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, "Theme.brightquill-theme");
  fs::create_symlink(dir + "/nowhere", dir + "/Theme 2.brightquill-theme");  // a dangling link is taken
  auto third = save_theme(dir, "Theme", "three");
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, "Theme 3.brightquill-theme");
  EXPECT_EQ(read(dir + "/Theme 3.brightquill-theme"), "three");
  // Had the save followed the dangling link, it would have created the link's target.
  EXPECT_FALSE(fs::exists(dir + "/nowhere"));
  fs::create_directory(dir + "/Folder.brightquill-theme");
  EXPECT_EQ(save_theme(dir, "Folder", "").value_or("?"), "Folder 2.brightquill-theme");
  struct stat st{};
  ASSERT_EQ(::stat((dir + "/Theme.brightquill-theme").c_str(), &st), 0);
  // The mask can't be read without setting it, so it is set to 0 and put back at once.
  auto mask = ::umask(0);
  ::umask(mask);
  // The saved file gets the mode of an ordinary new file, such as 0644 under a mask of 022, and
  // not a private mode from a temporary file.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
  // The saved name is the one the listing reports.
  auto themes = read_themes(dir);
  ASSERT_FALSE(themes.empty());
  EXPECT_EQ(themes[0].file, "Folder 2.brightquill-theme");
  EXPECT_EQ(themes[0].text, "");
}

TEST(SaveTheme, TheFreeNameSearchProbesLogarithmicallyAndFindsTheFirstFreeWithoutGaps) {
  // Each value takes the names without a gap: 0 takes none, 1 just the plain name, and 5 the plain
  // name and "T 2" to "T 5", so "T 6" is expected.
  for (std::uint64_t taken_up_to : {0, 1, 2, 3, 4, 5, 17, 1000, 10000}) {
    std::set<std::string> names;
    if (taken_up_to >= 1) names.insert("T.brightquill-theme");
    for (std::uint64_t k = 2; k <= taken_up_to; ++k) names.insert("T " + std::to_string(k) + ".brightquill-theme");
    int probes = 0;
    auto chosen = free_theme_name("T", [&](const std::string& name) {
      ++probes;
      return names.contains(name);
    });
    std::string expected =
        taken_up_to == 0 ? "T.brightquill-theme"
                         : "T " + std::to_string(std::max<std::uint64_t>(2, taken_up_to + 1)) + ".brightquill-theme";
    EXPECT_EQ(chosen, expected) << taken_up_to;
    // With 1000 names taken the bit width is 10, so at most 22 probes are allowed where counting
    // upward would need about 1000.
    EXPECT_LE(probes, 2 + 2 * static_cast<int>(std::bit_width(taken_up_to))) << taken_up_to;
  }
  // With gaps a free name is still found, never a taken one.
  std::set<std::string> gappy = {"T.brightquill-theme", "T 2.brightquill-theme", "T 3.brightquill-theme",
                                 "T 5.brightquill-theme", "T 6.brightquill-theme"};
  // A search that skips ahead may miss the gap at 4 and settle on a later number, so the test asks
  // just for a free name and not for the smallest.
  auto chosen = free_theme_name("T", [&](const std::string& name) { return gappy.contains(name); });
  EXPECT_FALSE(gappy.contains(chosen)) << chosen;
}

TEST(SaveTheme, AFailedWriteLeavesNoThemeFileBehind) {
  testing::TempFolder temp;
  std::string dir = temp / "themes";
  fs::create_directory(dir);
  for (auto call : {platform::seams::Call::Write, platform::seams::Call::Sync}) {
    platform::seams::fail_nth(call, 1, ENOSPC);
    auto saved = save_theme(dir, "Broken", std::string(100000, 'x'));
    // Disarmed before the assertions, because a failed ASSERT leaves the test at once and would
    // leave the fault armed for later tests.
    platform::seams::disarm_all();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "No space left on device (os error 28)");
    EXPECT_TRUE(fs::is_empty(dir)) << "a failed save left " << fs::directory_iterator(dir)->path();
  }
  // With named temporary siblings too.
  platform::seams::fail_nth(platform::seams::Call::CreateUnnamed, 1, EOPNOTSUPP);
  // Refusing the unnamed file sends the save down its path with a named temporary file, and the
  // failed write then has to remove that file too.
  platform::seams::fail_nth(platform::seams::Call::Write, 1, ENOSPC);
  EXPECT_FALSE(save_theme(dir, "Broken", "text"));
  platform::seams::disarm_all();
  EXPECT_TRUE(fs::is_empty(dir));
  auto saved = save_theme(dir, "Broken", "whole");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, "Broken.brightquill-theme");
  EXPECT_EQ(read(dir + "/Broken.brightquill-theme"), "whole");
  // Exactly one entry means that the successful save left no temporary file beside the theme.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(SaveTheme, AFolderThatRefusesWritesFailsWithTheSystemText) {
  // /proc/self accepts no new files even from root, so the test doesn't depend on who runs it. The
  // error number is left open.
  auto saved = save_theme("/proc/self", "x", "y");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("(os error "), std::string::npos) << saved.error();
}

TEST(ThemePackage, ReadsUpTo64MiBFollowingLinks) {
  testing::TempFolder temp;
  // ftruncate sets the size without writing data, so files around 64 MiB cost almost no disk space
  // or time.
  auto sparse = [&](const std::string& path, off_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  };
  sparse(temp / "exact.vsix", static_cast<off_t>(theme_package_limit));
  sparse(temp / "over.vsix", static_cast<off_t>(theme_package_limit + 1));
  auto exact = read_theme_package(temp / "exact.vsix");
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size(), theme_package_limit);
  EXPECT_EQ(read_theme_package(temp / "over.vsix").error(), "This file is too big to be a theme.");
  EXPECT_EQ(read_theme_package(temp.path()).error(), "Select a theme file.");
  EXPECT_EQ(read_theme_package(temp / "missing").error(), "No such file or directory (os error 2)");
  write(temp / "small.vsix", "PK");
  // Unlike the folder listing, which skips links, reading a chosen package follows them.
  fs::create_symlink(temp / "small.vsix", temp / "link.vsix");
  EXPECT_EQ(read_theme_package(temp / "link.vsix").value_or(std::vector<std::uint8_t>{}),
            (std::vector<std::uint8_t>{'P', 'K'}));
  // Opening a pipe that has no writer can block, so the reader has to turn it away without waiting
  // or this test would hang.
  ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(read_theme_package(temp / "pipe").error(), "Select a theme file.");
}

}  // namespace
}  // namespace bq::updates
