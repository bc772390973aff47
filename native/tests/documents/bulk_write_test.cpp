// save_files: many saves at once, written in parallel with shared flushes,
// each file still answered, guarded and replaced on its own.
#include "documents/bulk_write.h"

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/runtime.h"
#include "documents/checksum.h"
#include "documents/file_test_support.h"
#include "platform/errors.h"

namespace bq::documents {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::temporary_files;
using testing::write_file;

// Gives each test its own folder, a runtime and a Helpers set whose jobs run on that runtime.
class SaveFiles : public ::testing::Test {
 protected:
  // The umask belongs to the whole process; setting it here makes the mode of new files
  // independent of the shell that started the tests.
  void SetUp() override {
    ::umask(022);
    helpers.count = 5;
    helpers.spawn = [this](std::function<void()> job) { runtime.run_blocking(std::move(job), [](std::string) {}); };
  }
  // Runs even when an ASSERT left the test early, so an armed failure cannot leak into the next
  // test.
  void TearDown() override { platform::seams::disarm_all(); }
  // Files f0.txt, f1.txt, ... holding "old", each to be saved as "new" over its stamp.
  std::vector<SaveRequest> old_files(std::size_t count) {
    std::vector<SaveRequest> requests(count);
    for (std::size_t i = 0; i < count; ++i) {
      requests[i].path = dir / ("f" + std::to_string(i) + ".txt");
      write_file(requests[i].path, "old");
      requests[i].text = "new";
      // Taken after the write, so the stamp matches what is on disk and the save is let through
      // unless a test changes the file later.
      requests[i].expected = stamp_path(requests[i].path).value();
    }
    return requests;
  }
  TempFolder dir;
  // Members are destroyed in reverse order, so the runtime ends before the folder its jobs write
  // in.
  app::Runtime runtime{2, 8};
  platform::Helpers helpers;
};

// Spreads the files over seven folders: 17 gives d3/f17.txt and 200 gives d4/f200.txt.
std::string name_of(std::size_t i) { return "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt"; }

TEST_F(SaveFiles, EachFileIsAnsweredOnItsOwnInOrder) {
  // More files than one batch takes, so a batch boundary is crossed too.
  const std::size_t count = bulk_batch_size + 44;
  std::vector<SaveRequest> requests(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string path = dir / name_of(i);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, "old " + std::to_string(i));
    requests[i].path = path;
    requests[i].text = "new " + std::to_string(i) + "\n";
    requests[i].expected = stamp_path(path).value();
  }
  // These indexes must stay distinct and below count. Two of them are also spelled out in the
  // checks below, as f17.txt with "old 17" and as "old 260".
  const std::size_t changed = 5, read_only = 17, vanished = 42, unencodable = 260, touched = 100, created = 200;
  // Written after the stamp was taken, which makes the request's stamp stale.
  write_file(requests[changed].path, "edited meanwhile");
  // Moving a new file over this one needs write permission on the folder only, so a plain move
  // would succeed; the refusal has to come from looking at the file's mode.
  ASSERT_EQ(::chmod(requests[read_only].path.c_str(), 0444), 0);
  // A file in its own folder, which then goes away.
  std::filesystem::create_directories(dir / "gone");
  requests[vanished].path = dir / "gone/f.txt";
  write_file(requests[vanished].path, "old");
  // The stamp has to be taken while the file still exists, since value() throws on a failed
  // lookup. Only then is the folder removed.
  requests[vanished].expected = stamp_path(requests[vanished].path).value();
  std::filesystem::remove_all(dir / "gone");
  // Windows-1252 has no such character, so the encoding step fails and the file must keep "old
  // 260".
  requests[unencodable].text = "一";
  requests[unencodable].encoding = Encoding::Windows1252;
  // Only the metadata changed: the hash of the bytes lets the save through.
  const struct utimbuf times{1000, 1000};
  ASSERT_EQ(::utime(requests[touched].path.c_str(), &times), 0);
  // This is the hash of the bytes already on disk, "old 100", and not of the text to be saved.
  requests[touched].expected_hash = sha256_hex(testing::bytes_of("old " + std::to_string(touched))).value();
  // No expected stamp: a new file.
  requests[created].path = dir / "brand-new.txt";
  // The request still carries the stamp of d4/f200.txt from the loop above, which says nothing
  // about the new path.
  requests[created].expected.reset();

  auto results = save_files(requests, helpers);
  ASSERT_EQ(results.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    const SaveRequest& request = requests[i];
    if (i == changed) {
      EXPECT_EQ(results[i].error(), "File changed on disk. Use Save As to keep your edits.");
      EXPECT_EQ(read_file(request.path), "edited meanwhile");
    } else if (i == read_only) {
      EXPECT_EQ(results[i].error(),
                "f17.txt is read-only. Clear its Read-only box in the file manager's Properties, or use Save As.");
      EXPECT_EQ(read_file(request.path), "old 17");
    } else if (i == vanished) {
      EXPECT_EQ(results[i].error(), "The file no longer exists on disk.");
    } else if (i == unencodable) {
      // Compared with what a single save_file answers for the same request, so both ways of saving
      // must give the same sentence.
      EXPECT_EQ(results[i].error(), save_file(request).error());
      EXPECT_EQ(read_file(request.path), "old 260");
    } else {
      ASSERT_TRUE(results[i]) << i << ": " << results[i].error();
      EXPECT_EQ(read_file(request.path), request.text) << i;
      // The returned stamp has to be that of the file now in place, or the next save that expects
      // it would be refused.
      EXPECT_EQ(results[i]->stamp, stamp_path(request.path).value()) << i;
      EXPECT_EQ(results[i]->size, request.text.size());
      EXPECT_EQ(results[i]->content_hash, sha256_hex(testing::bytes_of(request.text)).value());
    }
  }
  // No temporary file may remain in the seven folders or, for brand-new.txt, in the top one,
  // whether the save succeeded or was refused.
  for (int d = 0; d < 7; ++d) EXPECT_EQ(temporary_files(dir / ("d" + std::to_string(d))), std::vector<std::string>());
  EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>());
}

