// The SFTP side against servers that misbehave on purpose: sshd with
// hostile_sftp.py as its "sftp" subsystem, which floods or drips listings,
// drips file transfers, or goes silent in the middle of an upload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "remote/remote_commands.h"
#include "remote/remote_errors.h"
#include "remote/sftp_files.h"
#include "remote/ssh_connection.h"
#include "remote/support/servers.h"
#include "support/temp_folder.h"

namespace bq::remote {
namespace {

using testing::bytes_of;

// Fixture whose tests call serve() first: it starts the server in one mode and leaves login_
// holding a trusted host key. After that a test either takes a session from connect(), where it
// can set limits of its own, or hands config_ and login_ to a command that connects by itself. A
// failed ASSERT inside serve() returns only from serve(), so the test body still runs on.
class HostileSftp : public ::testing::Test {
 protected:
  // sshd whose "sftp" subsystem runs hostile_sftp.py in `mode`, its key trusted.
  void serve(const std::string& mode) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    std::filesystem::create_directories(temp_.path() + "/sshd");
    sshd_ = std::make_unique<testing::Sshd>(temp_.path() + "/sshd",
                                            testing::SshdOptions{.subsystem = testing::hostile_sftp(mode)});
    files_ = sshd_->make_user_folder("files");
    login_ = testing::account_login(Protocol::Sftp, sshd_->port());
    // This first connection is meant to fail: no key is trusted yet, and the error it returns
    // carries the key to trust.
    auto unknown = connect_sftp(config_, login_);
    const std::string prefix = "brightquill-remote:host-key-unknown:";
    // An unexpected success yields an empty text, so the check below fails instead of reading an
    // error that is not there.
    std::string text = unknown ? "" : export_remote_error(std::move(unknown.error()));
    ASSERT_TRUE(text.starts_with(prefix)) << text;
    login_.trust_key = text.substr(prefix.size());
  }

  // Returns null after recording a failure that does not stop the test, so the caller must check
  // the session before using it.
  std::unique_ptr<SftpSession> connect(const SshTimes& times = {}) {
    auto session = connect_sftp(config_, login_, times);
    if (!session) {
      ADD_FAILURE() << session.error();
      return nullptr;
    }
    return std::move(*session);
  }

  // Declared before sshd_, so it is destroyed after it and the server's folder outlives the server
  // object.
  bq::testing::TempFolder temp_{"bq-hostile"};
  // XDG_CONFIG_HOME must be set before the fixture is built, since a std::string cannot be made
  // from a null pointer.
  ConfigFolder config_ = std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.brightquill.editor";
  std::unique_ptr<testing::Sshd> sshd_;
  std::string files_;
  Login login_;
};

TEST_F(HostileSftp, ListingThatNeverEndsStopsAfterOneHundredThousandEntries) {
  serve("entries");
  auto listed = remote_list(config_, login_, files_);
  ASSERT_FALSE(listed) << listed->entries.size() << " entries";
  EXPECT_EQ(listed.error(), "The folder has more than 100,000 entries, too many to list.");
}

TEST_F(HostileSftp, ListingLargerThanSixtyFourMegabytesStops) {
  serve("bytes");
  auto listed = remote_list(config_, login_, files_);
  ASSERT_FALSE(listed) << listed->entries.size() << " entries";
  EXPECT_EQ(listed.error(), "The folder's listing is larger than 64 MB, too large to show.");
}

TEST_F(HostileSftp, ListingThatDripsStopsAtItsDeadline) {
  serve("slow-listing");
  auto session = connect();
  ASSERT_TRUE(session);
  auto listed = list_sftp_folder(session->client(), files_, {.time = std::chrono::seconds(1)});
  ASSERT_FALSE(listed) << listed->entries.size() << " entries";
  EXPECT_EQ(listed.error(), "The server took more than 1 second to list the folder.");
}

TEST_F(HostileSftp, DownloadThatDripsOneBytePerReadStopsBelowTheSlowestPace) {
  serve("drip");
  const std::string path = testing::put_account_file(files_, "drip.txt", std::string(300, 'd'));
  // The pace asks for 16 * 1024 = 16384 bytes a second, with one second of grace. The 300 bytes
  // are far less than one second's worth, so it is the dripping that causes the stop, not the
  // size.
  auto session = connect({.pace = {.grace = std::chrono::seconds(1), .bytes_per_second = 16 * 1024}});
  ASSERT_TRUE(session);
  auto read = sftp_read_file(session->client(), path);
  ASSERT_FALSE(read) << read->size() << " bytes";
  EXPECT_EQ(read.error(), "The server was slower than 16 KB a second, so Brightquill stopped the transfer.");
}

TEST_F(HostileSftp, UploadThatDripsStopsBelowTheSlowestPace) {
  serve("drip");
  const std::string path = testing::put_account_file(files_, "slow.txt", "old");
  auto session = connect({.pace = {.grace = std::chrono::seconds(1), .bytes_per_second = 16 * 1024}});
  ASSERT_TRUE(session);
  // At the required 16384 bytes a second, these 65536 bytes are four seconds' worth.
  auto saved = sftp_save_over(session->client(), path, bytes_of(std::string(64 * 1024, 'n')), std::nullopt);
  ASSERT_FALSE(saved);
  EXPECT_EQ(
      saved.error(),
      "Could not upload the file: The server was slower than 16 KB a second, so Brightquill stopped the transfer.");
  // A stopped upload must leave the earlier content in place.
  EXPECT_EQ(testing::read_text(path), "old");
}

TEST_F(HostileSftp, UploadToAServerGoneSilentNamesTheSilence) {
  serve("stall");
  const std::string path = testing::put_account_file(files_, "silent.txt", "old");
  auto saved = sftp_write_file(config_, login_, path, bytes_of(std::string(3 * 1024 * 1024, 's')), std::nullopt,
                               {.silence = std::chrono::seconds(3)});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Could not upload the file: The server did not answer for 3 seconds.");
  EXPECT_EQ(testing::read_text(path), "old");
}

}  // namespace
}  // namespace bq::remote
