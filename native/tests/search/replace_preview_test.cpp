/*
 * Writes real files into a temporary folder, previews a replacement over that folder and checks
 * which files are listed, in what order and with what details. The fixture supplies the folder and
 * two helpers: file writes a test file, and run builds a request and unwraps the preview. Tests
 * that need another root or an error call preview_workspace_replacement themselves. The files must
 * be written before the preview runs, since it reads them from disk.
 */
#include "search/replace_preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "documents/file_stamp.h"
#include "documents/file_test_support.h"
#include "search/search_read.h"
#include "support/temp_folder.h"

namespace bq::workspace {
namespace {

using testing::TempFolder;
using testing::write_file;

// A new fixture object is made for each test, so each starts with its own folder and sees no files
// of another.
class ReplacePreview : public ::testing::Test {
 protected:
  // Parent folders are created first because a name may contain some, as in "sub/x.txt". The
  // returned full path can be compared with the path in a record.
  std::string file(const std::string& name, std::string_view bytes) {
    const std::string path = dir / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, bytes);
    return path;
  }
  // An error is recorded and an empty preview returned, so a test that indexes into files should
  // assert the size first.
  ReplacementPreview run(const std::string& query, const std::string& replacement, SearchScope scope = {},
                         bool regex = false) {
    PreviewRequest request;
    request.root = dir.path();
    request.query = query;
    request.replacement = replacement;
    request.regex = regex;
    request.case_sensitive = true;
    request.scope = std::move(scope);
    auto result = preview_workspace_replacement(request);
    EXPECT_TRUE(result.has_value()) << result.error();
    return result ? *result : ReplacementPreview{};
  }
  TempFolder dir;
};

// The files beyond the limit are reported through truncated alone; they do not count as skipped.
TEST_F(ReplacePreview, SixHundredChangedFilesListFiveHundredAndStop) {
  for (int i = 0; i < 600; ++i) file("many/f" + std::to_string(1000 + i) + ".txt", "old\n");
  SearchScope scope;
  const ReplacementPreview preview = run("old", "new", scope);
  EXPECT_EQ(preview.files.size(), 500u);
  EXPECT_TRUE(preview.truncated);
  EXPECT_EQ(preview.skipped, 0u);
}

TEST_F(ReplacePreview, ExactlyFiveHundredChangedFilesAreNotTruncated) {
  // Starting at 1000 gives every name four digits, so byte order equals number order and f1000.txt
  // comes first. Each file holds two matches, which shows that count is per match and not per
  // file.
  for (int i = 0; i < 500; ++i) file("f" + std::to_string(1000 + i) + ".txt", "old old\n");
  const ReplacementPreview preview = run("old", "new");
  ASSERT_EQ(preview.files.size(), 500u);
  EXPECT_FALSE(preview.truncated);
  EXPECT_EQ(preview.files[0].relative, "f1000.txt");
  EXPECT_EQ(preview.files[0].count, 2u);
}

TEST_F(ReplacePreview, RecordsCarryTheCanonicalPathStampCountAndEncoding) {
  const std::string plain = file("sub/x.txt", "x old\r\nold\r\n");
  file("b.txt", "old");
  // This needs a file system that tells upper from lower case; otherwise b.txt and B.txt would be
  // one file and the list would hold three records instead of four.
  file("B.txt", "old");
  file("a.txt", "old");
  file("none.txt", "nothing here");
  // Walked through a linked folder, the records name the files' own paths.
  TempFolder elsewhere;
  // The link lives in a second folder, so it is not itself an entry of the tree being walked.
  const std::string linked = elsewhere / "linked";
  std::filesystem::create_directory_symlink(dir.path(), linked);
  PreviewRequest request;
  request.root = linked;
  request.query = "old";
  request.replacement = "new";
  request.case_sensitive = true;
  auto preview = preview_workspace_replacement(request);
  ASSERT_TRUE(preview.has_value());
  ASSERT_EQ(preview->files.size(), 4u);
  // Byte order: upper case before lower case.
  EXPECT_EQ(preview->files[0].relative, "B.txt");
  EXPECT_EQ(preview->files[1].relative, "a.txt");
  EXPECT_EQ(preview->files[2].relative, "b.txt");
  const ReplacementFile& sub = preview->files[3];
  EXPECT_EQ(sub.relative, "sub/x.txt");
  EXPECT_EQ(sub.path, plain);
  EXPECT_EQ(sub.count, 2u);
  // The file has not been written since the preview, so a stamp taken now must equal the recorded
  // one.
  EXPECT_EQ(sub.stamp, *documents::stamp_path(plain));
  EXPECT_EQ(documents::encoding_wire_name(sub.encoding), "utf8");

  // Every match replaced by itself: nothing listed, nothing skipped.
  const ReplacementPreview unchanged = run("(old)", "$1", {}, true);
  EXPECT_TRUE(unchanged.files.empty());
  EXPECT_EQ(unchanged.skipped, 0u);
}

TEST_F(ReplacePreview, FilesThatCannotBeExaminedAreSkipped) {
  // The three bytes of "old" bring this file to exactly the size limit, which is still read; the
  // next file is one byte longer and is skipped.
  file("exact.txt", std::string(max_search_file_size - 3, 'x') + "old");
  file("over.txt", std::string(max_search_file_size - 2, 'x') + "old");
  file("legacy.txt", "old \xE9\n");  // read as windows-1252
  // The explicit length is needed because a string built from the literal alone would end at the
  // first null byte.
  file("binary.bin", std::string("old\0\0\0", 6));
  const ReplacementPreview preview = run("old", "\u20AC");  // the euro sign exists in windows-1252
  ASSERT_EQ(preview.files.size(), 2u);
  EXPECT_EQ(preview.files[0].relative, "exact.txt");
  EXPECT_EQ(preview.files[1].relative, "legacy.txt");
  EXPECT_EQ(documents::encoding_wire_name(preview.files[1].encoding), "windows1252");
  EXPECT_EQ(preview.skipped, 2u);  // too large, binary

  // A character windows-1252 cannot hold.
  const ReplacementPreview unencodable = run("old", "\u0416");
  EXPECT_EQ(unencodable.files.size(), 1u);
  // The large and the binary file are skipped as before, and legacy.txt joins them because its new
  // text cannot be written in its own encoding; exact.txt stays listed.
  EXPECT_EQ(unencodable.skipped, 3u);
}

TEST_F(ReplacePreview, TargetsOutsideTheRootKeepTheirWholePathAndHiddenFilesNeedTheScope) {
  TempFolder other;
  const std::string outside = other / "out.txt";
  write_file(outside, "old");
  file(".hidden.txt", "old");
  file("shown.txt", "old");
  EXPECT_EQ(run("old", "new").files.size(), 1u);  // no scope: hidden entries skipped

  SearchScope scope;
  // Targets take the place of the walk over the root: shown.txt also contains "old" but is not
  // listed.
  scope.targets = std::vector<SearchTarget>{{SearchTarget::Kind::File, outside}};
  const ReplacementPreview preview = run("old", "new", scope);
  ASSERT_EQ(preview.files.size(), 1u);
  EXPECT_EQ(preview.files[0].relative, outside);
}

// A query ending in LF matches each kind of break. In cr.txt two lone CRs follow "old", giving 2;
// in mixed.txt CR LF, LF and a lone CR give 3.
TEST_F(ReplacePreview, CountsMatchTheEngineOverLoneCrAndCrLfTexts) {
  file("cr.txt", "old\rold\rx");
  file("mixed.txt", "old\r\nold\nold\r");
  SearchScope scope;
  scope.across_lines = true;
  const ReplacementPreview across = run("old\n", "new\n", scope);
  ASSERT_EQ(across.files.size(), 2u);
  EXPECT_EQ(across.files[0].relative, "cr.txt");
  EXPECT_EQ(across.files[0].count, 2u);
  EXPECT_EQ(across.files[1].count, 3u);
}

// An empty query makes the whole request fail; it does not yield an empty preview.
TEST_F(ReplacePreview, AnEmptyQueryFails) {
  PreviewRequest request;
  request.root = dir.path();
  auto result = preview_workspace_replacement(request);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Enter a search pattern.");
}

}  // namespace
}  // namespace bq::workspace
