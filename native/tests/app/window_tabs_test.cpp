/*
 * Checks the per-window queue that passes tab payloads between windows, and the pure helpers for
 * window size, pixel rounding, labels and hit testing. The queue test shares one WindowTabs object
 * between its calls; the others depend on their arguments alone.
 */
#include "app/window_tabs.h"

#include <gtest/gtest.h>

namespace bq::app {
namespace {

TEST(WindowTabs, PayloadsComeBackOnceInTheOrderSent) {
  WindowTabs tabs;
  queue_window_tabs(tabs, "editor-1", "first");
  queue_window_tabs(tabs, "editor-1", "second");
  queue_window_tabs(tabs, "main", "other");
  EXPECT_EQ(take_window_tabs(tabs, "editor-1"), (std::vector<std::string>{"first", "second"}));
  // Taking empties that label's queue and leaves "main" alone; a label that was never queued gives
  // an empty list, not an error.
  EXPECT_TRUE(take_window_tabs(tabs, "editor-1").empty());
  EXPECT_TRUE(take_window_tabs(tabs, "editor-2").empty());
  // Withdrawing discards "other" before anyone takes it.
  withdraw_window_tabs(tabs, "main");
  EXPECT_TRUE(take_window_tabs(tabs, "main").empty());
}

TEST(WindowTabs, SizesRoundingAndLabels) {
  // Divides by the scale, 1000 / 1.25 = 800 and 700 / 1.25 = 560, then applies minimums of 480 by
  // 320. A scale of 0 acts as 1: the height of 1000 comes back unchanged.
  EXPECT_EQ(editor_window_size(1.25, 1000, 700), std::make_pair(800, 560));
  EXPECT_EQ(editor_window_size(1.0, 500, 300), std::make_pair(500, 320));
  EXPECT_EQ(editor_window_size(0.0, 300, 1000), std::make_pair(480, 1000));
  // Halves round away from zero, and values beyond the int range are clamped to its ends.
  EXPECT_EQ(round_to_pixel(10.5), 11);
  EXPECT_EQ(round_to_pixel(-3.5), -4);
  EXPECT_EQ(round_to_pixel(1e12), 2147483647);
  EXPECT_EQ(round_to_pixel(-1e12), -2147483647 - 1);
  EXPECT_TRUE(takes_part_in_hand_over("main"));
  EXPECT_TRUE(takes_part_in_hand_over("editor-7"));
  EXPECT_FALSE(takes_part_in_hand_over("whats-new"));
  EXPECT_FALSE(takes_part_in_hand_over("editor"));
}

TEST(WindowTabs, WindowUnderAPoint) {
  std::vector<ShellPort::Placement> windows = {
      {"main", false, true, 0, 0, 100, 100},       {"whats-new", false, true, 200, 0, 100, 100},
      {"editor-1", true, true, 400, 0, 100, 100},  {"editor-2", false, false, 600, 0, 100, 100},
      {"editor-3", false, true, 800, 0, 100, 100},
  };
  EXPECT_EQ(window_at(windows, "editor-3", 0, 0), "main");           // left and top edges are inside
  EXPECT_EQ(window_at(windows, "editor-3", 100, 50), std::nullopt);  // right edge is outside
  EXPECT_EQ(window_at(windows, "editor-3", 50, 100), std::nullopt);  // bottom edge is outside
  EXPECT_EQ(window_at(windows, "main", 50, 50), std::nullopt);       // the calling window itself
  EXPECT_EQ(window_at(windows, "main", 250, 50), std::nullopt);      // not an editor window
  EXPECT_EQ(window_at(windows, "main", 450, 50), std::nullopt);      // minimized
  EXPECT_EQ(window_at(windows, "main", 650, 50), std::nullopt);      // hidden
  EXPECT_EQ(window_at(windows, "main", 899.5, 99.9), "editor-3");
}

}  // namespace
}  // namespace bq::app
