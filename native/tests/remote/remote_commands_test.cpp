/*
 * Exercises listing, opening, saving and password handling end to end, with the fixture's tests
 * starting from a server whose key is already trusted. That trust is kept under config_, so later
 * calls pass fresh logins without the key. Stamps tie opening and saving together: each yields
 * one, and the next save hands it back to detect a change made in between. The last test stands
 * apart and starts no sshd: it goes through the dispatcher with a paused keyring to show that the
 * calling thread is not held up.
 */
#include "remote/remote_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "app/application.h"
#include "bridge/dispatcher.h"
#include "documents/checksum.h"
#include "remote/passwords.h"
#include "remote/support/servers.h"
#include "support/temp_folder.h"

namespace bq::remote {
namespace {

using testing::test_account;

// The commands against a real sshd, with a throw-away keyring.
class RemoteCommands : public ::testing::Test {
 protected:
  // The checks here are EXPECT because the ASSERT macros return from the enclosing function, which
  // does not work in a constructor.
  RemoteCommands() {
    std::filesystem::create_directories(temp_.path() + "/sshd");
    sshd_ = std::make_unique<testing::Sshd>(temp_.path() + "/sshd");
    keyring_ = std::make_unique<testing::Keyring>(temp_.path());
    files_ = sshd_->make_user_folder("files");
    // Trust the server once, as the user would.
    Login first = login();
    auto unknown = remote_list(config_, first, "");
    const std::string prefix = "brightquill-remote:host-key-unknown:";
    EXPECT_TRUE(!unknown && unknown.error().starts_with(prefix));
    if (!unknown) fingerprint_ = unknown.error().substr(prefix.size());
    first.trust_key = fingerprint_;
    // This second listing records the key under config_, which is why login() can leave trust_key
    // out afterwards.
    EXPECT_TRUE(remote_list(config_, first, ""));
  }

  // Passing nullopt leaves the password out, so a command has to find it in the keyring or ask for
  // it.
  Login login(std::optional<std::string> password = test_account().password) const {
    return testing::account_login(Protocol::Sftp, sshd_->port(), std::move(password));
  }

  std::string put(const std::string& name, const std::string& content) const {
    return testing::put_account_file(files_, name, content);
  }

  // Returns all that secret-tool prints for the server's entry, errors included, so callers search
  // it for a label line. The target goes inside single quotes, so it must not contain one.
  std::string keyring_label(const Server& server) const {
    std::string out_file = temp_.path() + "/search.txt";
    testing::shell("secret-tool search --all target '" + credential_target(server) + "' > " + out_file + " 2>&1");
    return testing::read_text(out_file);
  }

  bq::testing::TempFolder temp_{"bq-remote"};
  ConfigFolder config_ = std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.brightquill.editor";
  // Members are destroyed in reverse order, so the keyring and sshd objects go before temp_, whose
  // folder both were given.
  std::unique_ptr<testing::Sshd> sshd_;
  std::unique_ptr<testing::Keyring> keyring_;
  std::string files_;
  std::string fingerprint_;
};

TEST_F(RemoteCommands, ListingFollowsLinksToFoldersAndKeepsTheServersOrder) {
  auto home = remote_list(config_, login(), "");
  ASSERT_TRUE(home) << home.error();
  EXPECT_EQ(home->path, "/home/bqtest");

  std::filesystem::create_directory(files_ + "/sub");
  put("a.txt", "12345");
  std::filesystem::create_directory_symlink(files_ + "/sub", files_ + "/to-sub");
  // The target does not exist; the link must still be listed, as something other than a folder.
  std::filesystem::create_symlink(files_ + "/missing", files_ + "/broken");
  auto listing = remote_list(config_, login(), files_ + "/sub/..");
  ASSERT_TRUE(listing) << listing.error();
  // The path comes back resolved, with sub/.. folded away.
  EXPECT_EQ(listing->path, files_);
  std::map<std::string, RemoteEntry> by_name;
  for (const auto& entry : listing->entries) by_name[entry.name] = entry;
  // Counted before the lookups below, because operator[] on a map adds a default entry for a
  // missing name.
  EXPECT_EQ(by_name.size(), 4u);
  EXPECT_FALSE(by_name.contains(".") || by_name.contains(".."));
  EXPECT_TRUE(by_name["sub"].folder);
  EXPECT_TRUE(by_name["to-sub"].folder);
  EXPECT_FALSE(by_name["broken"].folder);
  EXPECT_FALSE(by_name["a.txt"].folder);
  EXPECT_EQ(by_name["a.txt"].size, 5u);
  EXPECT_TRUE(by_name["a.txt"].modified.has_value());

  auto root = remote_list(config_, login(), "/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->path, "/");

  auto missing = remote_list(config_, login(), files_ + "/nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file: No such file");
}

TEST_F(RemoteCommands, OpenAndSaveRoundTripWithConflictCheck) {
  std::string path = put("doc.txt", "first\r\nline\r\n");
  auto opened = remote_open(config_, login(), path, std::nullopt);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->text, "first\r\nline\r\n");
  EXPECT_EQ(opened->encoding, documents::Encoding::Utf8);
  // The first line is 7 bytes with its CRLF and the second is 6, so 13 shows the line ends were
  // counted as stored.
  EXPECT_EQ(opened->size, 13u);

  auto saved = remote_save(config_, login(), path, "second\r\n", documents::Encoding::Utf8, opened->stamp, false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(testing::read_text(path), "second\r\n");
  auto reopened = remote_open(config_, login(), path, std::nullopt);
  // A save returns the same stamp a fresh open would, so the next save can go ahead without
  // reopening.
  EXPECT_EQ(reopened->stamp, *saved);

  // Someone else changes it: a save on the old stamp is refused, a forced one writes.
  testing::write_text(path, "theirs");
  auto conflict = remote_save(config_, login(), path, "mine", documents::Encoding::Utf8, *saved, false);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error(), "brightquill-remote:changed-on-server:" + path);
  EXPECT_EQ(testing::read_text(path), "theirs");
  ASSERT_TRUE(remote_save(config_, login(), path, "mine", documents::Encoding::Utf8, *saved, true));
  EXPECT_EQ(testing::read_text(path), "mine");

  // Latin-1 has ä but no euro sign, so the text cannot be encoded and the save must fail without
  // touching the file.
  auto unrepresentable = remote_save(config_, login(), path, "ä€", documents::Encoding::Latin1, std::nullopt, false);
  ASSERT_FALSE(unrepresentable);
  EXPECT_EQ(testing::read_text(path), "mine");
}

TEST_F(RemoteCommands, OpenRefusesLargeAndBinaryFiles) {
  // The limit is inclusive: a file of exactly remote_file_limit bytes opens, and one byte more is
  // refused.
  auto exact = remote_open(config_, login(), put("exact", std::string(remote_file_limit, 'x')), std::nullopt);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size, remote_file_limit);
  auto over = remote_open(config_, login(), put("over", std::string(remote_file_limit + 1, 'x')), std::nullopt);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), too_large_sentence);
  // The explicit length keeps the NUL; built from the literal alone, the string would end after
  // the a.
  auto binary = remote_open(config_, login(), put("nul", std::string("a\0b", 3)), std::nullopt);
  ASSERT_FALSE(binary);
  EXPECT_EQ(binary.error(), "This file is not text Brightquill can edit.");
  auto empty = remote_open(config_, login(), put("empty", ""), std::nullopt);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);
  EXPECT_EQ(empty->text, "");
}

