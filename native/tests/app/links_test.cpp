// Links, sites, folders and the default-applications settings open in the
// desktop's handlers: a recording handler stands in for the browser, the mail
// program, the file manager and the settings, set up in fresh XDG folders
// before the first GIO call of this process.
#include "app/links.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "app/application.h"
#include "bridge/dispatcher.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

namespace bq::app {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

// Set up once for the whole program and shared by its tests. A link goes from the command to GIO,
// from there to recorder.desktop, and the script it starts appends its arguments to the record
// file, which recorded_after reads. As that file is shared, a test that checks it calls
// forget_records first.
class Desktop : public ::testing::Environment {
 public:
  void SetUp() override {
    root = bq::testing::make_temp_folder("bq-links");
    bq::testing::isolate_user_folders(root, {.system_folders = true});
    ::unsetenv("XDG_CURRENT_DESKTOP");
    // No session bus: showing a file falls back to opening its folder.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "/no-bus").c_str(), 1);
    record = root + "/record";
    ::setenv("BQ_RECORD_FILE", record.c_str(), 1);

    std::string recorder = root + "/recorder";
    // The script appends, so several launches add up in one record.
    write_file(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$BQ_RECORD_FILE\"\n");
    ::chmod(recorder.c_str(), 0755);
    std::string applications = root + "/env-XDG_DATA_HOME/applications";
    fs::create_directory(applications);
    // The fixed word "open" comes before the link, so each launch of this entry writes two lines
    // and can be told from the settings entry, which writes "settings" alone.
    write_file(applications + "/recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder +
                   " open %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
                   "inode/directory;\n");
    write_file(root + "/env-XDG_CONFIG_HOME/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
               "x-scheme-handler/https=recorder.desktop\nx-scheme-handler/mailto=recorder.desktop\n"
               "inode/directory=recorder.desktop\n");
    // The settings entry is only prepared here. The last test writes it, after checking the answer
    // for a desktop that has none.
    settings_entry = applications + "/gnome-default-apps-panel.desktop";
    settings_text =
        "[Desktop Entry]\nType=Application\nName=Default Apps\nNoDisplay=true\nExec=" + recorder + " settings\n";
  }
  void TearDown() override { fs::remove_all(root); }

