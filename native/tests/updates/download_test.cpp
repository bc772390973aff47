/*
 * Drives download_update from a stored check result to a saved release or a refusal, and tests the
 * signature check and the signer's name on their own. Releases are put on one UpdateServer that
 * the tests share, so they publish under scenario paths of their own and compare request counts
 * taken before and after a call. A Copy supplies the update state, the recorded events and the
 * limits for one running program. It also redirects the user folders, so it has to exist before
 * XDG_DATA_HOME is read.
 */
#include "updates/download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <openssl/x509.h>

#include "support/temp_folder.h"
#include "updates/signature.h"
#include "updates/subject_name.h"
#include "updates/support/update_fixture.h"
#include "updates/update_records.h"

namespace bq::updates {
namespace {

using testing::RecordingHost;
using testing::UpdateServer;

// A user profile, a portable copy in a folder of its own and a stored check
// result for `version`.
struct Copy {
  // Has to stay the first member: `executable` is built from it, and its constructor sets the
  // environment before the other members exist. Being destroyed last, it removes the files after
  // they are gone.
  bq::testing::TempFolder folder{"bq-update-copy"};
  Updates updates;
  RecordingHost host;
  DownloadLimits limits;
  std::string executable = folder / "app/brightquill";

  explicit Copy(std::string_view version) {
    std::filesystem::create_directories(folder / "app");
    std::ofstream(executable) << "old";
    // download_update goes by this path, not by the test binary's: its folder decides whether the
    // copy counts as installed and whether it can be updated in place.
    limits.executable = executable;
    updates.checked.with(
        [&](std::optional<WhatsNew>& slot) { slot = WhatsNew{UpdateInfo{"1.2.3", std::string(version), {}}, "dark"}; });
  }
  // Reads the variable on each call, and every new Copy points it elsewhere, so the answer belongs
  // to the newest one. Keep a single Copy alive at a time.
  std::string updates_folder() const {
    return std::string(std::getenv("XDG_DATA_HOME")) + "/com.brightquill.editor/updates";
  }
  // A folder that does not exist gives an empty list, because the error goes to `ignored` and the
  // loop has nothing to visit. Directory order is unspecified, hence the sort.
  std::vector<std::string> saved_files() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(updates_folder(), ignored)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::optional<ReadyUpdate> ready() {
    std::optional<ReadyUpdate> copy;
    updates.ready.with([&](auto& slot) { copy = slot; });
    return copy;
  }
};

using testing::release_archive;
using testing::release_executable;

// Publishes a portable release of `version` in `scenario`: an executable of
// that version followed by `content`, signed by `signer`.
std::string publish(std::string_view scenario, std::string_view version, std::string_view content,
                    std::string_view signer = "signer") {
  auto& server = UpdateServer::get();
  // The version is dashed in the path: 2.1.0+7 in scenario "portable" is served from
  // portable/downloads/2.1.0-7/.
  std::string path =
      std::string(scenario) + "/downloads/" + dashed_version(version) + "/" + std::string(portable_release_name);
  server.put(path, release_executable(version, content));
  // An empty signer leaves the release without its .p7s file.
  if (!signer.empty()) server.sign(path, signer);
  return path;
}

TEST(SubjectName, IsWrittenLastAttributeFirst) {
  X509_NAME* name = X509_NAME_new();
  // The first -1 lets OpenSSL measure the string, the second appends the entry at the end, and the
  // 0 gives it a relative name of its own. The order of the calls is therefore the order in the
  // name.
  auto add = [&](const char* key, const char* value) {
    X509_NAME_add_entry_by_txt(name, key, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
  };
  add("C", "US");
  add("ST", "Oregon");
  add("L", "Portland");
  add("O", "Tavrin, LLC");
  add("CN", "Bright \"quill\"");
  // The order is reversed, ST is written as S, and a value with a comma or a quote is put in
  // quotes with its inner quotes doubled. Portland needs none and stays bare.
  EXPECT_EQ(reversed_x500_name(name), "CN=\"Bright \"\"quill\"\"\", O=\"Tavrin, LLC\", L=Portland, S=Oregon, C=US");
  X509_NAME_free(name);
}

TEST(VerifySignature, GivesTheFileHashWhateverDigestTheSignatureUses) {
  auto& server = UpdateServer::get();
  std::string content(70000, 'h');
  for (const char* options : {"", "-md sha512", "-noattr", "-md sha1 -noattr"}) {
    // Skips the leading dash and then swaps blanks for underscores, so "-md sha512" is stored at
    // hash/md_sha512 and the empty options at hash/plain.
    std::string path = std::string("hash/") + (options[0] ? options + 1 : "plain");
    for (char& c : path)
      if (c == ' ') c = '_';
    server.put(path, content);
    server.sign(path, "signer", options);
    auto verified =
        verify_signature(server.root_path(path), server.root_path(path) + ".p7s", server.certificate("publisher-ca"));
    ASSERT_TRUE(verified) << options << ": " << verified.error();
    // sha256sum serves as an independent reference; its line starts with the 64 hex digits
    // compared below. The result has to be the file's SHA-256 even when the signature itself was
    // made with SHA-1 or SHA-512.
    std::FILE* pipe = ::popen(("sha256sum '" + server.root_path(path) + "'").c_str(), "r");
    char line[200] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ::pclose(pipe);
    EXPECT_EQ(verified->sha256, std::string(line, 64)) << options;
  }
}

TEST(DownloadUpdate, PortableCopyFetchesItsReleaseAndReportsProgress) {
  Copy copy("2.1.0+7");
  auto& server = UpdateServer::get();
  std::string content(300000, 'n');
  publish("portable", "2.1.0+7", content);
  const std::size_t size = release_executable("2.1.0+7", content).size();
  auto settings = server.settings("portable");
  auto version = download_update(copy.updates, copy.host, settings, true, copy.limits);
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(*version, "2.1.0+7");
  auto requests = server.requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(),
                      "/portable/downloads/2.1.0-7/Brightquill-linux-x86_64\tBrightquill/1.2.3"),
            requests.end());
  auto stages = copy.host.stages();
  ASSERT_GE(stages.size(), 5u);
  EXPECT_EQ(stages.front(), "downloading");
  EXPECT_EQ(stages[stages.size() - 2], "verifying");
  EXPECT_EQ(stages.back(), "ready");
  // The first event goes out before the server has answered, so its total is null; the next one
  // already carries the size.
  auto events = copy.host.events();
  EXPECT_EQ(events.front().payload.dump(),
            R"({"stage":"downloading","version":"2.1.0+7","received":0,"total":null,"error":null})");
  EXPECT_EQ(events[1].payload["total"], size);
  EXPECT_EQ(events[events.size() - 2].payload["received"], size);  // verifying
  auto ready = copy.ready();
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->version, "2.1.0+7");
  EXPECT_FALSE(ready->is_msi);
  EXPECT_FALSE(ready->restart);
  EXPECT_EQ(ready->path, copy.updates_folder() + "/Brightquill-2.1.0-7");
  EXPECT_EQ(ready->sha256.size(), 64u);
  // Only the release stays in the folder, under its dashed version; the signature fetched with it
  // is not kept.
  EXPECT_EQ(copy.saved_files(), std::vector<std::string>{"Brightquill-2.1.0-7"});
  EXPECT_FALSE(copy.updates.downloading.load());