TEST_F(RemoteCommands, RememberedPasswordIsUsedAndNotWrittenBackAndForgetClearsAll) {
  Server server = login().server;
  EXPECT_FALSE(remote_has_password(server));
  EXPECT_EQ(remote_list(config_, login(std::nullopt), "").error(), "brightquill-remote:password-needed:password");

  // A password put there by someone else keeps its label: it is read, never rewritten.
  testing::shell("printf '%s' '" + test_account().password +
                 "' | secret-tool store --label=outside xdg:schema com.brightquill.editor.Password target '" +
                 credential_target(server) + "'");
  EXPECT_TRUE(remote_has_password(server));
  Login remembered = login(std::nullopt);
  remembered.remember = true;
  EXPECT_TRUE(remote_list(config_, remembered, ""));
  EXPECT_NE(keyring_label(server).find("label = outside"), std::string::npos) << keyring_label(server);

  // A typed password with remember replaces it.
  Login typed = login();
  typed.remember = true;
  EXPECT_TRUE(remote_list(config_, typed, ""));
  // An entry stored by the command is labelled with its target, so this label shows that the
  // outside entry was replaced.
  EXPECT_NE(keyring_label(server).find("label = " + credential_target(server)), std::string::npos);

  ASSERT_TRUE(remote_forget(config_, server));
  EXPECT_FALSE(remote_has_password(server));
  // The password is supplied here, yet the listing is refused: forgetting also dropped the trusted
  // key.
  auto asked_again = remote_list(config_, login(), "");
  ASSERT_FALSE(asked_again);
  EXPECT_TRUE(asked_again.error().starts_with("brightquill-remote:host-key-unknown:SHA256:"));
  EXPECT_TRUE(remote_forget(config_, server)) << "forgetting nothing succeeds";
}

TEST_F(RemoteCommands, KeyringThatIsGoneFailsAfterAGoodSignIn) {
  keyring_->kill();
  Login typed = login();
  typed.remember = true;
  auto listed = remote_list(config_, typed, "");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "The system keyring could not remember the password.");
  // The log shows the server accepted the password, so the failure comes from storing it and not
  // from signing in.
  EXPECT_NE(sshd_->log().find("Accepted password for bqtest"), std::string::npos);
  EXPECT_FALSE(remote_has_password(typed.server));
}

TEST(KeyringCommands, KeyringThatDoesNotAnswerHoldsNoCommandOnTheCallingThread) {
  bq::testing::TempFolder temp("bq-keyring");
  testing::Keyring keyring(temp.path());
  keyring.pause();
  app::Application app;
  const bridge::Json server = bridge::Json::parse(R"({"protocol":"sftp","host":"127.0.0.1","port":22,"user":"ann"})");
  std::vector<std::future<bridge::Reply>> replies;
  for (const char* command : {"remote_has_password", "remote_forget"}) {
    // Shared ownership, because the callback may run after this iteration has ended.
    auto answered = std::make_shared<std::promise<bridge::Reply>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    replies.push_back(answered->get_future());
    bridge::ParsedArgs args;
    args.object = bridge::Json::object({{"server", server}});
    ASSERT_TRUE(
        bridge::dispatch(app, "main", bridge::Args(command, std::move(args)), [answered, done](bridge::Reply r) {
          done->store(true);
          answered->set_value(std::move(r));
        }));
    // The page's window runs on the thread that dispatches: it must not wait for the keyring.
    EXPECT_FALSE(done->load()) << command << " answered before the keyring did";
  }
  // Resumed before the loop below, since get() blocks until the command has replied.
  keyring.resume();
  for (auto& reply : replies) {
    auto got = reply.get();
    ASSERT_TRUE(got) << got.error();
  }
  EXPECT_EQ(replies.size(), 2u);
}

}  // namespace
}  // namespace bq::remote
