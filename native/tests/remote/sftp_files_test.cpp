/*
 * Runs the SFTP read and save functions against a real sftp-server on a temporary folder and
 * judges them from two sides: what is on disk afterwards, and which requests the server logged. A
 * test prepares files, calls start(), saves or reads through client(), then looks at the files and
 * at requests() or log(). The log is what tells a save through a temporary file and a rename from
 * one written in place, since both can leave the same content.
 */
#include "remote/sftp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "documents/checksum.h"
#include "remote/remote_errors.h"
#include "remote/support/servers.h"
#include "support/temp_folder.h"

namespace bq::remote {
namespace {

using testing::bytes_of;

// A client over a local sftp-server whose requests are logged.
class SftpFiles : public ::testing::Test {
 protected:
  // The client keeps working over *server_, so the server is created first. Tests that set up
  // ownership or modes may do so before or after this call, as the server works on the same local
  // folder.
  void start(std::vector<std::string> flags = {}, bool as_nobody = false) {
    server_ = std::make_unique<testing::LocalSftpServer>(flags, log_path_, as_nobody);
    client_ = std::make_unique<SftpClient>(*server_, std::chrono::seconds(10));
    ASSERT_TRUE(client_->start());
  }
  SftpClient& client() { return *client_; }
  std::string log() const { return testing::read_text(log_path_); }
  // The request names the server logged, in order ("lstat", "open", ...).
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    static const std::regex request(R"(debug3: request \d+: (\S+))");
    // The iterators point into this string, so it has to be a named copy that outlives the loop. A
    // line with "debug3: request 7: lstat" yields "lstat".
    std::string text = log();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), request); it != std::sregex_iterator(); ++it) {
      out.push_back((*it)[1]);
    }
    return out;
  }
  std::string file(const std::string& name) const { return temp_.path() + "/" + name; }

  // The order of these members matters: log_path_ is built from temp_, and destruction runs
  // backwards, so the client goes before its server and the folder goes last.
  testing::TempFolder temp_{"bq-sftp"};
  std::string log_path_ = temp_.path() + "/sftp.log";
  std::unique_ptr<testing::LocalSftpServer> server_;
  std::unique_ptr<SftpClient> client_;
};

TEST(TempSavePath, SiblingWithRandomDigits) {
  const std::regex digits("[0-9a-f]{16}");
  struct Case {
    std::string path;
    std::string folder;
    std::string name;
  };
  // A bare name gets "./" as its folder, so "notes.txt" becomes "./.notes.txt.<16
  // digits>.brightquill-save". With an empty name, as for "/", the two dots meet and the result
  // starts with "/..".
  for (const Case& c : {Case{"/data/docs/notes.txt", "/data/docs/", "notes.txt"}, Case{"notes.txt", "./", "notes.txt"},
                        Case{"/notes.txt", "/", "notes.txt"}, Case{"dir/", "dir/", ""}, Case{"/", "/", ""}}) {
    std::string got = temp_save_path(c.path);
    std::string head = c.folder + "." + c.name + ".";
    ASSERT_TRUE(got.starts_with(head)) << got;
    ASSERT_TRUE(got.ends_with(".brightquill-save")) << got;
    // What is left between the known head and the suffix must be the digits and nothing else.
    std::string middle = got.substr(head.size(), got.size() - head.size() - std::string(".brightquill-save").size());
    EXPECT_TRUE(std::regex_match(middle, digits)) << got;
  }
  EXPECT_NE(temp_save_path("a/b"), temp_save_path("a/b"));
}

TEST_F(SftpFiles, ReadsUpToSixteenMebibytesAndRefusesOneByteMore) {
  start();
  testing::write_text(file("exact"), std::string(remote_file_limit, 'a'));
  testing::write_text(file("over"), std::string(remote_file_limit + 1, 'b'));
  auto exact = sftp_read_file(client(), file("exact"));
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size(), remote_file_limit);
  EXPECT_EQ(*exact, std::string(remote_file_limit, 'a'));
  // The limit has to hold with either setting of stat_first, and with the same sentence, so a
  // caller cannot tell the two apart by the error.
  for (bool stat_first : {true, false}) {
    auto over = sftp_read_file(client(), file("over"), {.stat_first = stat_first});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), too_large_sentence);
  }
  auto missing = sftp_read_file(client(), file("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file: No such file");
}

TEST_F(SftpFiles, ForcedSaveStartsWithLstatAndReplacesTheLinkTarget) {
  start();
  testing::write_text(file("real.txt"), "old");
  ::chmod(file("real.txt").c_str(), 0640);
  // The relative target resolves against the folder of the link, not the working directory of the
  // test.
  std::filesystem::create_symlink("real.txt", file("link.txt"));
  // Without a stamp there is nothing to compare, so the save goes ahead whatever the file holds.
  ASSERT_TRUE(sftp_save_over(client(), file("link.txt"), bytes_of("new"), std::nullopt));
  EXPECT_EQ(testing::read_text(file("real.txt")), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(file("link.txt")));
  struct stat st{};
  ::stat(file("real.txt").c_str(), &st);
  // The rename puts a new file in place of the old one, so the mode survives only if it was
  // carried over. The mask 07777 drops the file type bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  auto sent = requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "lstat");
  // The temporary file must lie beside real.txt, not be named after the link. Only the start of
  // its name is matched because random digits follow.
  EXPECT_NE(log().find("\nposix-rename old \"" + temp_.path() + "/.real.txt."), std::string::npos) << log();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "open"), 1) << "never written in place";
  for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
    EXPECT_EQ(entry.path().filename().string().find("brightquill-save"), std::string::npos);
  }
}