  // The same version again reuses the file: "ready" with later, "installing" and the event without.
  std::size_t before = server.requests().size();
  ASSERT_TRUE(download_update(copy.updates, copy.host, settings, true, copy.limits));
  EXPECT_EQ(copy.host.stages().back(), "ready");
  ASSERT_TRUE(download_update(copy.updates, copy.host, settings, false, copy.limits));
  EXPECT_EQ(copy.host.stages().back(), "installing");
  // The request to install follows the "installing" stage as an event with another name, which
  // stages() leaves out.
  auto last = copy.host.events().back();
  EXPECT_EQ(last.window, "main");
  EXPECT_EQ(last.name, "brightquill-install-update");
  EXPECT_TRUE(copy.ready()->restart);
  EXPECT_EQ(server.requests().size(), before);

  // A reused installer whose file was deleted is downloaded again.
  std::filesystem::remove(ready->path);
  // The ready record alone is not enough for reuse: the file it names has to exist as well.
  ASSERT_TRUE(download_update(copy.updates, copy.host, settings, true, copy.limits));
  EXPECT_GT(server.requests().size(), before);
  EXPECT_TRUE(std::filesystem::exists(ready->path));
  // The new record replaces the one that was to restart.
  EXPECT_EQ(copy.host.stages().back(), "ready");
  EXPECT_FALSE(copy.ready()->restart);

