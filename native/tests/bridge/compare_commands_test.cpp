// compare_binary, compare_folders and copy_folder_files through the dispatcher,
// on real trees in a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/runtime.h"
#include "bridge/json.h"
#include "bridge/support/dispatch_call.h"
#include "compare/binary_compare.h"
#include "compare/folder_sync.h"
#include "documents/bulk_write.h"
#include "documents/file_stamp.h"
#include "platform/file_system.h"
#include "platform/threads.h"
#include "search/search_cancel.h"
#include "support/temp_folder.h"

namespace bq::bridge {
namespace {

namespace fs = std::filesystem;

// Builds the message as a Json value and dumps it, so paths with quotes, backslashes or a NUL
// arrive properly escaped.
Reply call(const std::string& command, const Json& args) {
  return dispatch_message(Json({{"command", command}, {"args", args}}).dump());
}

// Creates the parent folders and replaces an existing file, so a test can lay out a tree in
// whatever order suits it and call this again to simulate an edit.
void write(const std::string& path, std::string_view bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void set_mtime(const std::string& path, std::int64_t seconds) {
  // The first entry is the access time, left as it is by UTIME_OMIT; the second sets the
  // modification time to whole seconds. A failed ASSERT here ends this helper, not the test that
  // called it.
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string stamp(const std::string& path) { return documents::stamp_path(path).value(); }

// ---- compare_binary -------------------------------------------------------------

TEST(CompareBinary, FirstDifferenceTable) {
  testing::TempFolder dir;
  // One block is 65536 bytes, so a difference in the byte after it has offset 65536 and shows that
  // the position is counted from the start of the file and not of a chunk.
  std::string block(65536, 'x');
  std::string hundred;
  // The letters repeat every 26, so index 99 holds a plus 21, which is v or 118. When one file is
  // the beginning of the other, the difference is the shorter length and the side that has ended
  // answers null: 100 against 99 bytes gives 99, 118 and null.
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
  struct Case {
    std::string left, right;
    const char* answer;
  } cases[] = {
      {"", "", R"({"leftSize":0,"rightSize":0,"difference":null,"leftByte":null,"rightByte":null})"},
      {"", "A", R"({"leftSize":0,"rightSize":1,"difference":0,"leftByte":null,"rightByte":65})"},
      {"abcd", "abcE", R"({"leftSize":4,"rightSize":4,"difference":3,"leftByte":100,"rightByte":69})"},
      {block + "a", block + "b",
       R"({"leftSize":65537,"rightSize":65537,"difference":65536,"leftByte":97,"rightByte":98})"},
      {hundred, hundred.substr(0, 99),
       R"({"leftSize":100,"rightSize":99,"difference":99,"leftByte":118,"rightByte":null})"},
      {hundred.substr(0, 99), hundred,
       R"({"leftSize":99,"rightSize":100,"difference":99,"leftByte":null,"rightByte":118})"},
      {block + block, block + block,
       R"({"leftSize":131072,"rightSize":131072,"difference":null,"leftByte":null,"rightByte":null})"},
  };
  for (const Case& c : cases) {
    write(dir / "l", c.left);
    write(dir / "r", c.right);
    auto reply = call("compare_binary", {{"left", dir / "l"}, {"right", dir / "r"}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->dump(), Json::parse(c.answer).dump()) << c.answer;
  }
  // The left file still holds the last case's 131072 bytes. Naming one path for both sides is
  // allowed and finds no difference.
  auto same = call("compare_binary", {{"left", dir / "l"}, {"right", dir / "l"}});
  ASSERT_TRUE(same);
  EXPECT_TRUE((*same)["difference"].is_null());
}

TEST(CompareBinary, Refusals) {
  testing::TempFolder dir;
  write(dir / "f", "x");
  // Nothing writes to this FIFO, so a blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  EXPECT_EQ(call("compare_binary", {{"left", dir / "f"}, {"right", dir / "missing"}}).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(call("compare_binary", {{"left", dir / "folder"}, {"right", dir / "f"}}).error(),
            "Is a directory (os error 21)");
  // A FIFO is opened without blocking and refused.
  EXPECT_EQ(call("compare_binary", {{"left", dir / "f"}, {"right", dir / "fifo"}}).error(),
            "Select two regular files to compare.");
  EXPECT_EQ(call("compare_binary", {{"left", dir / "f"}}).error(),
            "invalid args `right` for command `compare_binary`: command compare_binary missing required key right");
  // The length of 3 keeps the NUL inside the string. The path reader has to refuse it, because a C
  // call would take the path as ending after the a.
  EXPECT_EQ(call("compare_binary", {{"left", std::string("a\0b", 3)}, {"right", dir / "f"}}).error(),
            "invalid args `left` for command `compare_binary`: invalid value: string with a NUL character, expected a "
            "path");
}

// Two sparse files of `size` bytes of zeros, read in about a second.
void make_sparse_pair(const testing::TempFolder& dir, std::uint64_t size) {
  for (const char* name : {"big-l", "big-r"}) {
    // ftruncate grows the empty file without writing data. The gap reads as zeros, so the files
    // are large to compare but take next to no disk space.
    int fd = ::open((dir / name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
  }
}

TEST(CompareBinary, AFileTouchedDuringTheComparison) {
  testing::TempFolder dir;
  // One gibibyte of equal zeros on each side: without a difference to stop at, the comparison has
  // to read to the end, which gives the touches time to fall inside it.
  make_sparse_pair(dir, 1ull << 30);
  // Touched again and again until the call answers, so some touch falls inside it.
  std::atomic<bool> answered = false;
  std::thread toucher([&] {
    // The time moves on by 1000 seconds with each touch, so a later touch cannot bring back the
    // value that the comparison saw at its start.
    for (std::int64_t seconds = 1000; !answered; seconds += 1000) {
      set_mtime(dir / "big-r", seconds);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  auto reply = call("compare_binary", {{"left", dir / "big-l"}, {"right", dir / "big-r"}});
  // Must be set before the join, or the toucher would loop for good. The ASSERT waits until after
  // the join too: returning from the test with the thread still joinable would end the whole
  // program.
  answered = true;
  toucher.join();
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "A file changed during the comparison. Compare the files again.");
}

TEST(CompareRegularFiles, AFlagSetBeforehand) {
  testing::TempFolder dir;
  write(dir / "a", "abc");
  write(dir / "b", "abc");
  write(dir / "e1", "");
  write(dir / "e2", "");
  // The flag is found by its id, so the search has to be registered before it can be canceled. The
  // guard then carries a flag that is already set when the comparison starts.
  auto guard = workspace::register_search("cmp-flag-before");
  ASSERT_TRUE(guard);
  workspace::cancel_search("cmp-flag-before");
  EXPECT_EQ(large::compare_regular_files(dir / "a", dir / "b", *guard).error(), "Comparison canceled.");
  // Two empty files still get their answer, no difference, although the flag is set. A change that
  // checks the flag before the first read would break this.
  auto empty = large::compare_regular_files(dir / "e1", dir / "e2", *guard);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->difference);
}

// ---- compare_folders ------------------------------------------------------------

Json options(bool recursive = true, const char* method = "contents", const char* include = "", const char* exclude = "",
             const char* exclude_directories = "") {
  // The keys stand in the order in which the array form takes its values; CommandErrors below
  // passes true, three empty strings and metadata in that order.
  return {{"recursive", recursive},
          {"include", include},
          {"exclude", exclude},
          {"excludeDirectories", exclude_directories},
          {"method", method}};
}

// Gives each call of compare an id of its own, so that one comparison cannot be mistaken for
// another by its request id.
int request_counter = 0;

Reply compare(const testing::TempFolder& dir, const Json& opts = options()) {
  return call("compare_folders", {{"left", dir / "L"},
                                  {"right", dir / "R"},
                                  {"options", opts},
                                  {"requestId", "folders-test-" + std::to_string(++request_counter)}});
}

// "relative status [issue]" per row.
std::vector<std::string> summary(const Json& result) {
  std::vector<std::string> out;
  for (const Json& row : result["rows"]) {
    std::string line = row["relative"].get<std::string>() + " " + row["status"].get<std::string>();
    if (!row["issue"].is_null()) line += " [" + row["issue"].get<std::string>() + "]";
    out.push_back(line);
  }
  return out;
}

using Rows = std::vector<std::string>;

TEST(CompareFolders, RowsOfATree) {
  testing::TempFolder dir;
  // The two names differ in case and still form one row, which takes the left spelling; further
  // down, each side's path is checked to keep its own.
  write(dir / "L/Readme.md", "same");
  write(dir / "R/README.md", "same");
  write(dir / "L/B.txt", "b");
  write(dir / "L/a.txt", "a");
  // The folder a exists on both sides and gets no row of its own, just one for the file in it. The
  // folder only, which the right side lacks, gets a row as well as its contents.
  write(dir / "L/a/b.txt", "ab");
  fs::create_directories(dir / "R/a");
  write(dir / "L/sub/x.txt", "x1");
  write(dir / "R/sub/x.txt", "x2");
  write(dir / "L/only/inside.txt", "i");
  // A file against a folder is one typeMismatch row, and what lies in the folder is not listed.
  write(dir / "L/x", "file");
  write(dir / "R/x/deep.txt", "not compared");
  write(dir / "L/size", "1");
  write(dir / "R/size", "22");
  // Backslash, colon and a trailing dot are plain name characters here; reading the backslash as a
  // separator would split this name in two.
  write(dir / "L/sub/tab\\name:x.", "b");
  write(dir / "R/sub/tab\\name:x.", "b");
  auto result = compare(dir);
  ASSERT_TRUE(result) << result.error();
  // Rows are sorted by byte value, not by alphabet: capitals come before small letters, so B.txt
  // and Readme.md lead, and a.txt comes before a/b.txt because the dot (46) is less than the slash
  // (47).
  EXPECT_EQ(summary(*result), (Rows{"B.txt leftOnly", "Readme.md same", "a.txt leftOnly", "a/b.txt leftOnly",
                                    "only leftOnly", "only/inside.txt leftOnly", "size different",
                                    "sub/tab\\name:x. same", "sub/x.txt different", "x typeMismatch"}));
  EXPECT_FALSE((*result)["truncated"].get<bool>());
  const Json& readme = (*result)["rows"][1];
  EXPECT_EQ(readme["left"]["path"], dir / "L/Readme.md");
  EXPECT_EQ(readme["right"]["path"], dir / "R/README.md");
  EXPECT_EQ(readme["left"]["size"], 4);
  EXPECT_EQ(readme["left"]["stamp"], stamp(dir / "L/Readme.md"));
  EXPECT_EQ(readme["left"]["kind"], "file");
  // A folder has neither size nor stamp; both keys stay in the record as null.
  EXPECT_EQ((*result)["rows"][4]["left"].dump(),
            Json({{"path", dir / "L/only"}, {"size", nullptr}, {"stamp", nullptr}, {"kind", "directory"}}).dump());

  // Without subfolders, a folder on both sides cannot be judged and is marked unavailable with a
  // reason. The folder only exists on one side, so it can still be called leftOnly, but its
  // contents are not listed.
  auto flat = compare(dir, options(false));
  ASSERT_TRUE(flat) << flat.error();
  EXPECT_EQ(summary(*flat),
            (Rows{"B.txt leftOnly", "Readme.md same", "a unavailable [Folder not compared (subfolders are off).]",
                  "a.txt leftOnly", "only leftOnly", "size different",
                  "sub unavailable [Folder not compared (subfolders are off).]", "x typeMismatch"}));
  EXPECT_EQ((*flat)["rows"][2]["status"], "unavailable");
  EXPECT_EQ((*flat)["rows"][2]["right"]["kind"], "directory");
}

TEST(CompareFolders, SpecialEntriesAndFoldedNames) {
  testing::TempFolder dir;
  write(dir / "L/a.txt", "1");
  write(dir / "L/A.TXT", "2");
  write(dir / "R/target", "t");
  fs::create_directories(dir / "L");
  // The link's target and the right file named link hold the same byte, so following the link
  // would give same. The expected row is unavailable.
  fs::create_symlink(dir / "R/target", dir / "L/link");
  write(dir / "R/link", "t");
  ASSERT_EQ(::mkfifo((dir / "L/pipe").c_str(), 0600), 0);
  // The left name ends in a capital sigma and the right one in the final form of the small letter.
  // Lowercasing character by character would give two different letters, so the names pair up only
  // under case folding.
  write(dir / "L/ΣΊΣΥΦΟΣ", "greek");
  write(dir / "R/σίσυφος", "greek");
  // The exclude pattern covers a.txt, yet the row for the two clashing names is still expected.
  auto result = compare(dir, options(true, "contents", "", "*.txt"));
  ASSERT_TRUE(result) << result.error();
  // The first name the listing yields gives the relative path.
  Rows rows = summary(*result);
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(rows[0] == "a.txt unavailable [Multiple entries have the same case-insensitive name.]" ||
              rows[0] == "A.TXT unavailable [Multiple entries have the same case-insensitive name.]")
      << rows[0];
  // The first row was checked above in both spellings, so it is taken off and the rest can be
  // compared exactly. The JSON rows below still count it: index 1 is the link and index 2 the
  // pipe.
  rows.erase(rows.begin());
  EXPECT_EQ(rows, (Rows{"link unavailable [Link or special file skipped.]",
                        "pipe unavailable [Link or special file skipped.]", "target rightOnly", "ΣΊΣΥΦΟΣ same"}));
  const Json& json_rows = (*result)["rows"];
  // With two left entries under one folded name, the row carries neither side, so there is no path
  // or stamp that a later copy could use.
  EXPECT_TRUE(json_rows[0]["left"].is_null());
  EXPECT_TRUE(json_rows[0]["right"].is_null());
  EXPECT_EQ(json_rows[1]["left"].dump(),
            Json({{"path", dir / "L/link"}, {"size", nullptr}, {"stamp", nullptr}, {"kind", "other"}}).dump());
  EXPECT_EQ(json_rows[1]["right"]["kind"], "file");
  EXPECT_EQ(json_rows[2]["left"]["kind"], "other");
  EXPECT_TRUE(json_rows[2]["right"].is_null());
}

TEST(CompareFolders, FiltersAndMethods) {
  testing::TempFolder dir;
  write(dir / "L/notes.md", "n");
  write(dir / "L/sub/a.txt", "a");
  write(dir / "R/sub/a.txt", "a");
  write(dir / "L/deep/.git/config", "c");
  write(dir / "L/node_modules/x.txt", "x");
  write(dir / "R/node_modules", "a file");
  write(dir / "L/sub/node_modules/y.txt", "y");
  write(dir / "L/timed.txt", "same bytes");
  write(dir / "R/timed.txt", "same bytes");
  // Sets both sides to one time, since files written one after the other would differ under the
  // metadata method. The two timed.txt files get equal bytes and different times, so the two
  // methods must disagree about them.
  set_mtime(dir / "L/sub/a.txt", 500000);
  set_mtime(dir / "R/sub/a.txt", 500000);
  set_mtime(dir / "L/timed.txt", 1000000);
  set_mtime(dir / "R/timed.txt", 2000000);

  // The include pattern drops files such as notes.md and config, but one-sided folders keep their
  // rows even when nothing in them matches. The node_modules row also stays, because a folder
  // stands against a file there.
  auto txt = compare(dir, options(true, "contents", "*.txt"));
  ASSERT_TRUE(txt) << txt.error();
  EXPECT_EQ(summary(*txt), (Rows{"deep leftOnly", "deep/.git leftOnly", "node_modules typeMismatch", "sub/a.txt same",
                                 "sub/node_modules leftOnly", "sub/node_modules/y.txt leftOnly", "timed.txt same"}));

  // Spaces around the names and the empty entry after the last semicolon are ignored. An excluded
  // name is dropped at every depth, here at the top and inside sub, and the top-level node_modules
  // goes although the right side is a file.
  auto folders = compare(dir, options(true, "metadata", "", "", " .git ; node_modules ;"));
  ASSERT_TRUE(folders) << folders.error();
  EXPECT_EQ(summary(*folders), (Rows{"deep leftOnly", "notes.md leftOnly", "sub/a.txt same", "timed.txt different"}));

  // Lists made of nothing but separators filter nothing. The two rows more than with *.txt are
  // notes.md and deep/.git/config.
  auto empty_lists = compare(dir, options(true, "contents", " ; ;", ";"));
  ASSERT_TRUE(empty_lists);
  EXPECT_EQ(summary(*empty_lists).size(), summary(*txt).size() + 2);

  EXPECT_EQ(compare(dir, options(true, "contents", "[a")).error(),
            "error parsing glob '[a': unclosed character class; missing ']'");
}

// Files are decided on helper threads while the walk goes on; the rows must
// be those of a walk on one thread, whatever finishes first.
TEST(CompareFolders, HelpersGiveTheRowsOfOneThread) {
  testing::TempFolder dir;
  for (int d = 0; d < 30; ++d) {
    for (int f = 0; f < 12; ++f) {
      const std::string relative = "d" + std::to_string(d) + "/f" + std::to_string(f);
      const std::string text = std::string(100 + 37 * f, 'a' + f % 26);
      // The sum of d and f picks the case: remainder 1 by 7 leaves out the left file, remainder 2
      // the right one, and a multiple of 5 adds a byte on the right. So d0/f1 is rightOnly, d0/f2
      // leftOnly and d0/f5 different.
      if ((d + f) % 7 != 1) write(dir / ("L/" + relative), text);
      if ((d + f) % 7 != 2) write(dir / ("R/" + relative), (d + f) % 5 == 0 ? text + "!" : text);
    }
  }
  write(dir / "L/d3/sub/deep.txt", "a file in a folder");
  write(dir / "R/d3/sub", "a file where a folder is");
  write(dir / "L/d4/Case.txt", "x");
  write(dir / "L/d4/case.txt", "y");
  fs::create_directories(dir / "R/d5/only-right/inner");
  write(dir / "R/d5/only-right/inner/x.txt", "x");
  fs::create_symlink(dir / "L/d1/f1", dir / "L/d6/link");
  write(dir / "R/d6/link", "a file against a link");
  // Replaces the pair from the loop, whose sum of 10 would have made it different. Both sides now
  // hold the same 200,000 bytes, so the comparison has to read them through while shorter ones
  // finish.
  write(dir / "L/d7/f3", std::string(200'000, 'z'));  // a long byte comparison
  write(dir / "R/d7/f3", std::string(200'000, 'z'));

  std::vector<std::string> answers;
  // Zero helpers leaves the work to the walking thread and gives the reference answer; the second
  // round hands jobs to five helpers through the runtime.
  for (unsigned helpers : {0u, 5u}) {
    app::Runtime runtime(1, 8);
    platform::Helpers threads{
        helpers, [&runtime](std::function<void()> job) { runtime.run_blocking(std::move(job), [](std::string) {}); }};
    auto compared =
        workspace::compare_folders(dir / "L", dir / "R", {}, "folders-helpers", large::same_bytes_comparer(), threads);
    ASSERT_TRUE(compared) << compared.error();
    std::string text;
    // Puts path, status, both stamps and issue into the text, so a row that lands in the right
    // place with another row's result still shows up. A side without a stamp is written as a dash.
    for (const auto& row : compared->rows) {
      text += row.relative + " " + std::string(workspace::comparison_status_names[static_cast<int>(row.status)]);
      for (const auto* side : {&row.left, &row.right})
        text += " " + (*side && (*side)->stamp ? (*side)->stamp->text() : "-");
      text += " " + row.issue.value_or("") + "\n";
    }
    answers.push_back(text);
  }
  EXPECT_EQ(answers[0], answers[1]);
  // Two equal answers could be wrong in the same way, so the special pairs are looked up one by
  // one. The search for ase.txt fits both Case.txt and case.txt, as either may be listed first.
  EXPECT_NE(answers[0].find("d3/sub typeMismatch"), std::string::npos);
  EXPECT_NE(answers[0].find("ase.txt unavailable - - Multiple entries"), std::string::npos);
  EXPECT_NE(answers[0].find("d5/only-right/inner/x.txt rightOnly"), std::string::npos);
  EXPECT_NE(answers[0].find("d6/link unavailable"), std::string::npos);
  EXPECT_NE(answers[0].find("d7/f3 same"), std::string::npos);
}

TEST(CompareFolders, CommandErrors) {
  testing::TempFolder dir;
  write(dir / "L", "a file");
  fs::create_directories(dir / "R");
  // A path that exists but is a file gets the general sentence; a missing one gets the system's
  // error with the side named. The steps below rebuild the folders so that one side is wrong at a
  // time.
  EXPECT_EQ(compare(dir).error(), "Choose two folders to compare.");
  fs::remove(dir / "L");
  EXPECT_EQ(compare(dir).error(), "Left folder: No such file or directory (os error 2)");
  fs::create_directories(dir / "L");
  fs::remove(dir / "R");
  EXPECT_EQ(compare(dir).error(), "Right folder: No such file or directory (os error 2)");
  fs::create_directories(dir / "R");

  // The array form of the options takes the five values by position. Both folders are empty by
  // now, so the reply is an empty list of rows.
  auto as_array = call("compare_folders", {{"left", dir / "L"},
                                           {"right", dir / "R"},
                                           {"options", Json::array({true, "", "", "", "metadata"})},
                                           {"requestId", "folders-array"}});
  ASSERT_TRUE(as_array) << as_array.error();
  EXPECT_EQ(as_array->dump(), R"({"rows":[],"truncated":false})");

  Json bad = options();
  bad["method"] = "fast";
  EXPECT_EQ(compare(dir, bad).error(),
            "invalid args `options` for command `compare_folders`: unknown variant `fast`, expected `contents` or "
            "`metadata`");
  Json partial = options();
  partial.erase("method");
  EXPECT_EQ(compare(dir, partial).error(),
            "invalid args `options` for command `compare_folders`: missing field `method`");
  // The id contains a space and an exclamation mark. The refusal speaks of a search because
  // comparisons use the same request ids as searches, which is also how cancel_workspace_search
  // reaches them.
  EXPECT_EQ(call("compare_folders",
                 {{"left", dir / "L"}, {"right", dir / "R"}, {"options", options()}, {"requestId", "bad id!"}})
                .error(),
            "Invalid search request.");
}

TEST(CompareFolders, TheEntryLimitDropsThePairItStoppedIn) {
  testing::TempFolder dir;
  write(dir / "L/top.txt", "t");
  fs::create_directories(dir / "L/many");
  // The right side needs this empty folder: it makes many a pair whose files would all be rows of
  // their own, and not a one-sided folder.
  fs::create_directories(dir / "R/many");
  for (int i = 0; i < 20000; ++i) {
    // Opened and closed directly, since the files need no content and there are 20,000 of them.
    int fd = ::open((dir / ("L/many/f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  auto result = compare(dir);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE((*result)["truncated"].get<bool>());
  // Not one file of many may appear: the listing of that pair was cut off, so its rows would be
  // incomplete. The row from the finished level above stays.
  EXPECT_EQ(summary(*result), (Rows{"top.txt leftOnly"}));
}

TEST(CompareFolders, ACancelDuringALongByteComparison) {
  testing::TempFolder dir;
  fs::create_directories(dir / "L");
  fs::create_directories(dir / "R");
  // The pair is made under two names in one folder and then moved, so both sides hold a file
  // called big. Equal sizes and equal zeros mean the contents have to be read to the end.
  make_sparse_pair(dir, 1ull << 30);
  fs::rename(dir / "big-l", dir / "L/big");
  fs::rename(dir / "big-r", dir / "R/big");
  std::thread canceler([] {
    // Gives the comparison time to register its id, since the cancel finds it by that id; it then
    // arrives from another thread while the call below is still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    call("cancel_workspace_search", {{"requestId", "folders-long"}});
  });
  const auto start = std::chrono::steady_clock::now();
  auto result =
      call("compare_folders",
           {{"left", dir / "L"}, {"right", dir / "R"}, {"options", options()}, {"requestId", "folders-long"}});
  canceler.join();
  EXPECT_EQ(result.error(), "Search canceled.");
  // The cancel has to take effect inside the file. If it were noticed just between files, the
  // whole gibibyte would be read first.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// ---- copy_folder_files ----------------------------------------------------------

Json item(const std::string& relative, bool rightward, const std::string& source_stamp,
          const std::optional<std::string>& destination_stamp = std::nullopt) {
  // A null destination stamp says that the comparison saw no file there, so one that has turned up
  // since counts as a change.
  Json out = {{"relative", relative}, {"rightward", rightward}, {"sourceStamp", source_stamp}};
  out["destinationStamp"] = destination_stamp ? Json(*destination_stamp) : Json(nullptr);
  return out;
}

Reply copy(const testing::TempFolder& dir, const Json& items, const char* left = "L", const char* right = "R") {
  return call("copy_folder_files", {{"left", dir / left}, {"right", dir / right}, {"items", items}});
}

bool has_temporary_files(const std::string& folder) {
  // Goes through subfolders too, as copies land at different depths. The iterator does not follow
  // links to folders, so a linked folder is not searched.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".tmp")) return true;
  }
  return false;
}

TEST(CopyFolderFiles, PlanRefusals) {
  testing::TempFolder dir;
  fs::create_directories(dir / "L/inner");
  fs::create_directories(dir / "R");
  write(dir / "F", "file");
  // The stamp s belongs to no file. It does not matter here, because a bad pair of folders is
  // refused before the items are looked at.
  const Json one = Json::array({item("a.txt", true, "s")});
  EXPECT_EQ(copy(dir, one, "L", "L").error(), "Choose separate, non-overlapping folders to synchronize.");
  EXPECT_EQ(copy(dir, one, "L", "L/inner").error(), "Choose separate, non-overlapping folders to synchronize.");
  EXPECT_EQ(copy(dir, one, "L/inner", "L").error(), "Choose separate, non-overlapping folders to synchronize.");
  EXPECT_EQ(copy(dir, one, "L", "F").error(), "Both compared folders must still exist.");
  EXPECT_EQ(copy(dir, one, "L", "gone").error(), "No such file or directory (os error 2)");
  // A relative path must be made of plain names: no empty, dot or dot-dot part and no leading or
  // trailing slash. One bad path refuses the whole plan, where a changed file would fail just its
  // own item.
  for (const char* relative : {"", "a/../b.txt", "./a.txt", "/a.txt", "a//b.txt", "a/", ".", ".."}) {
    EXPECT_EQ(copy(dir, Json::array({item(relative, true, "s")})).error(),
              "The copy plan contains an invalid relative file path.")
        << relative;
  }
  // Paths are compared after case folding and without regard to direction, so a copy to the right
  // and one to the left of the same pair clash. The second call shows the same for Greek letters.
  EXPECT_EQ(copy(dir, Json::array({item("Sub/A.txt", true, "s"), item("sub/a.txt", false, "t")})).error(),
            "The plan contains more than one action for a relative path.");
  EXPECT_EQ(copy(dir, Json::array({item("ΣΑ", true, "s"), item("σα", false, "t")})).error(),
            "The plan contains more than one action for a relative path.");

  // The limit on the plan itself (the bridge's parser takes long over 20,000 records).
  std::vector<workspace::CopyItem> many;
  // Exactly 20,000 items are accepted and one more is refused. The sources do not exist, so the
  // accepted plan answers with an issue per item and copies nothing.
  for (int i = 0; i < 20000; ++i) many.push_back({"f" + std::to_string(i), true, "s", std::nullopt});
  auto accepted = workspace::copy_folder_files(dir / "L", dir / "R", many);
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(accepted->size(), 20000u);
  EXPECT_EQ((*accepted)[0].issue, "The source changed. Compare the folders again.");
  many.push_back({"one-more", true, "s", std::nullopt});
  EXPECT_EQ(workspace::copy_folder_files(dir / "L", dir / "R", many).error(),
            "The copy plan exceeds the comparison result limit.");
  EXPECT_EQ(copy(dir, Json::array())->dump(), "[]");
  EXPECT_EQ(call("copy_folder_files",
                 {{"left", dir / "L"}, {"right", dir / "R"}, {"items", Json::array({Json::array({"a", true})})}})
                .error(),
            "invalid args `items` for command `copy_folder_files`: invalid length 2, expected struct CopyItem with 4 "
            "elements");
}

TEST(CopyFolderFiles, CopiesGuardedByTheComparedStamps) {
  testing::TempFolder dir;
  write(dir / "L/new/deeper/file.txt", "new file");
  write(dir / "L/over.txt", "left version");
  write(dir / "R/over.txt", "right");
  write(dir / "L/back\\slash:colon. ", "plain linux name");
  write(dir / "L/sub\\a.txt", "backslash is a name character");
  write(dir / "L/sub/a.txt", "in a folder");
  write(dir / "L/.hidden", "hidden");
  write(dir / "L/run.sh", "#!/bin/sh\necho hi\n");
  ::chmod((dir / "L/run.sh").c_str(), 0555);
  // The attribute and the odd modification time are set before the stamps are taken, and the
  // checks below expect the copy to carry both.
  ASSERT_EQ(::setxattr((dir / "L/over.txt").c_str(), "user.note", "n1", 2, 0), 0);
  set_mtime(dir / "L/over.txt", 1234567);
  write(dir / "R/back.txt", "from the right");
  write(dir / "L/edited.txt", "v1");
  write(dir / "L/appeared.txt", "mine");
  write(dir / "L/missing-folder/x.txt", "its destination folder is gone");

  // Taken before the second write, so the plan holds the stamp of v1 while the file already has
  // other contents of another length.
  const std::string edited_stamp = stamp(dir / "L/edited.txt");
  write(dir / "L/edited.txt", "v2 after the comparison");
  // The stamps are read while this list is built, which plays the part of the comparison. What
  // changes afterwards, such as appeared.txt on the right, must be noticed by the copy. The last
  // item claims a destination stamp although its folder is missing, so it fails, whereas
  // new/deeper is created because no destination was expected.
  const Json items = Json::array({
      item("new/deeper/file.txt", true, stamp(dir / "L/new/deeper/file.txt")),
      item("over.txt", true, stamp(dir / "L/over.txt"), stamp(dir / "R/over.txt")),
      item("back\\slash:colon. ", true, stamp(dir / "L/back\\slash:colon. ")),
      item("sub\\a.txt", true, stamp(dir / "L/sub\\a.txt")),
      item("sub/a.txt", true, stamp(dir / "L/sub/a.txt")),
      item(".hidden", true, stamp(dir / "L/.hidden")),
      item("run.sh", true, stamp(dir / "L/run.sh")),
      item("back.txt", false, stamp(dir / "R/back.txt")),
      item("edited.txt", true, edited_stamp),
      item("appeared.txt", true, stamp(dir / "L/appeared.txt")),
      item("missing-folder/x.txt", true, stamp(dir / "L/missing-folder/x.txt"), "a stamp"),
  });
  write(dir / "R/appeared.txt", "appeared meanwhile");

  auto outcomes = copy(dir, items);
  ASSERT_TRUE(outcomes) << outcomes.error();
  Json issues = Json::array();
  for (const Json& outcome : *outcomes) issues.push_back(outcome["issue"]);
  // Eight items succeed and the last three fail, each with its own reason. A failure does not stop
  // the others, and the outcomes keep the order of the plan.
  EXPECT_EQ(issues.dump(), Json::array({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        "The source changed. Compare the folders again.",
                                        "The destination changed. Compare the folders again.",
                                        "No such file or directory (os error 2)"})
                               .dump());
  EXPECT_EQ((*outcomes)[2]["relative"], "back\\slash:colon. ");
  EXPECT_EQ(read(dir / "R/new/deeper/file.txt"), "new file");
  EXPECT_EQ(read(dir / "R/over.txt"), "left version");
  EXPECT_EQ(read(dir / "R/back\\slash:colon. "), "plain linux name");
  EXPECT_EQ(read(dir / "R/sub\\a.txt"), "backslash is a name character");
  EXPECT_EQ(read(dir / "R/sub/a.txt"), "in a folder");
  EXPECT_EQ(read(dir / "R/.hidden"), "hidden");
  EXPECT_EQ(read(dir / "L/back.txt"), "from the right");
  EXPECT_FALSE(fs::exists(dir / "R/edited.txt"));
  EXPECT_EQ(read(dir / "R/appeared.txt"), "appeared meanwhile");
  char note[8] = {};
  // getxattr returns the value's length, 2, and adds no terminator; the zeroed buffer supplies the
  // one that the string comparison needs.
  EXPECT_EQ(::getxattr((dir / "R/over.txt").c_str(), "user.note", note, sizeof note), 2);
  EXPECT_STREQ(note, "n1");

  // The copy takes a new file's mode with the source's execute bits.
  struct stat st;
  ASSERT_EQ(::stat((dir / "R/run.sh").c_str(), &st), 0);
  // The mask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The source is 0555, but the copy is not read-only: with a mask of 022 it gets 0755, the usual
  // 0644 for a new file plus the execute bits.
  EXPECT_EQ(st.st_mode & 07777, (0777 & ~mask));
  EXPECT_FALSE(has_temporary_files(dir / "R"));

  // Copied pairs compare "same" either way.
  for (const char* method : {"contents", "metadata"}) {
    // Under metadata this holds only if the copy took over the modification time. Three names are
    // checked, because other rows, such as edited.txt, are meant to differ.
    auto again = compare(dir, options(true, method));
    ASSERT_TRUE(again) << again.error();
    for (const Json& row : (*again)["rows"]) {
      const std::string relative = row["relative"];
      if (relative == "over.txt" || relative == "run.sh" || relative == "new/deeper/file.txt") {
        EXPECT_EQ(row["status"], "same") << relative << " " << method;
      }
    }
  }
}

TEST(CopyFolderFiles, ManyItemsAreEachAnsweredOnTheirOwnInPlanOrder) {
  testing::TempFolder dir;
  // More items than one batch of the bulk write, in several folders.
  const std::size_t count = documents::bulk_batch_size + 30;
  const auto relative = [](std::size_t i) { return "g" + std::to_string(i % 9) + "/file" + std::to_string(i); };
  Json items = Json::array();
  // The three indexes depend on the rest of the setup. 30 is a multiple of 3, so it has a
  // destination to protect; 10 is not, so its destination must stay absent. 270 has to be below
  // count, which needs a batch size above 240.
  const std::size_t edited = 10, read_only = 30, vanished = 270;
  for (std::size_t i = 0; i < count; ++i) {
    write(dir / ("L/" + relative(i)), "left " + std::to_string(i));
    if (i % 3 == 0) write(dir / ("R/" + relative(i)), "right " + std::to_string(i));
  }
  ::chmod((dir / ("R/" + relative(read_only))).c_str(), 0444);
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<std::string> destination;
    // Read after the chmod, so the stamp of the read-only file is current and the refusal can come
    // from its mode.
    if (i % 3 == 0) destination = stamp(dir / ("R/" + relative(i)));
    items.push_back(item(relative(i), true, stamp(dir / ("L/" + relative(i))), destination));
  }
  // A read-only destination; a source edited and a destination whose folder
  // vanished, after the comparison.
  write(dir / ("L/" + relative(edited)), "edited after the comparison");
  write(dir / "L/gone/x.txt", "its destination folder is gone");
  write(dir / "R/gone/x.txt", "old");
  // Replaces the planned copy of file270, then removes the folder it points to. The stamps are
  // taken before the removal, so the plan looks as it did when the folder was there.
  items[vanished] = item("gone/x.txt", true, stamp(dir / "L/gone/x.txt"), stamp(dir / "R/gone/x.txt"));
  fs::remove_all(dir / "R/gone");

  auto outcomes = copy(dir, items);
  ASSERT_TRUE(outcomes) << outcomes.error();
  ASSERT_EQ(outcomes->size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    const Json& outcome = (*outcomes)[i];
    EXPECT_EQ(outcome["relative"], items[i]["relative"]);
    // The source check comes before anything is put in place, so the stale item must not leave a
    // new file behind.
    if (i == edited) {
      EXPECT_EQ(outcome["issue"], "The source changed. Compare the folders again.");
      EXPECT_FALSE(fs::exists(dir / ("R/" + relative(i))));
    } else if (i == read_only) {
      EXPECT_EQ(outcome["issue"],
                "file30 is read-only. Clear its Read-only box in the file manager's Properties, or use Save As.");
      EXPECT_EQ(read(dir / ("R/" + relative(i))), "right 30");
    } else if (i == vanished) {
      EXPECT_EQ(outcome["issue"], "No such file or directory (os error 2)");
      EXPECT_FALSE(fs::exists(dir / "R/gone"));
    } else {
      // The items around the three failures, in the same batch or the next, must still be copied.
      EXPECT_EQ(outcome["issue"], nullptr) << i << " " << outcome.dump();
      EXPECT_EQ(read(dir / ("R/" + relative(i))), "left " + std::to_string(i));
    }
  }
  EXPECT_FALSE(has_temporary_files(dir / "R"));
}

TEST(CopyFolderFiles, AFailedFlushSkipsOnlyItsItem) {
  testing::TempFolder dir;
  Json items = Json::array();
  for (int i = 0; i < 4; ++i) {
    write(dir / ("L/f" + std::to_string(i)), "new");
    write(dir / ("R/f" + std::to_string(i)), "old");
    items.push_back(item("f" + std::to_string(i), true, stamp(dir / ("L/f" + std::to_string(i))),
                         stamp(dir / ("R/f" + std::to_string(i)))));
  }
  // The flushes come one per item, in plan order, before any move.
  platform::seams::fail_nth(platform::seams::Call::Sync, 2, ENOSPC);
  auto outcomes = copy(dir, items);
  // Comes before the first ASSERT: if that returned early with the seam still armed, the fault
  // could hit a later test.
  platform::seams::disarm_all();
  ASSERT_TRUE(outcomes) << outcomes.error();
  for (int i = 0; i < 4; ++i) {
    const std::string name = "R/f" + std::to_string(i);
    // The seam counts from 1, so the second flush belongs to index 1. Its destination keeps the
    // old text because the new contents are moved into place after the flush.
    if (i == 1) {
      EXPECT_EQ((*outcomes)[i]["issue"], "No space left on device (os error 28)");
      EXPECT_EQ(read(dir / name), "old");
    } else {
      EXPECT_EQ((*outcomes)[i]["issue"], nullptr) << i;
      EXPECT_EQ(read(dir / name), "new") << i;
    }
  }
  EXPECT_FALSE(has_temporary_files(dir / "R"));
}

TEST(CopyFolderFiles, DestinationsThatRefuse) {
  testing::TempFolder dir;
  write(dir / "L/ro.txt", "new");
  write(dir / "R/ro.txt", "read-only");
  ::chmod((dir / "R/ro.txt").c_str(), 0444);
  write(dir / "L/via/link.txt", "x");
  write(dir / "elsewhere/link.txt", "outside");
  fs::create_directories(dir / "R");
  // R/via leads out of the compared folder to one that already has a link.txt, so following it
  // would overwrite a file outside R.
  fs::create_directory_symlink(dir / "elsewhere", dir / "R/via");
  write(dir / "L/is-link.txt", "y");
  fs::create_symlink(dir / "elsewhere/link.txt", dir / "R/is-link.txt");

  // The two link items give no destination stamp although something exists at both paths. The
  // expected answers name the link and not a changed destination, so the kind of path is judged
  // first.
  auto outcomes = copy(dir, Json::array({
                                item("ro.txt", true, stamp(dir / "L/ro.txt"), stamp(dir / "R/ro.txt")),
                                item("via/link.txt", true, stamp(dir / "L/via/link.txt")),
                                item("is-link.txt", true, stamp(dir / "L/is-link.txt")),
                            }));
  ASSERT_TRUE(outcomes) << outcomes.error();
  EXPECT_EQ((*outcomes)[0]["issue"],
            "ro.txt is read-only. Clear its Read-only box in the file manager's Properties, or use Save As.");
  EXPECT_EQ((*outcomes)[1]["issue"], "A containing path is a link or is not a folder.");
  EXPECT_EQ((*outcomes)[2]["issue"], "A comparison path is a link or is not a regular file.");
  EXPECT_EQ(read(dir / "R/ro.txt"), "read-only");
  // The file is the target of both links, so this one check covers writing through the folder link
  // and through the file link.
  EXPECT_EQ(read(dir / "elsewhere/link.txt"), "outside");
  EXPECT_FALSE(has_temporary_files(dir / "R"));
}

}  // namespace
}  // namespace bq::bridge
