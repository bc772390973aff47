// File associations in fresh XDG folders: the desktop entry, the
// "Added Associations" of mimeapps.list, and reading the extensions back.
#include "app/associations.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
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
#include "platform/process_control.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

namespace bq::app {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

// Each test gets a fresh temp folder that the XDG variables are redirected into, so the files it
// checks start out absent and the user's own settings stay untouched. The fixture's members are
// constructed before SetUp runs, so app_ already exists when the folders are switched.
class Associations : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = bq::testing::make_temp_folder("bq-assoc");
    bq::testing::isolate_user_folders(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The env-XDG_DATA_HOME and env-XDG_CONFIG_HOME folder names must match the ones
  // isolate_user_folders creates under root_; if they change there, both paths here must follow.
  std::string entry() const { return root_ + "/env-XDG_DATA_HOME/applications/com.brightquill.editor.desktop"; }
  std::string mimeapps() const { return root_ + "/env-XDG_CONFIG_HOME/mimeapps.list"; }

  // Sends a command the long way, through JSON text, parse_call and dispatch, so argument decoding
  // is tested along with the command. The future turns the callback into a plain return value and
  // keeps the promise alive until the answer is in. The command has to answer exactly once: a
  // second answer would throw, and without one get() would wait for ever.
  bridge::Reply call(std::string_view command, bridge::Json args = bridge::Json::object()) {
    auto parsed = bridge::parse_call(bridge::Json{{"command", command}, {"args", args}}.dump());
    EXPECT_TRUE(parsed) << parsed.error();
    std::promise<bridge::Reply> answered;
    EXPECT_TRUE(bridge::dispatch(app_, "main", std::move(*parsed), [&](bridge::Reply r) { answered.set_value(r); }));
    return answered.get_future().get();
  }

  bridge::Reply register_extensions(const std::vector<std::string>& extensions) {
    return call("register_associations", {{"extensions", extensions}});
  }

  std::string root_;
  Application app_;
};

TEST(AssociationRules, ExtensionsAreLoweredSortedAndChecked) {
  using List = std::vector<std::string>;
  // In the first case the names become .txt, .txt and .log, the duplicate goes, and sorting gives
  // .log, .txt. The length limit counts the dot, so 16 characters may follow it. One bad name
  // refuses the whole list, as {".txt", ".a;b"} shows; a semicolon is also the separator in the
  // desktop entry's lists.
  const std::pair<List, std::optional<List>> cases[] = {
      {{".TXT", ".txt", ".Log"}, List{".log", ".txt"}},
      {{".a_b-C9"}, List{".a_b-c9"}},
      {{".abcdefghijklmnop"}, List{".abcdefghijklmnop"}},  // 17 bytes
      {{}, List{}},
      {{" .txt"}, std::nullopt},
      {{".txt "}, std::nullopt},
      {{"txt"}, std::nullopt},
      {{"."}, std::nullopt},
      {{".tar.gz"}, std::nullopt},
      {{".abcdefghijklmnopq"}, std::nullopt},  // 18 bytes
      {{".t\xc3\xa9"}, std::nullopt},
      {{".txt", ".a;b"}, std::nullopt},
      {{".txt", "..txt"}, std::nullopt},
  };
  for (const auto& [given, expected] : cases) {
    auto got = normalize_extensions(given);
    // This tests whether a list is expected at all, not whether it has items: the empty list is a
    // valid input and gives an empty result.
    if (expected) {
      ASSERT_TRUE(got) << given.size();
      EXPECT_EQ(*got, *expected);
    } else {
      EXPECT_EQ(got.error(), "Use extensions like .txt, .log or .md (up to 100).") << (given.empty() ? "" : given[0]);
    }
  }
  List hundred, hundred_and_one;
  // Numbers 0 to 99 fill the first list and only .e100 goes to the second, which then gets a copy
  // of the first and so holds 101 distinct names.
  for (int i = 0; i < 101; ++i) (i < 100 ? hundred : hundred_and_one).push_back(".e" + std::to_string(i));
  hundred_and_one.insert(hundred_and_one.end(), hundred.begin(), hundred.end());
  // The list now has 101 items but 100 distinct ones. It must pass, so the limit applies after
  // lowering and removing duplicates.
  hundred.push_back(".E0");  // a duplicate once lowered
  EXPECT_TRUE(normalize_extensions(hundred));
  EXPECT_FALSE(normalize_extensions(hundred_and_one));
}

TEST_F(Associations, NothingRegisteredReadsAsAnEmptyList) {
  // With no desktop entry on disk yet, the answer is an empty array and not an error.
  EXPECT_EQ(*call("association_extensions"), bridge::Json::array());
}

TEST_F(Associations, RegisteringWritesTheEntryAndTheAddedAssociations) {
  // .TXT and .txt collapse into one. .zzqqx is an extension without a known type: it is kept in
  // the extension list and read back, but adds nothing to MimeType or to mimeapps.list.
  ASSERT_EQ(*register_extensions({".TXT", ".txt", ".Log", ".zzqqx"}), bridge::Json(nullptr));
  EXPECT_EQ(*call("association_extensions"), (bridge::Json{".log", ".txt", ".zzqqx"}));

  std::string exe = *platform::executable_path();
  EXPECT_EQ(read_file(entry()),
            "[Desktop Entry]\nType=Application\nVersion=1.5\nName=Brightquill\n"
            "Comment=Edit text, source code, and logs in Brightquill.\n"
            "Exec=\"" +
                exe +
                "\" -- %F\nTerminal=false\nCategories=Utility;TextEditor;\n"
                "Icon=com.brightquill.editor\nStartupWMClass=brightquill\n"
                "MimeType=text/plain;text/x-log;\nX-Brightquill-Extensions=.log;.txt;.zzqqx;\n");
  EXPECT_EQ(read_file(mimeapps()),
            "[Added Associations]\ntext/plain=com.brightquill.editor.desktop;\n"
            "text/x-log=com.brightquill.editor.desktop;\n");

  // GIO itself now offers the editor for those types.
  GList* handlers = g_app_info_get_all_for_type("text/x-log");
  bool offered = false;
  for (GList* item = handlers; item != nullptr; item = item->next) {
    offered = offered || std::string(g_app_info_get_id(G_APP_INFO(item->data))) == "com.brightquill.editor.desktop";
  }
  // The list and a reference to each handler belong to the caller, so both are released here,
  // after the last use of the ids.
  g_list_free_full(handlers, g_object_unref);
  EXPECT_TRUE(offered);
}

TEST_F(Associations, ANewSetDropsOldTypesAndKeepsEverythingElse) {
  ASSERT_TRUE(register_extensions({".txt", ".log"}));
  // A file as other programs might leave it: our id between two others for text/plain, alone for
  // text/x-log, and listed under Removed Associations for two types, of which only text/markdown
  // is registered below.
  std::string before =
      "# mine\n[Default Applications]\ntext/plain=gedit.desktop;\n\n"
      "[Added Associations]\ntext/plain=gedit.desktop;com.brightquill.editor.desktop;vim.desktop;\n"
      "text/x-log=com.brightquill.editor.desktop;\nimage/png=gimp.desktop;\n\n"
      "[Removed "
      "Associations]\ntext/markdown=com.brightquill.editor.desktop;\ntext/html=com.brightquill.editor.desktop;\n";
  // Written after the first registration, so the desktop entry already holds .txt and .log when
  // the set changes.
  write_file(mimeapps(), before);

  ASSERT_EQ(*register_extensions({".md", ".txt"}), bridge::Json(nullptr));
  EXPECT_EQ(*call("association_extensions"), (bridge::Json{".md", ".txt"}));
  // For text/plain our id moves behind vim.desktop. The text/x-log line held nothing else and
  // disappears. text/markdown is added at the end of its section and leaves Removed Associations,
  // where it would cancel the new line. text/html is not in the set, so its removal stands, as do
  // the comment, the defaults and image/png.
  EXPECT_EQ(read_file(mimeapps()),
            "# mine\n[Default Applications]\ntext/plain=gedit.desktop;\n\n"
            "[Added Associations]\ntext/plain=gedit.desktop;vim.desktop;com.brightquill.editor.desktop;\n"
            "image/png=gimp.desktop;\ntext/markdown=com.brightquill.editor.desktop;\n\n"
            "[Removed Associations]\ntext/html=com.brightquill.editor.desktop;\n");

  // An empty set removes every extension but keeps the entry itself.
  ASSERT_EQ(*register_extensions({}), bridge::Json(nullptr));
  EXPECT_EQ(*call("association_extensions"), bridge::Json::array());
  std::string entry_text = read_file(entry());
  EXPECT_NE(entry_text.find("Exec="), std::string::npos);
  EXPECT_EQ(entry_text.find("MimeType="), std::string::npos);
  // Our id leaves text/plain while the other two editors stay, and the text/markdown line goes
  // because it would be empty. Nothing is added to Removed Associations in exchange.
  EXPECT_EQ(read_file(mimeapps()),
            "# mine\n[Default Applications]\ntext/plain=gedit.desktop;\n\n"
            "[Added Associations]\ntext/plain=gedit.desktop;vim.desktop;\n"
            "image/png=gimp.desktop;\n\n"
            "[Removed Associations]\ntext/html=com.brightquill.editor.desktop;\n");
}

TEST_F(Associations, ARefusedCallWritesNothing) {
  // The valid .txt comes first, yet nothing may be written for it: the whole list is checked
  // before any file is touched.
  EXPECT_EQ(register_extensions({".txt", "txt"}).error(), "Use extensions like .txt, .log or .md (up to 100).");
  // A string in place of a list is refused while the arguments are decoded, hence the different
  // message.
  EXPECT_EQ(call("register_associations", {{"extensions", ".txt"}}).error(),
            "invalid args `extensions` for command `register_associations`: invalid type: string \".txt\", expected a "
            "sequence");
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(fs::exists(mimeapps()));
}

TEST_F(Associations, ALinkedMimeappsListKeepsItsLink) {
  std::string real = root_ + "/dotfiles-mimeapps.list";
  write_file(real, "[Default Applications]\ntext/plain=vim.desktop;\n");
  // Replacing mimeapps.list by renaming a new file over it would turn the link into a plain file
  // and leave the real one stale. The edit has to land in the link's target.
  fs::create_symlink(real, mimeapps());
  ASSERT_EQ(*register_extensions({".txt"}), bridge::Json(nullptr));
  EXPECT_TRUE(fs::is_symlink(mimeapps()));
  EXPECT_EQ(read_file(real),
            "[Default Applications]\ntext/plain=vim.desktop;\n\n"
            "[Added Associations]\ntext/plain=com.brightquill.editor.desktop;\n");
}

TEST_F(Associations, AnUnreadableMimeappsListIsNotReplaced) {
  // A folder in the file's place makes reading fail with an error other than "not found". Treating
  // that as an empty file would lose existing content, so the call must report it and stop.
  fs::create_directory(mimeapps());
  EXPECT_EQ(register_extensions({".txt"}).error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(mimeapps()));
}

TEST(AssociationRules, ExecArgumentsAreQuotedAndEscaped) {
  EXPECT_EQ(exec_argument("/opt/bq/brightquill"), "\"/opt/bq/brightquill\"");
  // Two layers of escaping apply. Inside the quotes, a quote, dollar sign, backtick or backslash
  // gets a backslash; then each backslash is doubled, because the value is a desktop entry string.
  // So one quote ends up behind two backslashes, and one backslash becomes four.
  EXPECT_EQ(exec_argument("/a b/\"q\" $x `y` \\z"), R"("/a b/\\"q\\" \\$x \\`y\\` \\\\z")");
  // A percent sign starts a field code in Exec, so a literal one is doubled: /%f would otherwise
  // be replaced by a file name.
  EXPECT_EQ(exec_argument("/100%/%f"), "\"/100%%/%%f\"");
  // Tab, newline and carriage return become two-character escapes with a single backslash, since
  // only the string layer applies to them.
  EXPECT_EQ(exec_argument("/a\tb\nc\rd"), "\"/a\\tb\\nc\\rd\"");
}

// The Exec value survives the characters the Desktop Entry format reserves,
// and a file whose name begins with "-" reaches the program as a path. (GIO
// looks for the program before it reads "%%", so no "%" in this path.)
TEST_F(Associations, TheEntryStartsTheProgramWithItsPathAndFilesAfterTwoDashes) {
  std::string folder = root_ + "/odd \"dir\" $HOME `id` \\ ;|&<>*?#()~'\tend";
  fs::create_directory(folder);
  std::string program = folder + "/record me";
  write_file(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$BQ_RECORD_FILE\"\n");
  ::chmod(program.c_str(), 0755);
  std::string record = root_ + "/record";
  ::setenv("BQ_RECORD_FILE", record.c_str(), 1);
  std::string entry_path = root_ + "/entry.desktop";
  // The entry text is built directly, not by registering, because registering would name the
  // running program and not this oddly named one.
  write_file(entry_path, desktop_entry_text(program, {".txt"}, {"text/plain"}));

  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry_path.c_str());
  ASSERT_NE(info, nullptr);
  std::string dashed = root_ + "/-x --help.txt";
  write_file(dashed, "x");
  GFile* file = g_file_new_for_path(dashed.c_str());
  // A one-item list on the stack: launching only reads it, so just the file inside needs
  // releasing.
  GList files{file, nullptr, nullptr};
  GError* error = nullptr;
  ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), &files, nullptr, &error)) << error->message;
  g_object_unref(file);
  g_object_unref(info);

  std::string recorded;
  // The launch returns before the script has run, so the record is polled for up to 5 seconds (200
  // times 25 ms). The 3 is the length of the first line, two dashes and a newline.
  for (int i = 0; i < 200 && recorded.size() < 3 + dashed.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    recorded = read_file(record);
  }
  EXPECT_EQ(recorded, "--\n" + dashed + "\n");
}

}  // namespace
}  // namespace bq::app