  // Postponing an immediate install turns it back into a plain ready update.
  ASSERT_TRUE(download_update(copy.updates, copy.host, settings, false, copy.limits));
  EXPECT_TRUE(copy.ready()->restart);
  postpone_update(copy.updates, copy.host);
  EXPECT_EQ(copy.host.stages().back(), "ready");
  EXPECT_FALSE(copy.ready()->restart);
}

TEST(DownloadUpdate, InstalledCopyFetchesTheArchiveWhenTheFolderIsRecorded) {
  Copy copy("3.0.0");
  auto& server = UpdateServer::get();
  std::string path = "installed/downloads/3.0.0/" + std::string(installed_release_name);
  server.put(path, release_archive({{"brightquill", release_executable("3.0.0")}}));
  server.sign(path, "signer");
  std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/com.brightquill.editor";
  std::filesystem::create_directories(data);
  // The path ends in extra slashes and a line break, and still has to match the executable's
  // folder for the copy to count as installed.
  std::ofstream(data + "/install-location") << copy.folder / "app" << "//\n";
  auto version = download_update(copy.updates, copy.host, server.settings("installed"), true, copy.limits);
  ASSERT_TRUE(version) << version.error();
  // is_msi marks the release of an installed copy, which here is a .tar.gz archive.
  EXPECT_TRUE(copy.ready()->is_msi);
  EXPECT_EQ(copy.saved_files(), std::vector<std::string>{"Brightquill-3.0.0.tar.gz"});

  // Another folder recorded: portable, and that release is missing here.
  std::ofstream(data + "/install-location") << copy.folder / "other" << "\n";
  // 3.0.0 is already saved and would be reused without a request. Offering 3.0.1 forces a new
  // download, now at the portable path, where nothing was published.
  copy.updates.checked.with([&](auto& slot) { slot->update.latest = "3.0.1"; });
  auto portable = download_update(copy.updates, copy.host, server.settings("installed"), true, copy.limits);
  ASSERT_FALSE(portable);
  EXPECT_EQ(portable.error(), "Could not download the update: The requested URL returned error: 404");
}

