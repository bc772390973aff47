#include "bridge/permissions.h"

#include <gtest/gtest.h>

#include <set>

#include "bridge/command.h"

namespace bq::bridge {
namespace {

TEST(Permissions, WindowsAndCommands) {
  struct Case {
    std::string_view window, command;
    bool allowed;
  };
  const Case cases[] = {
      {"whats-new", "open_file", false},
      {"editor-3", "open_file", true},
      {"main", "open_file", true},
      {"editor", "open_file", false},
      {"editor", "app.version", false},
      {"editor-", "open_file", true},  // "editor-*" matches an empty run too
      {"whats-new", "window.close", true},
      {"whats-new", "window.minimize", true},
      {"whats-new", "window.start_dragging", true},
      {"whats-new", "app.version", true},
      {"whats-new", "dialog.open", false},
      {"whats-new", "clipboard.read_text", false},
      {"whats-new", "check_for_update", true},
      {"editor-27", "fit_whats_new", true},
      {"main", "Open_File", false},
      {"main", "no_such_command", false},
      {"xmain", "open_file", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admit(c.window, c.command), c.allowed) << c.window << " " << c.command;
  }
  EXPECT_EQ(refusal_text("open_file"), "Command open_file not allowed by ACL");
}

TEST(Permissions, ResolvedTableHasOneEntryPerGrantedName) {
  auto grants = resolved_grants();
  EXPECT_EQ(grants.size(), 180u);
  std::set<std::string> names;
  for (const auto& g : grants) names.insert(g.command);
  EXPECT_EQ(names.size(), grants.size());
  // Every registered command is granted to the editor windows.
  for (const auto& command : command_table()) {
    EXPECT_TRUE(admit("main", command.name)) << command.name;
    EXPECT_TRUE(admit("editor-1", command.name)) << command.name;
  }
}

TEST(Permissions, LabelPatterns) {
  EXPECT_TRUE(label_matches("editor-*", "editor-1"));
  EXPECT_TRUE(label_matches("*", ""));
  EXPECT_TRUE(label_matches("a*b*c", "axxbyyc"));
  EXPECT_FALSE(label_matches("a*b*c", "axxbyy"));
  EXPECT_FALSE(label_matches("main", "main2"));
  EXPECT_EQ(allow_permission("take_taskbar_copy_request"), "allow-take-taskbar-copy-request");
  EXPECT_EQ(deny_permission("open_file"), "deny-open-file");
}

}  // namespace
}  // namespace bq::bridge
