/*
 * Checks how folder listings are parsed and how listing, opening and saving work over FTPS against
 * vsftpd, Pure-FTPd and scripted servers. The parser tests feed lines or pieces directly. The
 * others go through a fixture that makes certificates, a folder owned by the test account and a
 * login, and they look at the files on disk, the stored trust and the server's log as well as at
 * the result. Stored trust carries over from one call to the next under protocol, host and port,
 * so the order of calls decides whether a certificate is new, accepted or changed.
 */
#include "remote/ftp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "documents/checksum.h"
#include "remote/remote_commands.h"
#include "remote/remote_errors.h"
#include "remote/support/scripted_ftps.h"
#include "remote/support/servers.h"
#include "support/temp_folder.h"

namespace bq::remote {
namespace {

using testing::test_account;

TEST(FtpListing, LinesOfEveryFormAndFacts) {
  struct Case {
    std::string line;
    bool mlsd;
    std::optional<std::string> name;
    bool folder;
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> modified;
  };
  // Times are seconds since 1970 in UTC: 2024-01-02 begins at 1704153600, and 03:04:05 adds 11045.
  // Fractions of a second are dropped, and a date before 1970 gives no time. Folders report no
  // size even when the line has one. In the DOS form the month comes first and 03:04PM means
  // 15:04. The name of a link stops before " -> ".
  const Case cases[] = {
      {"type=file;size=12;modify=20240102030405.123; notes.txt", true, "notes.txt", false, 12u, 1704164645u},
      {"type=cdir;modify=20240102030405; /srv", true, "/srv", true, std::nullopt, 1704164645u},
      {"Type=DIR;Size=4096; docs", true, "docs", true, std::nullopt, std::nullopt},
      {"type=file;size=1;modify=19690101000000; old", true, "old", false, 1u, std::nullopt},
      {"-rw-r--r--    1 1001     1001           5 Jan 02  2024 a b.txt", false, "a b.txt", false, 5u, 1704153600u},
      {"drwxr-xr-x    2 0        0            4096 Mar 10  2020 sub", false, "sub", true, std::nullopt, 1583798400u},
      {"lrwxrwxrwx    1 0        0               3 Mar 10  2020 link -> sub", false, "link", false, 3u, 1583798400u},
      {"-rw-r--r--    1 0        0               1 Jan 01  1960 ancient", false, "ancient", false, 1u, std::nullopt},
      {"01-02-24  03:04PM       <DIR>          Folder", false, "Folder", true, std::nullopt, 1704207840u},
      {"01-02-2024  03:04AM             7 dos.txt", false, "dos.txt", false, 7u, 1704164640u},
      {"total 12", false, std::nullopt, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto entry = parse_listing_line(c.line, c.mlsd);
    // Has to end the test on a mismatch, because the checks below read both values.
    ASSERT_EQ(entry.has_value(), c.name.has_value()) << c.line;
    if (!entry) continue;
    EXPECT_EQ(entry->name, *c.name) << c.line;
    EXPECT_EQ(entry->folder, c.folder) << c.line;
    EXPECT_EQ(entry->size, c.size) << c.line;
    EXPECT_EQ(entry->modified, c.modified) << c.line;
  }
  // Fact names are matched in lower case, so "Type" is found as "type". The facts stand on the
  // indented line between the first and last lines of the reply.
  auto facts = mlst_facts("250-Listing x\n Type=file;UNIX.mode=0644;unix.uid=0; /x\n250 End");
  EXPECT_EQ(facts["type"], "file");
  EXPECT_EQ(facts["unix.mode"], "0644");
  EXPECT_EQ(facts["unix.uid"], "0");
}

TEST(FtpListing, OverlongAndOddLinesAreSkipped) {
  // A valid start of a line, so that what is appended alone decides whether the line is kept.
  const std::string unix_start = "-rw-r--r-- 1 a b 5 Jan 01 2020 ";
  struct Case {
    std::string line;
    bool mlsd;
    std::optional<std::string> name;
  };
  // The limit applies to the whole line: the 'D' line fills it exactly and is kept, while the 'C'
  // line exceeds it by its facts. A size beyond 64 bits drops a LIST line, but an MLSD line keeps
  // its name. Names are bytes, so "\xe9" passes though it is not valid UTF-8. An empty name is
  // skipped.
  const Case cases[] = {
      {unix_start + std::string(60'000, 'A'), false, std::nullopt},
      {"01-02-24  03:04PM       <DIR>          " + std::string(60'000, 'B'), false, std::nullopt},
      {"type=file;size=1; " + std::string(listing_line_limit, 'C'), true, std::nullopt},
      {unix_start + std::string(listing_line_limit - unix_start.size(), 'D'), false,
       std::string(listing_line_limit - unix_start.size(), 'D')},
      {"-rw-r--r-- 1 a b 123456789012345678901234567890 Jan 01 2020 huge", false, std::nullopt},
      {"01-02-24  03:04PM  123456789012345678901234567890 huge", false, std::nullopt},
      {"type=file;size=123456789012345678901234567890; huge", true, "huge"},
      {"type=file;size=1; ", true, std::nullopt},
      {"type=file;size=1;", true, std::nullopt},
      {unix_start + "caf\xe9 \xff.txt", false, "caf\xe9 \xff.txt"},
      {"type=file;size=2; \xf0\x9f\x98\x80 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", true,
       "\xf0\x9f\x98\x80 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
  };
  for (const Case& c : cases) {
    auto entry = parse_listing_line(c.line, c.mlsd);
    ASSERT_EQ(entry.has_value(), c.name.has_value()) << c.line.substr(0, 60);
    if (!entry) continue;
    EXPECT_EQ(entry->name, *c.name);
  }
  // The entry stays, with its size unknown instead of cut or wrapped to fit.
  EXPECT_EQ(parse_listing_line("type=file;size=123456789012345678901234567890; huge", true)->size, std::nullopt);
}

TEST(FtpListing, ListingsArriveInPiecesWithinTheirLimits) {
  {
    ListingReader reader(true);
    // Covers the ways a line can end or be dropped: "." is left out, the line of 20,000 characters
    // is skipped without harming the next, "b" ends in a bare line feed and "c" has no line end.
    const std::string text = "type=file;size=1; a\r\ntype=dir; .\r\ntype=file; " + std::string(20'000, 'x') +
                             "\r\ntype=dir; b\ntype=file;size=3; c";
    // Pieces of seven bytes cut through names, facts and line ends, so the reader has to carry a
    // partial line over to the next piece.
    for (std::size_t at = 0; at < text.size(); at += 7) ASSERT_TRUE(reader.take(std::string_view(text).substr(at, 7)));
    // Takes in the last line, "c", which no line end has completed.
    ASSERT_TRUE(reader.finish());
    std::vector<std::string> names;
    for (const auto& entry : reader.entries()) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  }
  {
    ListingReader reader(true);
    bool going = true;
    std::size_t i = 0;
    const ListingLimits limits;
    // The ten extra rounds end the loop if the limit fails to.
    for (; going && i < limits.entries + 10; ++i) going = reader.take("type=file; f" + std::to_string(i) + "\r\n");
    EXPECT_FALSE(going);
    // With a limit of 100,000, the calls for 0 to 99,999 succeed and the one for 100,000 is
    // refused; the loop's last step then leaves 100,001. The entries taken before the refusal are
    // kept.
    EXPECT_EQ(i, limits.entries + 1);
    EXPECT_EQ(reader.error(), "The folder has more than 100,000 entries, too many to list.");
    EXPECT_EQ(reader.entries().size(), limits.entries);
  }
  {
    ListingReader reader(false);
    // The byte limit has to count text that forms no line, or this would go on without end.
    const std::string chunk(1 << 20, 'z');  // one line without end
    std::uint64_t taken = 0;
    while (reader.take(chunk)) taken += chunk.size();
    // The pieces are 1 MiB each and add up to the limit exactly, so the first refused piece is the
    // one after it.
    EXPECT_EQ(taken, ListingLimits().bytes);
    EXPECT_EQ(reader.error(), "The folder's listing is larger than 64 MB, too large to show.");
    EXPECT_TRUE(reader.entries().empty());
  }
}

class Ftps : public ::testing::Test {
 protected:
  // SSL_CERT_FILE makes the test's own authority the one the system trusts, so leaf.pem passes and
  // self.pem does not. The folders are opened and handed to the test account because the servers
  // reach the files as that user. Giving a folder away needs root.
  Ftps() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    testing::make_certificates(temp_.path());
    ::setenv("SSL_CERT_FILE", (temp_.path() + "/ca.pem").c_str(), 1);
    ::chmod(temp_.path().c_str(), 0755);
    files_ = temp_.path() + "/files";
    std::filesystem::create_directory(files_);
    ::chown(files_.c_str(), test_account().uid, test_account().gid);
  }

  // Passing std::nullopt stands for a login without a password, which differs from a wrong one.
  Login login(std::uint16_t port, std::optional<std::string> password = test_account().password) const {
    return testing::account_login(Protocol::Ftps, port, std::move(password));
  }

  // Returns the full path, which the tests pass on as the remote path: the server shows the same
  // file system.
  std::string put(const std::string& name, const std::string& content) const {
    return testing::put_account_file(files_, name, content);
  }

  std::string store() const { return testing::read_text(*config_ + "/remote-hosts.json"); }

  bq::testing::TempFolder temp_{"bq-ftps"};
  ConfigFolder config_ = std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.brightquill.editor";
  std::string files_;
};

// Goes through the whole life of a pin: refused with the fingerprint, refused with a wrong one,
// accepted and stored, then used without being given again.
TEST_F(Ftps, SelfSignedCertificateIsShownOnceThenPinned) {
  testing::Vsftpd server(temp_.path(), temp_.path() + "/self.pem", temp_.path() + "/self.key");
  auto untrusted = remote_list(config_, login(server.port()), files_);
  ASSERT_FALSE(untrusted);
  const std::string prefix = "brightquill-remote:certificate-untrusted:";
  ASSERT_TRUE(untrusted.error().starts_with(prefix)) << untrusted.error();
  std::string fingerprint = untrusted.error().substr(prefix.size());
  EXPECT_EQ(fingerprint.size(), 95u);
  // A refusal alone must not store anything.
  EXPECT_FALSE(std::filesystem::exists(*config_ + "/remote-hosts.json"));

  Login lower = login(server.port());
  lower.trust_key = fingerprint;
  // The fingerprint has to match in case as well, so this one is refused just like none. The cast
  // is needed because tolower is undefined for negative values.
  for (char& c : *lower.trust_key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(remote_list(config_, lower, files_).error(), untrusted.error());

  put("a.txt", "hello");
  // A right fingerprint with a wrong password separates the two steps: the sign-in fails, yet the
  // trust is kept.
  Login trusted = login(server.port(), "wrong");
  trusted.trust_key = fingerprint;
  EXPECT_EQ(remote_list(config_, trusted, files_).error(), "brightquill-remote:sign-in-failed:bqtest");
  EXPECT_NE(store().find(fingerprint), std::string::npos) << "stored before the sign-in";
  // No trust_key this time, so the stored fingerprint has to let the connection through.
  auto listing = remote_list(config_, login(server.port()), files_);
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->path, files_);
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->entries[0].name, "a.txt");
  EXPECT_EQ(listing->entries[0].size, 5u);
}

TEST_F(Ftps, SystemTrustedCertificateOpensAndSavesInPlace) {
  testing::Vsftpd server(temp_.path(), temp_.path() + "/leaf.pem", temp_.path() + "/leaf.key");
  std::string path = put("doc.txt", "first\n");
  auto opened = remote_open(config_, login(server.port()), path, std::nullopt);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->text, "first\n");
  // For a certificate the system accepts, a fixed word is stored in place of a fingerprint, under
  // protocol, host and port.
  EXPECT_EQ(store(), "{\n  \"ftps://127.0.0.1:" + std::to_string(server.port()) + "\": \"trusted-by-windows\"\n}");

  auto saved =
      remote_save(config_, login(server.port()), path, "second\n", documents::Encoding::Utf8, opened->stamp, false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(testing::read_text(path), "second\n");
  // Changes the file behind the client's back. The stamp returned by the save before no longer
  // fits, so the next save must refuse and leave this text alone.
  testing::write_text(path, "theirs");
  auto conflict = remote_save(config_, login(server.port()), path, "mine", documents::Encoding::Utf8, *saved, false);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error(), "brightquill-remote:changed-on-server:" + path);
  EXPECT_EQ(testing::read_text(path), "theirs");

  // A file of exactly the limit opens, and one byte more is refused.
  auto exact =
      remote_open(config_, login(server.port()), put("exact", std::string(remote_file_limit, 'x')), std::nullopt);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size, remote_file_limit);
  auto over =
      remote_open(config_, login(server.port()), put("over", std::string(remote_file_limit + 1, 'x')), std::nullopt);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), too_large_sentence);

  // The length of the log so far marks where the search below starts, so commands from earlier
  // calls can't match.
  std::string before = server.log();
  // Sent as it stands, this path would end its own command and begin a DELE for the document. It
  // has to be refused before anything of it reaches the server.
  auto injected = remote_open(config_, login(server.port()), files_ + "/x\r\nDELE " + path, std::nullopt);
  ASSERT_FALSE(injected);
  EXPECT_EQ(injected.error(),
            "FTP can't send a path, user name or password that holds a line break or a NUL character.");
  EXPECT_EQ(server.log().find("DELE", before.size()), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace bq::remote

namespace bq::remote {
namespace {

// The inode tells a replaced file from one written in place: a rename brings in a new inode, while
// writing keeps the old one.
struct stat_result {
  ino_t inode = 0;
  mode_t mode = 0;
};

// Keeps just the permission bits of the mode. If the file can't be read, all values stay zero.
stat_result stat_of(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return {st.st_ino, st.st_mode & 07777};
}

// Temporary files hold "brightquill-save" in their names, so one left after a save shows up here.
bool leftovers(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find("brightquill-save") != std::string::npos) return true;
  }
  return false;
}

TEST_F(Ftps, MlstServerSavesByRenameKeepingTheModeAndInPlaceWhenTheUploadIsRefused) {
  testing::PureFtpd server(temp_.path(), temp_.path() + "/leaf.pem", temp_.path() + "/leaf.key");
  // 0640 is unlike the usual mode of a new file, so finding it after the save shows that the mode
  // was carried over to the replacement.
  std::string path = put("doc.txt", "old");
  ::chmod(path.c_str(), 0640);
  auto before = stat_of(path);
  auto saved = remote_save(config_, login(server.port()), path, "new", documents::Encoding::Utf8, std::nullopt, true);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(testing::read_text(path), "new");
  auto after = stat_of(path);
  EXPECT_NE(after.inode, before.inode) << "replaced by the temporary file";
  EXPECT_EQ(after.mode, 0640u);
  EXPECT_FALSE(leftovers(files_));

  // An empty path lists the folder the sign-in starts in, and the result names it in full.
  auto listing = remote_list(config_, login(server.port()), "");
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->path, "/home/bqtest");
}

TEST_F(Ftps, RefusedTemporaryUploadWritesInPlace) {
  // With -x, Pure-FTPd refuses to write names that begin with a dot, as the temporary file's does.
  // The save then has to fall back to the target itself.
  testing::PureFtpd server(temp_.path(), temp_.path() + "/leaf.pem", temp_.path() + "/leaf.key", {"-x"});
  std::string path = put("doc.txt", "old");
  auto before = stat_of(path);
  auto saved = remote_save(config_, login(server.port()), path, "new", documents::Encoding::Utf8, std::nullopt, true);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(testing::read_text(path), "new");
  // The same inode shows that the fallback was taken.
  EXPECT_EQ(stat_of(path).inode, before.inode) << "written in place";
  EXPECT_FALSE(leftovers(files_));
}

}  // namespace
}  // namespace bq::remote

namespace bq::remote {
namespace {

std::size_t connections(const std::string& log) {
  std::size_t count = 0;
  // The step of one moves past the match just counted; without it the search would find the same
  // place forever.
  for (std::size_t at = 0; (at = log.find("CONNECT: Client", at)) != std::string::npos; ++at) ++count;
  return count;
}

TEST_F(Ftps, StoredTrustMustKeepHolding) {
  const std::string& t = temp_.path();
  // Trust is stored for a host and port, so the servers below take turns on one port to look like
  // the same server with a new certificate. Each has to be gone before the next one starts.
  const std::uint16_t port = testing::free_port();
  const std::string changed = "brightquill-remote:certificate-changed:";
  {
    testing::Vsftpd server(t, t + "/leaf.pem", t + "/leaf.key", false, port);
    EXPECT_EQ(remote_list(config_, login(port, "wrong"), files_).error(), "brightquill-remote:sign-in-failed:bqtest");
    EXPECT_NE(store().find("trusted-by-windows"), std::string::npos) << "stored before the sign-in";
    // The certificate passes by now, so the missing password is the first thing to report.
    EXPECT_EQ(remote_list(config_, login(port, std::nullopt), files_).error(),
              "brightquill-remote:password-needed:password");
  }
  // Three ways for the system's trust to end: another certificate, a self-signed one and an
  // expired one.
  for (const char* swapped : {"other", "self", "expired"}) {
    // The expired certificate belongs to the leaf's key, so its name can't be used for the key
    // file. The string_view makes this a comparison of text, not of pointers.
    const std::string key = swapped == std::string_view("expired") ? "leaf" : swapped;
    testing::Vsftpd server(t, t + "/" + swapped + ".pem", t + "/" + key + ".key", false, port);
    auto refused = remote_list(config_, login(port), files_);
    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().starts_with(changed)) << swapped << ": " << refused.error();
    Login insisting = login(port);
    // What follows the prefix is the new certificate's fingerprint. Offering it as trust_key works
    // for an unknown server, but must not replace trust that is already stored.
    insisting.trust_key = refused.error().substr(changed.size());
    EXPECT_EQ(remote_list(config_, insisting, files_).error(), refused.error()) << "trustKey is ignored";
  }
  // Pinned to a self-signed certificate, a certificate the system trusts is refused too.
  ASSERT_TRUE(remote_forget(config_, login(port).server));
  {
    testing::Vsftpd server(t, t + "/self.pem", t + "/self.key", false, port);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the start's own probe is logged late
    // Counting the difference leaves out the connections made while the server started.
    std::string before = server.log();
    auto unknown = remote_list(config_, login(port), files_);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(connections(server.log()) - connections(before), 2u)
        << "the second connection only learns the certificate";
    Login trusting = login(port);
    // Pins the self-signed certificate, which the last part of the test needs in the store.
    trusting.trust_key = unknown.error().substr(std::string("brightquill-remote:certificate-untrusted:").size());
    ASSERT_TRUE(remote_list(config_, trusting, files_));
  }
  // The server comes back on the pinned port with a different certificate.
  testing::Vsftpd server(t, t + "/second.pem", t + "/leaf.key", false, port);
  auto refused = remote_list(config_, login(port), files_);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with(changed)) << refused.error();
}

// The login names just the protocol and the port, so port 990 by itself has to make the client
// begin TLS without AUTH.
TEST_F(Ftps, ImplicitTlsOnPort990) {
  std::unique_ptr<testing::Vsftpd> server;
  try {
    // The port is fixed here, so the server can't start if something else holds it; the test is
    // then skipped, not failed.
    server =
        std::make_unique<testing::Vsftpd>(temp_.path(), temp_.path() + "/leaf.pem", temp_.path() + "/leaf.key", true);
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 990 is taken";
  }
  put("implicit.txt", "x");
  auto listing = remote_list(config_, login(990), files_);
  ASSERT_TRUE(listing) << listing.error();
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->entries[0].name, "implicit.txt");
}

TEST_F(Ftps, TargetOwnedByAnotherUserIsDeletedFromTheTemporaryRouteAndWrittenInPlace) {
  testing::PureFtpd server(temp_.path(), temp_.path() + "/leaf.pem", temp_.path() + "/leaf.key");
  // The file belongs to root but anyone may write it, and its folder belongs to the test account.
  // A rename would therefore succeed, but leave a file owned by the account.
  std::string path = put("root.txt", "old");
  ::chown(path.c_str(), 0, 0);
  ::chmod(path.c_str(), 0666);
  auto before = stat_of(path);
  auto saved = remote_save(config_, login(server.port()), path, "new", documents::Encoding::Utf8, std::nullopt, true);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(testing::read_text(path), "new");
  struct stat st{};
  ::stat(path.c_str(), &st);
  // Owner and inode are both unchanged, so the text was written into the existing file, and the
  // temporary file is gone too.
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(stat_of(path).inode, before.inode);
  EXPECT_FALSE(leftovers(files_));
}

}  // namespace
}  // namespace bq::remote