TEST_F(SftpFiles, SetUserIdAndStickyBitsSurviveASave) {
  start();
  // The mode is set after the content, because on Linux writing to a file can clear its
  // set-user-ID and set-group-ID bits.
  testing::write_text(file("tool"), "old");
  ::chmod(file("tool").c_str(), S_ISUID | S_ISGID | S_ISVTX | 0751);
  ASSERT_TRUE(sftp_save_over(client(), file("tool"), bytes_of("new"), std::nullopt));
  EXPECT_EQ(testing::read_text(file("tool")), "new");
  struct stat st{};
  ::stat(file("tool").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, unsigned(S_ISUID | S_ISGID | S_ISVTX | 0751));
}

TEST_F(SftpFiles, NewPathIsWrittenInPlaceWithoutAttributes) {
  start();
  ASSERT_TRUE(sftp_save_over(client(), file("fresh.txt"), bytes_of("hello"), std::nullopt));
  EXPECT_EQ(testing::read_text(file("fresh.txt")), "hello");
  auto sent = requests();
  // A single open means that no temporary file was made: there is no old content to protect.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "open"), 1);
  // sftp-server logs mode 0666 when the open request carries no permissions, which shows that the
  // client left the mode to the server.
  EXPECT_NE(log().find("flags WRITE,CREATE,TRUNCATE mode 0666"), std::string::npos) << log();
}

TEST_F(SftpFiles, WithoutPosixRenameARefusedRenameWritesInPlace) {
  // The -P option makes sftp-server deny the named request. That leaves the plain rename, which
  // sftp-server refuses when the target exists, so the save has to fall back to writing in place.
  start({"-P", "posix-rename"});
  testing::write_text(file("doc.txt"), "old");
  ASSERT_TRUE(sftp_save_over(client(), file("doc.txt"), bytes_of("new text"), std::nullopt));
  EXPECT_EQ(testing::read_text(file("doc.txt")), "new text");
  auto sent = requests();
  EXPECT_NE(log().find("\nrename old"), std::string::npos) << log();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "remove"), sent.end());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "open"), 2) << "the temporary file, then in place";
  for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
    EXPECT_EQ(entry.path().filename().string().find("brightquill-save"), std::string::npos);
  }
}

TEST_F(SftpFiles, RefusedPosixRenameSendsNoPlainRename) {
  start();
  // A file cannot be renamed over a folder that holds something.
  std::filesystem::create_directories(file("box/inner"));
  auto saved = sftp_save_over(client(), file("box"), bytes_of("x"), std::nullopt);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Could not save the file: ")) << saved.error();
  EXPECT_NE(log().find("\nposix-rename old"), std::string::npos) << log();
  // The line break in front keeps this search from matching the tail of "posix-rename old".
  EXPECT_EQ(log().find("\nrename old"), std::string::npos) << log();
  EXPECT_TRUE(std::filesystem::is_directory(file("box/inner")));
}

TEST_F(SftpFiles, TargetOwnedByAnotherUserIsWrittenInPlaceAndKeepsItsOwner) {
  ::chmod(temp_.path().c_str(), 0777);
  testing::write_text(file("root.txt"), "old");
  ::chmod(file("root.txt").c_str(), 0666);
  // The server runs as nobody here, in a folder and on a file that everyone may write. A rename
  // would therefore succeed but leave a file owned by nobody. The owner expected below is 0, so
  // the test itself has to run as root.
  start({}, true);
  ASSERT_TRUE(sftp_save_over(client(), file("root.txt"), bytes_of("by nobody"), std::nullopt));
  EXPECT_EQ(testing::read_text(file("root.txt")), "by nobody");
  struct stat st{};
  ::stat(file("root.txt").c_str(), &st);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST_F(SftpFiles, ChangedOnServerAndVanishedFileWriteNothing) {
  start();
  testing::write_text(file("doc.txt"), "theirs");
  // As long as a real SHA-256 stamp in hex, but not the digest of "theirs".
  auto stale = std::string(64, '0');
  auto changed = sftp_save_over(client(), file("doc.txt"), bytes_of("mine"), stale);
  ASSERT_FALSE(changed);
  EXPECT_EQ(export_remote_error(std::move(changed.error())), "brightquill-remote:changed-on-server:" + file("doc.txt"));
  EXPECT_EQ(testing::read_text(file("doc.txt")), "theirs");
  // With a stamp, a missing file is an error. Without one the same call creates it, as the test
  // for a new path shows.
  auto gone = sftp_save_over(client(), file("gone.txt"), bytes_of("mine"), stale);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "No such file: No such file");
  EXPECT_FALSE(std::filesystem::exists(file("gone.txt")));
  // The stamp of what is there saves.
  auto stamp = documents::sha256_hex(bytes_of("theirs"));
  ASSERT_TRUE(sftp_save_over(client(), file("doc.txt"), bytes_of("mine"), *stamp));
  EXPECT_EQ(testing::read_text(file("doc.txt")), "mine");
}

TEST_F(SftpFiles, BrokenLinkTargetFailsWithTheLinkSentence) {
  start();
  // Even the folder "nowhere" is missing, not just the last part of the path, so the target cannot
  // be resolved.
  std::filesystem::create_symlink(file("nowhere/deeper"), file("dangling"));
  auto saved = sftp_save_over(client(), file("dangling"), bytes_of("x"), std::nullopt);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Could not follow the link " + file("dangling") + ": ")) << saved.error();
}

}  // namespace
}  // namespace bq::remote