TEST(DownloadUpdate, EverySignatureFailureGivesItsReasonAndLeavesNoFile) {
  auto& server = UpdateServer::get();
  struct Case {
    std::string signer;  // empty: no signature
    std::string sentence;
    // Runs after the release was signed, so it can change the content or the signature behind the
    // signer's back. Null means the release stays as published.
    std::function<void(const std::string& path)> spoil;
  };
  std::vector<Case> cases = {
      {"signer",
       "The download's signature isn't valid (the file was changed after it was signed), so it was deleted unused.",
       [&](const std::string& path) { server.put(path, "changed content"); }},
      {"", "The download's signature isn't valid (it isn't signed), so it was deleted unused.", nullptr},
      {"signer", "The download's signature isn't valid (it isn't signed), so it was deleted unused.",
       [&](const std::string& path) { server.put(path + ".p7s", "garbage, not DER"); }},
      {"expired-signer",
       "The download's signature isn't valid (the certificate has expired), so it was deleted unused.", nullptr},
      {"other-ca-signer",
       "The download's signature isn't valid (Brightquill doesn't trust the certificate), so it was deleted unused.",
       nullptr},
      {"wrong-subject-signer",
       "The download was signed by CN=Brightquill, O=Someone Else, L=Portland, S=Oregon, C=US, not Tavrin LLC, so it "
       "was deleted unused.",
       nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    Copy copy("4.0." + std::to_string(n));
    // n++ moves on here, which is why the next line takes n - 1: in the first round the copy, the
    // scenario and the release are 4.0.0, signature0 and 4.0.0.
    std::string scenario = "signature" + std::to_string(n++);
    std::string path = publish(scenario, "4.0." + std::to_string(n - 1), "release content", c.signer);
    if (c.spoil) c.spoil(server.root_path(path).substr(server.root_path("").size()));
    auto result = download_update(copy.updates, copy.host, server.settings(scenario), false, copy.limits);
    ASSERT_FALSE(result) << c.signer;
    EXPECT_EQ(result.error(), c.sentence);
    EXPECT_TRUE(copy.saved_files().empty()) << c.signer;
    EXPECT_FALSE(copy.ready());
    EXPECT_EQ(copy.host.stages().back(), "failed");
    EXPECT_EQ(copy.host.events().back().payload["error"], c.sentence);
    // The call asked for an immediate install. If that request outlived the failure, a later
    // download meant to wait would install at once.
    EXPECT_FALSE(copy.updates.install_now.load());
    EXPECT_FALSE(copy.updates.downloading.load());
  }

  // A certificate without the code-signing purpose: the library's own code.
  Copy copy("4.1.0");
  publish("purpose", "4.1.0", "release content", "mail-signer");
  auto result = download_update(copy.updates, copy.host, server.settings("purpose"), true, copy.limits);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("The download's signature isn't valid (OpenSSL says 0x")) << result.error();
}

TEST(DownloadUpdate, ASignedReleaseNotNewerThanTheRunningOneIsRefusedAndDeleted) {
  auto& server = UpdateServer::get();
  struct Case {
    std::string name;
    std::string running;
    bool archive;          // an installed copy's release
    std::string release;   // the signed bytes on the site
    std::string sentence;  // a prefix; empty: taken
  };
  const std::string older(older_release_text), unversioned(unversioned_release_text);
  auto folder = [](std::string_view version) {
    return release_archive({{"brightquill", release_executable(version)}});
  };
  // What counts is the version inside the signed bytes against the running one, not the 9.0.0 on
  // offer. Parts compare as numbers, so 1.10.0 is newer than 1.9.2, and the build decides between
  // equal versions: +6 is taken over +5, +4 is refused, and +0 equals no build at all.
  const std::vector<Case> cases = {
      {"older", "1.2.3", false, release_executable("1.2.2"), older},
      {"the same", "1.2.3", false, release_executable("1.2.3"), older},
      {"the same, build 0", "1.2.3", false, release_executable("1.2.3+0"), older},
      {"an older build", "1.2.3+5", false, release_executable("1.2.3+4"), older},
      {"a newer build", "1.2.3+5", false, release_executable("1.2.3+6"), ""},
      {"newer by number, not by text", "1.9.2", false, release_executable("1.10.0"), ""},
      {"no version note", "1.2.3", false, "a signed file without a version", unversioned},
      {"a note that holds no version", "1.2.3", false, release_executable("9.0"), unversioned},
      {"an older install folder", "1.2.3", true, folder("1.0.0"), older},
      {"a newer install folder", "1.2.3", true, folder("9.0.0"), ""},
      {"an install folder without the executable", "1.2.3", true,
       release_archive({{"share/brightquill", release_executable("9.0.0")}}), unversioned},
      {"a damaged archive", "1.2.3", true, "not an archive", "The download couldn't be read ("},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The check offered a newer release; the signed file on the site is another one.
    Copy copy("9.0.0");
    if (c.archive) {
      std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/com.brightquill.editor";
      std::filesystem::create_directories(data);
      std::ofstream(data + "/install-location") << copy.folder / "app" << "\n";
    }
    std::string scenario = "downgrade" + std::to_string(n++);
    std::string path =
        scenario + "/downloads/9.0.0/" + std::string(c.archive ? installed_release_name : portable_release_name);
    server.put(path, c.release);
    // Each release gets a valid signature, so a refusal below comes from its version or content
    // and not from the signature check.
    server.sign(path, "signer");
    auto result = download_update(copy.updates, copy.host, server.settings(scenario, c.running), false, copy.limits);
    // A release that is taken leaves a file and a ready record, so the checks for a refusal must
    // be skipped.
    if (c.sentence.empty()) {
      ASSERT_TRUE(result) << c.name << ": " << result.error();
      EXPECT_TRUE(copy.ready()) << c.name;
      continue;
    }
    ASSERT_FALSE(result) << c.name;
    EXPECT_TRUE(result.error().starts_with(c.sentence)) << c.name << ": " << result.error();
    EXPECT_TRUE(copy.saved_files().empty()) << c.name;
    EXPECT_FALSE(copy.ready()) << c.name;
    EXPECT_EQ(copy.host.stages().back(), "failed") << c.name;
    EXPECT_EQ(copy.host.events().back().payload["error"], result.error()) << c.name;
    EXPECT_FALSE(copy.updates.install_now.load()) << c.name;
  }
}