namespace bq::remote {
namespace {

// The scripted server of ftps_peer.py in one of its modes, ended with the test.
class ScriptedPeer {
 public:
  // The port file is how the two processes meet: the script writes its port there once it has one,
  // and its name holds the mode so that peers in one folder stay apart.
  ScriptedPeer(const std::string& folder, const std::string& mode) : port_file_(folder + "/peer-" + mode) {
    // The child becomes the Python script; if that fails it leaves with _exit, so that it does not
    // run the rest of the tests as a second copy.
    pid_ = ::fork();
    if (pid_ == 0) {
      std::string script = std::string(BQ_SOURCE_DIR) + "/tests/remote/support/ftps_peer.py";
      ::execl("/usr/bin/python3", "python3", script.c_str(), (folder + "/self.pem").c_str(),
              (folder + "/self.key").c_str(), port_file_.c_str(), mode.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Waits up to 400 * 25 ms = 10 s for the port to appear. If it does not, the conversion below
    // throws and the test fails.
    for (int wait = 0; wait < 400 && testing::read_text(port_file_).empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    port_ = static_cast<std::uint16_t>(std::stoi(testing::read_text(port_file_)));
  }
  // Waiting after the signal collects the child, so no ended process remains behind.
  ~ScriptedPeer() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::uint16_t port() const { return port_; }
  // The commands the client sent, from a log beside the port file.
  std::string commands() const { return testing::read_text(port_file_ + ".log"); }

 private:
  std::string port_file_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// The client has to take just the port from the PASV reply and connect to the host it already
// talks to. Otherwise the listing would not arrive.
TEST_F(Ftps, PassiveReplyNamingAnotherAddressStillReachesTheServer) {
  ScriptedPeer peer(temp_.path(), "pasv-elsewhere");
  auto unknown = remote_list(config_, login(peer.port()), "");
  ASSERT_FALSE(unknown);
  Login trusting = login(peer.port());
  // 22 is the length of "certificate-untrusted:", which leaves the fingerprint alone.
  trusting.trust_key = unknown.error().substr(unknown.error().rfind("certificate-untrusted:") + 22);
  auto listing = remote_list(config_, trusting, "");
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->path, "/srv");
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->entries[0].name, "reached.txt");
  EXPECT_NE(peer.commands().find("LIST"), std::string::npos);
}

TEST_F(Ftps, SilentServerEndsAfterTwentySeconds) {
  ScriptedPeer peer(temp_.path(), "silent");
  // A steady clock, since a change of the system time would spoil the measurement.
  auto started = std::chrono::steady_clock::now();
  auto listed = remote_list(config_, login(peer.port()), "");
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "Could not open a secure connection to 127.0.0.1: The server did not answer in time.");
  // The lower bound shows that the client really waited; a refused connection would fail at once.
  EXPECT_GE(took, std::chrono::seconds(19));
  EXPECT_LT(took, std::chrono::seconds(30));
}

}  // namespace
}  // namespace bq::remote

namespace bq::remote {
namespace {

// A login the scripted peer's certificate passes.
Login pinned(const ScriptedPeer& peer, const ConfigFolder& config, Login login) {
  // The first connection is made to fail at the certificate, and its error supplies the
  // fingerprint. With any other outcome the login comes back unchanged, and the caller's own check
  // then shows what went wrong.
  auto unknown = remote_list(config, login, "");
  if (!unknown) {
    const std::string prefix = "brightquill-remote:certificate-untrusted:";
    if (unknown.error().starts_with(prefix)) login.trust_key = unknown.error().substr(prefix.size());
  }
  (void)peer;
  return login;
}

TEST_F(Ftps, ARefusalWith530IsASignInFailureAndAnotherRefusalIsNamed) {
  ScriptedPeer refuses(temp_.path(), "refuse-530");
  // The sign-in error carries the user's name, and other refusals carry the server's own words, as
  // below.
  EXPECT_EQ(remote_list(config_, pinned(refuses, config_, login(refuses.port())), "").error(),
            "brightquill-remote:sign-in-failed:bqtest");
  ScriptedPeer busy(temp_.path(), "refuse-421");
  EXPECT_EQ(remote_list(config_, pinned(busy, config_, login(busy.port())), "").error(),
            "Could not sign in to 127.0.0.1: 421 too many users");
}

TEST_F(Ftps, AConnectionLostDuringTheTemporaryUploadLeavesTheTargetAlone) {
  ScriptedPeer peer(temp_.path(), "drop-upload");
  Login l = pinned(peer, config_, login(peer.port()));
  // 1 MiB gives the server time to drop the connection while the upload is still going on.
  std::string big(1 << 20, 'x');
  auto saved = remote_save(config_, l, "/srv/doc.txt", big, documents::Encoding::Utf8, std::nullopt, true);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Could not upload the file: ")) << saved.error();
  std::string commands = peer.commands();
  // The temporary file lies in the target's folder under a dot, the target's name and another dot.
  // The search for the target's own path below can't match it, as the dot comes right after the
  // slash.
  EXPECT_NE(commands.find("STOR /srv/.doc.txt."), std::string::npos) << commands;
  // After a lost connection the client must not fall back to writing in place, as it does when an
  // upload is refused.
  EXPECT_EQ(commands.find("STOR /srv/doc.txt"), std::string::npos) << "the target was never written";
}

}  // namespace
}  // namespace bq::remote

namespace bq::remote {
namespace {

using testing::hold;
using testing::ScriptedFtps;

// A scripted server whose LIST (MLSD when `mlsd`) sends what `send` sends.
std::unique_ptr<ScriptedFtps> listing_server(const std::string& folder, bool mlsd,
                                             std::function<bool(testing::Stream&)> send) {
  // The script takes copies of both values because it runs after this function has returned.
  return std::make_unique<ScriptedFtps>(folder + "/self.pem", folder + "/self.key",
                                        [mlsd, send](ScriptedFtps::Session& s) {
                                          if (!s.send("220 ready\r\n")) return;
                                          while (auto command = s.serve_until({"MLSD", "LIST"})) {
                                            // The client may ask with the other command; 502 makes
                                            // it try the one this server is meant to answer.
                                            if (mlsd != command->starts_with("MLSD")) {
                                              if (!s.send("502 not here\r\n")) return;
                                              continue;
                                            }
                                            if (!s.send("150 here it comes\r\n")) return;
                                            auto data = s.accept_data();
                                            if (!data) return;
                                            bool whole = send(*data);
                                            // The end of the data connection marks the end of the
                                            // listing, so it comes before the 226.
                                            data->close();
                                            // When send reports false the listing was broken off,
                                            // and no 226 may claim that it is complete.
                                            if (!whole || !s.send("226 done\r\n")) return;
                                          }
                                        });
}

TEST_F(Ftps, AListingLineOf60000CharactersIsSkippedAndTheRestListed) {
  auto server = listing_server(temp_.path(), false, [](testing::Stream& data) {
    // The long line has a valid start, so its length is the reason it is dropped.
    return data.send("-rw-r--r--    1 0 0 5 Jan 01  2020 " + std::string(60'000, 'A') + "\r\n") &&
           data.send("-rw-r--r--    1 0 0 4 Jan 02  2024 kept.txt\r\n");
  });
  auto listing = remote_list(config_, testing::scripted_login(*server, temp_.path() + "/self.pem"), "");
  ASSERT_TRUE(listing) << listing.error();
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->entries[0].name, "kept.txt");
}

TEST_F(Ftps, AListingWithoutEndStopsAtItsLimits) {
  struct Case {
    bool mlsd;
    std::function<std::string(std::size_t)> line;
    std::string error;
  };
  // The first case meets the limit on entries. The others never produce an entry, so the limit on
  // bytes has to stop them, with line ends and without.
  const Case cases[] = {
      {true, [](std::size_t i) { return "type=file;size=1; f" + std::to_string(i) + "\r\n"; },
       too_many_entries_sentence({})},
      {false, [](std::size_t) { return std::string(4000, '?') + "\r\n"; }, listing_too_large_sentence({})},
      {false, [](std::size_t) { return std::string(4000, '-'); }, listing_too_large_sentence({})},
  };
  for (const Case& c : cases) {
    auto server = listing_server(temp_.path(), c.mlsd, [&](testing::Stream& data) {
      std::string block;
      // Goes on until a send fails, which happens when the client closes the connection. Sixteen
      // lines go out at a time, and i + k keeps the names counting up without repeats.
      for (std::size_t i = 0;; i += 16) {
        block.clear();
        for (std::size_t k = 0; k < 16; ++k) block += c.line(i + k);
        if (!data.send(block)) return false;
      }
    });
    auto listing = remote_list(config_, testing::scripted_login(*server, temp_.path() + "/self.pem"), "");
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error(), c.error);
  }
}

TEST_F(Ftps, AListingThatOutlastsItsTimeFailsAndClosesTheConnection) {
  auto server = listing_server(temp_.path(), true, [](testing::Stream& data) {
    for (;;) {
      // About 20 lines of 1002 bytes a second make some 60 KB in three seconds, far from the limit
      // on bytes, so time has to end the listing.
      if (!data.send(std::string(1000, '#') + "\r\n")) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // Connects by hand because the test needs its own time limit and then asks the same connection
  // again.
  auto ftp = connect_ftps(config_, testing::scripted_login(*server, temp_.path() + "/self.pem"));
  ASSERT_TRUE(ftp) << ftp.error();
  auto listing = ftp_list_folder(**ftp, "", {.time = std::chrono::seconds(3)});
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error(), "The server took more than 3 seconds to list the folder.");
  // The listing was broken off midway, so a late reply could be taken for the answer to the next
  // command. The connection is closed instead, and further commands fail.
  EXPECT_EQ((*ftp)->command("NOOP", 200).error().text, "The connection to the server is closed.");
}

}  // namespace
}  // namespace bq::remote

namespace bq::remote {
namespace {

// With nothing stored yet, an expired certificate is treated like an unknown one: its fingerprint
// is shown and nothing is stored.
TEST_F(Ftps, AnExpiredCertificateIsNotTrustedByTheSystem) {
  testing::Vsftpd server(temp_.path(), temp_.path() + "/expired.pem", temp_.path() + "/leaf.key");
  auto listed = remote_list(config_, login(server.port()), files_);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(),
            "brightquill-remote:certificate-untrusted:" + testing::fingerprint_of(temp_.path() + "/expired.pem"));
  EXPECT_FALSE(std::filesystem::exists(*config_ + "/remote-hosts.json"));
}

TEST_F(Ftps, Ipv6ListsOpensAndSavesOverEpsv) {
  testing::Vsftpd server(temp_.path(), temp_.path() + "/leaf.pem", temp_.path() + "/leaf.key", false, 0, true);
  Login six = login(server.port());
  // Just the host differs from the other logins; the same calls must work over IPv6.
  six.server.host = "::1";
  std::string path = put("six.txt", "over ::1\n");
  auto listing = remote_list(config_, six, files_);
  ASSERT_TRUE(listing) << listing.error();
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->entries[0].name, "six.txt");
  auto opened = remote_open(config_, six, path, std::nullopt);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->text, "over ::1\n");
  auto saved = remote_save(config_, six, path, "saved\n", documents::Encoding::Utf8, opened->stamp, false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(testing::read_text(path), "saved\n");
  // The IPv6 address goes into the key without brackets.
  EXPECT_EQ(store(), "{\n  \"ftps://::1:" + std::to_string(server.port()) + "\": \"trusted-by-windows\"\n}");
  std::string log = server.log();
  // A PASV reply has room for an IPv4 address only, so the client must use EPSV from the start.
  EXPECT_NE(log.find("\"EPSV\""), std::string::npos) << log;
  EXPECT_EQ(log.find("\"PASV\""), std::string::npos) << log;
}

TEST_F(Ftps, ARealServerRefusingWith530OrWithAnotherCodeIsToldApart) {
  // One session per user: a second sign-in is refused with 421 while the first lasts.
  testing::PureFtpd server(temp_.path(), temp_.path() + "/leaf.pem", temp_.path() + "/leaf.key", {"-y", "1:1"});
  // A wrong password makes the server answer 530, which asks the user to sign in again.
  EXPECT_EQ(remote_list(config_, login(server.port(), "wrong"), files_).error(),
            "brightquill-remote:sign-in-failed:bqtest");
  // Held until the test ends, so that the account's one session stays in use during the next call.
  auto first = connect_ftps(config_, login(server.port()));
  ASSERT_TRUE(first) << first.error();
  auto second = remote_list(config_, login(server.port()), files_);
  ASSERT_FALSE(second);
  // The password is right this time, so the server's own words are shown instead of a failed
  // sign-in.
  EXPECT_EQ(second.error(),
            "Could not sign in to 127.0.0.1: 421 I can't accept more than 1 connections as the same user");
}

}  // namespace
}  // namespace bq::remote