namespace bq::app {
namespace {

TEST(AssociationRules, ListItemsWithSpacesAreEditedOnceAndForAll) {
  const std::set<std::string> add{"text/plain"};
  const std::string text =
      "[Removed Associations]\ntext/plain=com.brightquill.editor.desktop; other.desktop\n"
      "[Added Associations]\ntext/plain= com.brightquill.editor.desktop ;kept.desktop\n";
  // Our id is recognised despite the spaces around it. It is taken out of the removed list and put
  // last in the added one, and the remaining items come out trimmed and closed with a semicolon.
  std::string once = edit_mimeapps(text, desktop_entry_id, add, {});
  EXPECT_EQ(once,
            "[Removed Associations]\ntext/plain=other.desktop;\n"
            "[Added Associations]\ntext/plain=kept.desktop;com.brightquill.editor.desktop;\n");
  // Editing the result again must change nothing, or repeated registrations would keep rewriting
  // the file.
  EXPECT_EQ(edit_mimeapps(once, desktop_entry_id, add, {}), once);
}

TEST(AssociationRules, TrimmingNeverSplitsAnEscapePair) {
  const std::set<std::string> add{"text/plain"};
  struct Case {
    const char* value;
    const char* edited;
  };
  // A space or tab after a lone backslash belongs to the escape and stays. In the third case the
  // outer blanks go, the escaped tab stays, and the escaped semicolon does not split b and c. In
  // the fourth the two backslashes already form a pair, so the spaces after them are plain and are
  // trimmed. In the last the escaped space is a whole item, not an empty one.
  const Case cases[] = {
      {"foo.desktop\\ ;bar.desktop;", "foo.desktop\\ ;bar.desktop;com.brightquill.editor.desktop;"},
      {"x\\\r;", "x\\\r;com.brightquill.editor.desktop;"},
      {" a\\\t \t; b\\;c ;", "a\\\t;b\\;c;com.brightquill.editor.desktop;"},
      {"a\\\\  ;b", "a\\\\;b;com.brightquill.editor.desktop;"},
      {"\\ ;", "\\ ;com.brightquill.editor.desktop;"},
  };
  for (const auto& c : cases) {
    std::string text = std::string("[Added Associations]\ntext/plain=") + c.value + "\n";
    std::string once = edit_mimeapps(text, desktop_entry_id, add, {});
    EXPECT_EQ(once, std::string("[Added Associations]\ntext/plain=") + c.edited + "\n") << c.value;
    EXPECT_EQ(edit_mimeapps(once, desktop_entry_id, add, {}), once) << c.value;
  }
}

}  // namespace
}  // namespace bq::app