TEST(DownloadUpdate, TransferFailuresDeleteTheFileAndClearTheRequest) {
  auto& server = UpdateServer::get();
  std::string content(100000, 'r');
  publish("transfer", "5.0.0", content);
  // The first part of a scenario selects how the server misbehaves, and the rest names the release
  // published above. The two zeros cases sit on either side of the size limit: 200 * 1024 * 1024 =
  // 209,715,200 bytes pass it and fail only for want of a signature, while one byte more is
  // refused as too large.
  struct Case {
    std::string scenario;
    std::string sentence;  // a prefix
  };
  const Case cases[] = {
      {"short/transfer", "Could not download the update: the connection was lost ("},
      {"status-503/transfer", "Could not download the update: The requested URL returned error: 503"},
      {"stall-body/transfer", "Could not download the update: the connection was lost ("},
      {"zeros-209715201/transfer",
       "Could not download the update: the connection was lost (the release is larger than 200 MiB)."},
      {"zeros-209715200/transfer", "The download's signature isn't valid (it isn't signed), so it was deleted unused."},
  };
  for (const auto& c : cases) {
    Copy copy("5.0.0");
    // Shortens the wait for the stalled transfer, which otherwise ends only at the default stall
    // limit.
    copy.limits.stall_seconds = 2;
    auto result = download_update(copy.updates, copy.host, server.settings(c.scenario), false, copy.limits);
    ASSERT_FALSE(result) << c.scenario;
    EXPECT_TRUE(result.error().starts_with(c.sentence)) << c.scenario << ": " << result.error();
    EXPECT_TRUE(copy.saved_files().empty()) << c.scenario;
    EXPECT_FALSE(copy.updates.install_now.load());
    EXPECT_FALSE(copy.updates.downloading.load());
  }

  // Without a length every report has a null total, and any count is taken.
  Copy copy("5.0.0");
  auto result = download_update(copy.updates, copy.host, server.settings("no-length/transfer"), true, copy.limits);
  ASSERT_TRUE(result) << result.error();
  for (const auto& event : copy.host.events()) EXPECT_TRUE(event.payload["total"].is_null());
  auto events = copy.host.events();
  EXPECT_EQ(events[events.size() - 2].payload["stage"], "verifying");
  // With the total unknown, the verifying event reports 0 received, although more than 100,000
  // bytes have arrived.
  EXPECT_EQ(events[events.size() - 2].payload["received"], 0);

  // After a failure install_now is clear, so a later download ends "ready".
  EXPECT_EQ(copy.host.stages().back(), "ready");
}