TEST_F(SaveFiles, AFailedFlushFailsOnlyItsFileAndLeavesItAsItWas) {
  // fail_nth counts from one, so the third flush belongs to index 2, f2.txt.
  std::vector<SaveRequest> requests = old_files(5);
  // The flushes come one per file, in order, before any move.
  platform::seams::fail_nth(platform::seams::Call::Sync, 3, EIO);
  auto results = save_files(requests, helpers);
  platform::seams::disarm_all();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (i == 2) {
      EXPECT_EQ(results[i].error(), "Input/output error (os error 5)");
      EXPECT_EQ(read_file(requests[i].path), "old");
    } else {
      EXPECT_TRUE(results[i]) << i;
      EXPECT_EQ(read_file(requests[i].path), "new") << i;
    }
  }
  // The temporary file whose flush failed must be gone too.
  EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>());
}

TEST_F(SaveFiles, AFileThatChangesBeforeItsMoveIsRefusedAlone) {
  std::vector<SaveRequest> requests = old_files(3);
  // Between the writing and the moves, another program rewrites file 1.
  BulkStages stages;
  // Filled by prepare and read by place. There is one slot per file, sized up front, so prepare
  // calls running in parallel touch different elements and need no lock.
  std::vector<WriteGuard> guards(requests.size());
  stages.prepare = [&](std::size_t i) -> std::expected<TemporarySibling, std::string> {
    auto prepared = prepare_guarded_write(requests[i].path, testing::bytes_of(requests[i].text), requests[i].expected,
                                          std::nullopt);
    if (!prepared) return std::unexpected(prepared.error());
    guards[i] = prepared->guard;
    return std::move(prepared->sibling);
  };
  stages.place = [&](std::size_t i, TemporarySibling& sibling) {
    // File 0 is placed first, when file 1 has already passed its check in prepare. Its guard is
    // now stale, so only a second check just before its own move can catch the change.
    if (i == 0) write_file(requests[1].path, "someone else's");
    return place_guarded_write(guards[i], sibling);
  };
  auto errors = write_in_bulk(requests.size(), stages, helpers);
  // There is one optional per file, and nullopt means it was saved.
  EXPECT_EQ(errors[0], std::nullopt);
  EXPECT_EQ(errors[1], "File changed on disk. Use Save As to keep your edits.");
  EXPECT_EQ(errors[2], std::nullopt);
  EXPECT_EQ(read_file(requests[0].path), "new");
  EXPECT_EQ(read_file(requests[1].path), "someone else's");
  EXPECT_EQ(read_file(requests[2].path), "new");
  EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>());
}

// One answer per file in the order sent: the SaveResult, or {error} with the
// sentence save_file gives (here for an unpaired surrogate from the page).
TEST_F(SaveFiles, TheCommandAnswersEachFileInOrder) {
  const std::string a = dir / "a.txt", b = dir / "b.txt", c = dir / "c.txt";
  std::ofstream(a) << "old a";
  std::ofstream(b) << "old b";
  const std::string message = R"({"command":"save_files","args":{"files":[{"path":)" + bridge::Json(a).dump() +
                              R"(,"text":"new a","expected":null},{"path":)" + bridge::Json(b).dump() +
                              R"(,"text":"bad \udc00"},{"path":)" + bridge::Json(c).dump() +
                              R"(,"text":"new c","encoding":"utf16-le","backup":null}]}})";
  auto answer = testing::call_command(message);
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(answer->size(), 3u);
  for (std::size_t i : {0u, 2u}) {
    const bridge::Json& saved = (*answer)[i];
    // The stamp in the answer must equal what file_stamp reports for the same path afterwards.
    EXPECT_EQ(saved["stamp"], *testing::call_command(R"({"command":"file_stamp","args":{"path":)" +
                                                     bridge::Json(i == 0 ? a : c).dump() + "}}"));
    EXPECT_EQ(saved["contentHash"].get<std::string>().size(), 64u);
  }
  // Sizes count the bytes written, so "new a" is 5.
  EXPECT_EQ((*answer)[0]["size"], 5);
  EXPECT_EQ((*answer)[2]["size"], 12);  // a byte-order mark and five UTF-16 units
  // Text that cannot be encoded becomes an entry in the array, and the files before and after it
  // are still saved.
  EXPECT_EQ((*answer)[1].dump(),
            bridge::Json({{"error",
                           "The text holds '\\u{dc00}', half of a surrogate pair, which no encoding can represent. "
                           "Delete it and try again."}})
                .dump());
  std::ifstream in(a);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new a");
  std::ifstream kept(b);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old b");
  // A request of the wrong shape is different: it fails the whole command instead of one entry.
  EXPECT_EQ(testing::call_command(R"({"command":"save_files","args":{"files":[{"text":"x"}]}})").error(),
            "invalid args `files` for command `save_files`: missing field `path`");
}

}  // namespace
}  // namespace bq::documents
