/*
 * Tests the What's New window and the update records behind it, with a RecordingHost in place of
 * real windows. Each test calls the update functions and compares the recorded builds, changes or
 * events, or the stored records, with exact expectations. The shared state is an Updates object
 * whose slots are reached through with(); a callback that throws poisons its slot, and the later
 * tests pin down what callers answer from then on.
 */
#include "updates/whats_new_window.h"

#include <gtest/gtest.h>

#include "updates/download.h"
#include "updates/support/update_fixture.h"
#include "updates/update_records.h"

namespace bq::updates {
namespace {

using testing::RecordingHost;

TEST(WhatsNewWindow, OpensInTheModeAskedForOnce) {
  struct Case {
    std::optional<std::string> check;
    std::string address;
  };
  // Of the themes given here just "contrast" reaches the address; "Light" and the empty name both
  // fall back to dark. An empty name still asks for a check, whereas no value opens the plain
  // notes page.
  const Case cases[] = {{"Light", "whats-new.html?check&theme=dark"},
                        {"contrast", "whats-new.html?check&theme=contrast"},
                        {"", "whats-new.html?check&theme=dark"},
                        {std::nullopt, "whats-new.html"}};
  for (const auto& c : cases) {
    RecordingHost host;
    ASSERT_TRUE(open_whats_new(host, c.check));
    ASSERT_EQ(host.built.size(), 1u);
    const auto& build = host.built[0];
    EXPECT_EQ(build.label, "whats-new");
    EXPECT_EQ(build.page, c.address);
    EXPECT_EQ(build.owner, "main");
    if (c.check) {
      EXPECT_EQ(build.title, "Brightquill Updates");
      EXPECT_EQ(std::make_pair(build.width, build.height), std::make_pair(460, 280));
      EXPECT_FALSE(build.resizable);
      EXPECT_FALSE(build.min_size);
    } else {
      EXPECT_EQ(build.title, "What's New in Brightquill");
      EXPECT_EQ(std::make_pair(build.width, build.height), std::make_pair(560, 560));
      EXPECT_TRUE(build.resizable);
      EXPECT_EQ(build.min_size, std::make_pair(420, 360));
    }
    // Asked again in the other mode: the window only comes forward.
    ASSERT_TRUE(open_whats_new(host, c.check ? std::nullopt : std::optional<std::string>("dark")));
    EXPECT_EQ(host.built.size(), 1u);
    EXPECT_EQ(host.changes.back(), "Focus whats-new");
  }
}

TEST(WhatsNewWindow, FitsTheStatusHeightOrTheNotesLayout) {
  struct Case {
    double height;
    bool notes;
    WindowState before;
    std::vector<std::string> changes;
  };
  WindowState check{1, 460, 280, false};
  // With notes asked for, this state expects no change, while `check` expects the whole list
  // below.
  WindowState fitted{2, 1000, 1000, true};
  // The order matters and is compared exactly: the old minimum goes before the new size is set,
  // and the new minimum comes after it.
  const std::vector<std::string> to_notes = {"SetResizable on",    "RemoveMinSize",   "SetInnerSize 560x560",
                                             "SetMinSize 420x360", "SetResizable on", "SetMaximizable on",
                                             "SetMinimizable on",  "Center"};
  // The width stays 460 and only the height varies. A minimum height of 360 left from the notes
  // layout would stand against a height of 160, so it is removed first; resizing is turned on for
  // the change and off again after it.
  auto plain = [](int height, bool center) {
    std::vector<std::string> out = {
        "Unmaximize",       "SetResizable on",    "RemoveMinSize",     "SetInnerSize 460x" + std::to_string(height),
        "SetResizable off", "SetMaximizable off", "SetMinimizable off"};
    if (center) out.push_back("Center");
    return out;
  };
  // Heights are rounded up and kept within 160 to 640: 100.2 gives 160, 300.1 gives 301 and 1000
  // gives 640. Infinity gives 280 instead of the upper limit. From a height of 280, centering is
  // expected at 401 and 640 but not at 380 or below.
  const Case cases[] = {
      {100.2, false, check, plain(160, false)},
      {300.1, false, check, plain(301, false)},
      {1000, false, check, plain(640, true)},
      {380, false, check, plain(380, false)},
      {401, false, check, plain(401, true)},
      {std::numeric_limits<double>::infinity(), false, check, plain(280, false)},
      {0, true, check, to_notes},
      {0, true, fitted, {}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    // The host must know the window, or fitting succeeds without changing anything, as the host at
    // the end shows.
    host.windows.push_back("whats-new");
    host.state = c.before;
    ASSERT_TRUE(fit_whats_new(host, c.height, c.notes));
    EXPECT_EQ(host.changes, c.changes) << c.height;
  }
  RecordingHost none;
  EXPECT_TRUE(fit_whats_new(none, 300, false));
  EXPECT_TRUE(none.changes.empty());
}

TEST(WhatsNewWindow, AnswersTheStoredCheckResult) {
  Updates updates;
  EXPECT_TRUE(whats_new(updates).is_null());
  updates.checked.with([](std::optional<WhatsNew>& slot) {
    slot = WhatsNew{UpdateInfo{"1.2.3", "1.4.0+12", {ReleaseNote{"1.4.0+12", "2026-12-16", {"One"}}}}, "Soft!"};
  });
  EXPECT_EQ(
      whats_new(updates).dump(),
      R"({"update":{"current":"1.2.3","latest":"1.4.0+12","notes":[{"version":"1.4.0+12","date":"2026-12-16","items":["One"]}]},"theme":"Soft!"})");
}

TEST(UpdateRecords, ProgressFailureAndPostponing) {
  Updates updates;
  RecordingHost host;
  EXPECT_TRUE(update_progress(updates).is_null());
  postpone_update(updates, host);
  EXPECT_TRUE(host.events().empty());

  updates.install_now.store(true);
  // The message comes back as the return value, so a caller can pass it on as its own error. The
  // call also clears install_now and stores the failed record.
  EXPECT_EQ(fail_update(updates, host, "1.4.0+12", "It broke."), "It broke.");
  EXPECT_FALSE(updates.install_now.load());
  EXPECT_EQ(update_progress(updates).dump(),
            R"({"stage":"failed","version":"1.4.0+12","received":0,"total":null,"error":"It broke."})");

  updates.ready.with([](std::optional<ReadyUpdate>& slot) { slot = ReadyUpdate{"1.4.0+12", "/x", false, true, ""}; });
  updates.install_now.store(true);
  postpone_update(updates, host);
  EXPECT_FALSE(updates.install_now.load());
  EXPECT_EQ(host.events().back().payload.dump(),
            R"({"stage":"ready","version":"1.4.0+12","received":0,"total":null,"error":null})");
  // Postponing keeps the update in its slot and clears just its restart flag, so it can still be
  // installed later.
  updates.ready.with([](std::optional<ReadyUpdate>& slot) { EXPECT_FALSE(slot->restart); });

  // A holder that leaves by an exception poisons the lock: the report is still sent, not stored.
  EXPECT_THROW(updates.progress.with([](auto&) { throw std::runtime_error("inside"); }), std::runtime_error);
  emit_update_progress(updates, host, progress_record("downloading", "2.0.0", 5, std::nullopt));
  EXPECT_EQ(host.events().back().payload["version"], "2.0.0");
  EXPECT_TRUE(update_progress(updates).is_null());
}

TEST(UpdateRecords, PoisonedSlotsAnswerAsThePartsSay) {
  Updates updates;
  RecordingHost host;
  updates.checked.with(
      [](std::optional<WhatsNew>& slot) { slot = WhatsNew{UpdateInfo{"1.0.0", "2.0.0", {}}, "dark"}; });
  EXPECT_THROW(updates.ready.with([](auto&) { throw std::runtime_error("inside"); }), std::runtime_error);
  UpdateSettings settings;
  // This is no real certificate and needn't be, as the call is expected to stop at the poisoned
  // slot.
  settings.publisher_certificate = "a build with a certificate";
  auto blocked = download_update(updates, host, settings, true);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "poisoned lock: another task failed inside");
  updates.install_now.store(true);
  // The install flag is cleared even though the ready slot can't be read, but no event goes out
  // without a record to report.
  postpone_update(updates, host);
  EXPECT_FALSE(updates.install_now.load());
  EXPECT_TRUE(host.events().empty());

  // A poisoned check result counts as none.
  EXPECT_THROW(updates.checked.with([](auto&) { throw std::runtime_error("inside"); }), std::runtime_error);
  EXPECT_TRUE(whats_new(updates).is_null());
  // The ready slot is still poisoned, yet the answer is now that there is no update, so the check
  // result is looked at first.
  auto none = download_update(updates, host, settings, true);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "There's no update to install.");
}

}  // namespace
}  // namespace bq::updates