  std::string root, record, settings_entry, settings_text;
};

// GoogleTest takes ownership of the environment and calls its SetUp before the first test; until
// then the paths in it are empty.
Desktop* desktop = static_cast<Desktop*>(::testing::AddGlobalTestEnvironment(new Desktop));

// Waits for the handler to have written `lines` (the handler runs apart from us).
std::string recorded_after(std::size_t lines) {
  // Polls for up to 5 seconds. On a timeout the text so far is returned, so the caller's
  // comparison fails and shows what did arrive.
  for (int i = 0; i < 200; ++i) {
    std::string text = read_file(desktop->record);
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return read_file(desktop->record);
}

// Removing a record that does not exist is no error. Wait for the expected lines before calling
// this, or a handler still running could write into the next check.
void forget_records() { fs::remove(desktop->record); }

// Blocks until the command has answered, which can be before the handler it started has written
// its record.
bridge::Reply call(Application& app, std::string_view command, bridge::Json args = bridge::Json::object()) {
  auto parsed = bridge::parse_call(bridge::Json{{"command", command}, {"args", args}}.dump());
  EXPECT_TRUE(parsed) << parsed.error();
  std::promise<bridge::Reply> answered;
  EXPECT_TRUE(bridge::dispatch(app, "main", std::move(*parsed), [&](bridge::Reply r) { answered.set_value(r); }));
  return answered.get_future().get();
}

TEST(Links, OnlyHttpHttpsAndMailtoWithoutSpacesOrQuotesPass) {
  const std::pair<std::string, bool> cases[] = {
      {"https://example.com/", true},
      {"http://example.com/a?b=c#d", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"MailTo:someone@example.com", true},
      {"mailto:", true},
      {"http:/", false},
      {"https://", true},
      {"ftp://example.com/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {" https://example.com/", false},
      {"https://example.com/a b", false},
      {"https://example.com/\tb", false},
      {"https://example.com/\xc2\xa0", false},      // no-break space
      {"https://example.com/\xe3\x80\x80", false},  // ideographic space
      {"https://example.com/\xc2\x85", false},      // next line, also a control character
      {"https://example.com/\"", false},
      {"https://example.com/\x7f", false},
      {std::string("https://example.com/\0", 21), false},
      {"https://example.com/" + std::string(4096 - 20, 'a'), true},
      {"https://example.com/" + std::string(4097 - 20, 'a'), false},
      {"https://example.com/\xc3\xa9t\xc3\xa9", true},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_openable_link(url), expected) << url;
}

TEST(Links, OpenUrlHandsTheLinkUnchangedToTheDefaultHandler) {
  Application app;
  forget_records();
  // The dollar sign, semicolon and backticks would mean something to a shell. They must arrive as
  // one argument, unexpanded, with the capitals and the %20 as given.
  ASSERT_EQ(*call(app, "open_url", {{"url", "HTTPS://Example.com/Path?q=a%20b&x=$HOME;`id`"}}), bridge::Json(nullptr));
  EXPECT_EQ(recorded_after(2), "open\nHTTPS://Example.com/Path?q=a%20b&x=$HOME;`id`\n");
  forget_records();
  ASSERT_EQ(*call(app, "open_url", {{"url", "mailto:"}}), bridge::Json(nullptr));
  EXPECT_EQ(recorded_after(2), "open\nmailto:\n");
}

TEST(Links, RefusedLinksNeverReachTheHandler) {
  Application app;
  forget_records();
  for (const char* url : {"ftp://example.com/", "file:///etc/passwd", "https://a b", "https://x/\"y"}) {
    EXPECT_EQ(call(app, "open_url", {{"url", url}}).error(), "Only http, https and mailto links can be opened.");
  }
  // A missing argument is refused while decoding, before the link rules are looked at.
  EXPECT_EQ(call(app, "open_url").error(),
            "invalid args `url` for command `open_url`: command open_url missing required key url");
  // A handler runs apart from the test, so one started by mistake needs a moment to leave its
  // record before its absence means anything.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(desktop->record));
}

TEST(Links, AboutLinksOpenTheSitesAndOnlyThoseNames) {
  Application app;
  forget_records();
  ASSERT_EQ(*call(app, "open_about_link", {{"site", "brightquill"}}), bridge::Json(nullptr));
  EXPECT_EQ(recorded_after(2), "open\n" + std::string(product_site) + "\n");
  forget_records();
  ASSERT_EQ(*call(app, "open_about_link", {{"site", "tavrin"}}), bridge::Json(nullptr));
  EXPECT_EQ(recorded_after(2), "open\n" + std::string(maker_site) + "\n");
  // Names must match exactly, capitals included, and a full address is not accepted as a name.
  for (const char* site : {"Brightquill", "Tavrin", "", "https://example.com/"}) {
    EXPECT_EQ(call(app, "open_about_link", {{"site", site}}).error(), "Unknown Brightquill link.");
  }
}

TEST(Links, BuildTargetNamesTheSystemAndArchitecture) {
  Application app;
  EXPECT_EQ(*call(app, "build_target"), bridge::Json("Linux x86_64"));
}

TEST(Links, ShowInFolderNeedsAnExistingContainingFolder) {
  Application app;
  std::string file = desktop->root + "/plain.txt";
  write_file(file, "x");
  // In turn: a relative name, the root, which has no parent, an empty path, a folder that does not
  // exist, and a parent that is a file.
  for (std::string path :
       {std::string("notes.txt"), std::string("/"), std::string(""), desktop->root + "/missing/x.txt", file + "/x"}) {
    EXPECT_EQ(call(app, "show_in_folder", {{"path", path}}).error(), "The file has no containing folder.") << path;
  }
}

TEST(Links, ShowInFolderOpensTheFolderWhenNoFileManagerAnswers) {
  Application app;
  forget_records();
  fs::create_directory(desktop->root + "/shown");
  std::string file = desktop->root + "/shown/item.txt";
  write_file(file, "x");
  ASSERT_EQ(*call(app, "show_in_folder", {{"path", file}}), bridge::Json(nullptr));
  // The fallback hands over the containing folder, not the file itself.
  EXPECT_EQ(recorded_after(2), "open\n" + desktop->root + "/shown\n");
}

TEST(Links, DefaultAppsOpensTheDesktopsSettingsWhereThereAreAny) {
  Application app;
  forget_records();
  // This has to come before the entry is written, as the same call succeeds afterwards.
  EXPECT_EQ(call(app, "default_apps").error(), "This desktop has no settings for default applications.");
  write_file(desktop->settings_entry, desktop->settings_text);
  // Starts as a failure so that the loop runs at least once; it then retries for about 5 seconds
  // and stops at the first success, so the settings are launched once.
  bridge::Reply opened = std::unexpected(std::string("not tried"));
  for (int i = 0; i < 100 && !opened; ++i) {  // GIO notices the new entry on its own thread
    opened = call(app, "default_apps");
    if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(recorded_after(1), "settings\n");
}

}  // namespace
}  // namespace bq::app