TEST(DownloadUpdate, CallsDuringADownloadAndWithoutARelease) {
  auto& server = UpdateServer::get();
  {
    // Nothing is stored in `checked`, so there is no version to fetch and the call ends before its
    // first event.
    Updates updates;
    RecordingHost host;
    auto none = download_update(updates, host, server.settings("x"), true);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "There's no update to install.");
    EXPECT_TRUE(host.events().empty());
  }
  {
    // A build without a publisher certificate says so before it downloads anything.
    Copy copy("6.0.0");
    publish("uncertified", "6.0.0", "release");
    auto settings = server.settings("uncertified");
    settings.publisher_certificate.clear();
    std::size_t before = server.requests().size();
    // Both kinds of request are tried, because an immediate one could leave install_now set even
    // though nothing was downloaded.
    for (bool later : {false, true}) {
      auto refused = download_update(copy.updates, copy.host, settings, later, copy.limits);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(), "This build can't install updates: it has no publisher certificate.");
    }
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_TRUE(copy.host.events().empty());
    EXPECT_FALSE(copy.updates.install_now.load());
    EXPECT_TRUE(copy.saved_files().empty());
  }
  Copy copy("6.0.0");
  // Setting the flag by hand imitates a download in progress. A second request to download for
  // later is then refused, while a request to install now succeeds: it sets install_now, answers
  // the offered version and sends no event of its own.
  copy.updates.downloading.store(true);
  auto busy = download_update(copy.updates, copy.host, server.settings("x"), true, copy.limits);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "The update is already downloading.");
  auto joined = download_update(copy.updates, copy.host, server.settings("x"), false, copy.limits);
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, "6.0.0");
  EXPECT_TRUE(copy.updates.install_now.load());
  EXPECT_TRUE(copy.host.events().empty());

  // The running download takes the request: it ends "installing" and asks the main window to close.
  copy.updates.downloading.store(false);
  publish("during", "6.0.0", std::string(2000000, 'd'));
  auto running = std::async(std::launch::async, [&] {
    return download_update(copy.updates, copy.host, server.settings("no-length/during"), true, copy.limits);
  });
  // Waits until the other thread has marked its download as running, so that the next call joins
  // it. The second condition ends the loop if that thread finishes before the flag is seen; the
  // next call then reuses the saved file, which ends in "installing" too.
  while (!copy.updates.downloading.load() &&
         running.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
  }
  (void)download_update(copy.updates, copy.host, server.settings("during"), false, copy.limits);
  auto finished = running.get();
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(copy.host.stages().back(), "installing");
  EXPECT_EQ(copy.host.events().back().name, "brightquill-install-update");
}

TEST(DownloadUpdate, AFolderThatCannotBeWrittenIsRefusedForAPortableCopy) {
  // Setting the immutable flag takes root's rights, and root ignores plain permission bits, so a
  // folder with mode 0500 would not do.
  if (geteuid() != 0) GTEST_SKIP() << "needs a user without rights to the folder";
  Copy copy("7.0.0");
  std::string locked = copy.folder / "locked";
  std::filesystem::create_directories(locked);
  // A read-only file system mount is not available; an immutable folder serves where chattr works.
  if (std::system(("chattr +i '" + locked + "' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no chattr here";
  // No file is created at this path; the refusal depends on its folder alone.
  copy.limits.executable = locked + "/brightquill";
  auto refused = download_update(copy.updates, copy.host, UpdateServer::get().settings("x"), true, copy.limits);
  // The flag is cleared before the assertions, because a failed ASSERT returns at once and the
  // fixture could not delete a folder that is still immutable.
  std::system(("chattr -i '" + locked + "'").c_str());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Brightquill can't update itself in " + locked + ", because the system won't let it change files there.");
}

}  // namespace
}  // namespace bq::updates
