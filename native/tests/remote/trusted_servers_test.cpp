/*
 * Checks the list of trusted servers through its two calls, set_trusted_server and
 * lookup_trusted_server, and through the JSON file they leave on disk. Both calls return a result
 * that is false when the list can't be used; a lookup that works but finds nothing holds an empty
 * optional. Storing an empty optional removes an entry. The tests get a fresh temporary folder
 * each, in which the configuration folder does not exist until the store or the test makes it.
 */
#include "remote/trusted_servers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "remote/support/servers.h"
#include "support/temp_folder.h"

namespace bq::remote {
namespace {

Server server(std::string host, std::uint16_t port = 22, Protocol protocol = Protocol::Sftp) {
  return {protocol, std::move(host), port, "ann", std::nullopt};
}

class TrustedServerStore : public ::testing::Test {
 protected:
  std::string file() const { return *folder_ + "/remote-hosts.json"; }
  std::string text() const { return testing::read_text(file()); }

  // Must stay above `folder_`, which is built from its path: members are initialized in the order
  // of their declaration.
  bq::testing::TempFolder temp_{"bq-trust"};
  ConfigFolder folder_ = temp_.path() + "/config/com.brightquill.editor";
};

// An entry stored for " Build-01 " is found as "build-01", but not on port 2222 or over FTPS.
TEST_F(TrustedServerStore, KeysFoldHostCaseAndSpaceButNotPortOrProtocol) {
  EXPECT_EQ(trust_store_key(server(" Build-01 ", 990, Protocol::Ftps)), "ftps://build-01:990");
  ASSERT_TRUE(set_trusted_server(folder_, server(" Build-01 "), std::string("SHA256:one")));
  EXPECT_EQ(lookup_trusted_server(folder_, server("build-01")).value(), "SHA256:one");
  // value() would throw if the lookup had failed, so this means the list was read and has no such
  // entry.
  EXPECT_EQ(lookup_trusted_server(folder_, server("build-01", 2222)).value(), std::nullopt);
  EXPECT_EQ(lookup_trusted_server(folder_, server("build-01", 22, Protocol::Ftps)).value(), std::nullopt);
  struct stat st{};
  ::stat(folder_->c_str(), &st);
  // The store made this folder itself, closed to the group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TrustedServerStore, FolderThatAnotherPartMadeOpenBecomesPrivate) {
  // The themes made the configuration folder first, with the usual mode.
  std::filesystem::create_directories(*folder_ + "/themes");
  ::chmod(folder_->c_str(), 0755);
  ::chmod((temp_.path() + "/config").c_str(), 0755);
  // A lookup alone is enough to close the folder, without anything being stored.
  ASSERT_TRUE(lookup_trusted_server(folder_, server("a")));
  struct stat st{};
  ::stat(folder_->c_str(), &st);
  // The mask 07777 takes in the setuid, setgid and sticky bits too, so none of them may be left
  // over.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ::stat((temp_.path() + "/config").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "the folders above are not the store's";
}

TEST_F(TrustedServerStore, WritesSortedTwoSpaceFormAndEmptyObjectAfterTheLast) {
  ASSERT_TRUE(set_trusted_server(folder_, server("zeta"), std::string("SHA256:z")));
  ASSERT_TRUE(set_trusted_server(folder_, server("alpha", 21, Protocol::Ftps), std::string("trusted-by-windows")));
  EXPECT_EQ(text(), "{\n  \"ftps://alpha:21\": \"trusted-by-windows\",\n  \"sftp://zeta:22\": \"SHA256:z\"\n}");
  ASSERT_TRUE(set_trusted_server(folder_, server("zeta"), std::nullopt));
  ASSERT_TRUE(set_trusted_server(folder_, server("alpha", 21, Protocol::Ftps), std::nullopt));
  EXPECT_EQ(text(), "{}");
}

TEST_F(TrustedServerStore, UnchangedStoresWriteNothing) {
  ASSERT_TRUE(set_trusted_server(folder_, server("host"), std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(file())) << "removing from a missing file creates none";
  ASSERT_TRUE(set_trusted_server(folder_, server("host"), std::string("SHA256:k")));
  std::filesystem::remove(file() + ".new");
  // Sets the file's time far into the past, 1000 seconds after the epoch, so a rewrite shows up
  // even if the file system's clock is coarse.
  struct timespec old_times[2] = {{1000, 0}, {1000, 0}};
  ::utimensat(AT_FDCWD, file().c_str(), old_times, 0);
  auto before = std::filesystem::last_write_time(file());
  // "HOST" folds to the entry already there with the same value, and "other" has no entry to
  // remove, so neither call has anything to write.
  ASSERT_TRUE(set_trusted_server(folder_, server("HOST"), std::string("SHA256:k")));
  ASSERT_TRUE(set_trusted_server(folder_, server("other"), std::nullopt));
  EXPECT_EQ(std::filesystem::last_write_time(file()), before);
  EXPECT_FALSE(std::filesystem::exists(file() + ".new"));
}

// Runs each content through a lookup, a store and, if it is refused, a removal. An empty file is
// refused, unlike a missing one, which counts as an empty list.
TEST_F(TrustedServerStore, ReadsAnyObjectOfStringsAndRefusesEverythingElse) {
  // The cases write the file directly, before the store has had a chance to make the folder.
  std::filesystem::create_directories(*folder_);
  // The whole message is compared, so a change to its wording or to the path in it has to be made
  // here too.
  const std::string refusal = "Brightquill can't read its list of trusted servers (" + file() +
                              "), so it won't connect: a server whose key changed could look new. Delete that file to "
                              "start the list again, then check each server's fingerprint when asked.";
  struct Case {
    std::string content;
    bool readable;
  };
  // The refused ones include values that are not strings, text after the object, a byte that is
  // not valid UTF-8, and an array at the top.
  const Case cases[] = {
      {"{}", true},
      {" \n{ }\t\n", true},
      {R"({"sftp://b:22": "SHA256:b", "sftp://a:22": "SHA256:a"})", true},
      {R"({"sftp://a:22": 1})", false},
      {R"({"sftp://a:22": ["x"]})", false},
      {R"({"sftp://a:22": null})", false},
      {R"({"sftp://a:22": "x"} trailing)", false},
      {"{\"sftp://a:22\": \"\xff\"}", false},
      {"[]", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // Written anew for each case, as a store that succeeds changes the file.
    testing::write_text(file(), c.content);
    auto looked = lookup_trusted_server(folder_, server("a"));
    auto stored = set_trusted_server(folder_, server("c"), std::string("SHA256:c"));
    if (c.readable) {
      EXPECT_TRUE(looked) << c.content;
      EXPECT_TRUE(stored) << c.content;
    } else {
      // Stops the test if the lookup succeeded, since the next line reads an error that would not
      // be there.
      ASSERT_FALSE(looked) << c.content;
      EXPECT_EQ(looked.error(), refusal);
      ASSERT_FALSE(stored);
      EXPECT_EQ(stored.error(), refusal);
      EXPECT_FALSE(set_trusted_server(folder_, server("a"), std::nullopt));
      EXPECT_EQ(testing::read_text(file()), c.content) << "an unreadable file is never rewritten";
    }
  }
  // The keys are out of order on purpose: the next store must keep the entries it finds and sort
  // them together with the new one.
  testing::write_text(file(), R"({"sftp://b:22": "SHA256:b", "sftp://a:22": "SHA256:a"})");
  ASSERT_TRUE(set_trusted_server(folder_, server("c"), std::string("SHA256:c")));
  EXPECT_EQ(
      text(),
      "{\n  \"sftp://a:22\": \"SHA256:a\",\n  \"sftp://b:22\": \"SHA256:b\",\n  \"sftp://c:22\": \"SHA256:c\"\n}");
}

TEST_F(TrustedServerStore, FolderThatCannotBeDeterminedOrMade) {
  // No folder at all must give an error, not an empty list, which would make a known server look
  // new.
  auto none = lookup_trusted_server(std::nullopt, server("a"));
  ASSERT_FALSE(none);
  // A plain file where a parent folder should be makes it impossible to create the folder. On
  // Linux that is ENOTDIR, number 20, which the expected message contains.
  testing::write_text(temp_.path() + "/plain", "x");
  auto blocked = lookup_trusted_server(temp_.path() + "/plain/sub", server("a"));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace bq::remote
