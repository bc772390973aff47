/*
 * Drives one window that has two shapes: a resizable page of release notes and a small fixed
 * update check. Opening picks the shape from whether a theme was given, and fitting later switches
 * the window between shapes or adjusts the check to its content. The stored check result is handed
 * out separately as JSON.
 */
#include "updates/whats_new_window.h"

#include <cmath>
#include <cstdlib>

#include "updates/update_records.h"

namespace bq::updates {
namespace {

constexpr int notes_width = 560, notes_height = 560;
constexpr int notes_min_width = 420, notes_min_height = 360;
constexpr int check_width = 460, check_height = 280;

}  // namespace

WhatsNewPage whats_new_page(const std::optional<std::string>& theme) {
  if (!theme) return {"whats-new.html", "What's New in Brightquill"};
  const std::string& given = *theme;
  // Just the four known names reach the page address; anything else, such as "a&b", becomes
  // "dark".
  std::string name = given == "contrast" || given == "light" || given == "dark" || given == "soft" ? given : "dark";
  return {"whats-new.html?check&theme=" + name, "Brightquill Updates"};
}

std::expected<void, std::string> open_whats_new(UpdateHost& host, const std::optional<std::string>& check) {
  // A window already open is brought forward with the page it has, and `check` is ignored.
  if (host.has_window(whats_new_label)) return host.focus_window(whats_new_label);
  WhatsNewPage page = whats_new_page(check);
  bool notes = !check.has_value();
  WindowBuild build;
  build.label = whats_new_label;
  build.page = page.address;
  build.title = page.title;
  build.width = notes ? notes_width : check_width;
  build.height = notes ? notes_height : check_height;
  build.resizable = notes;
  if (notes) build.min_size = std::make_pair(notes_min_width, notes_min_height);
  // An owner is named just when that window exists.
  if (host.has_window("main")) build.owner = "main";
  return host.build_window(build);
}

nlohmann::ordered_json whats_new(Updates& updates) {
  std::optional<WhatsNew> copy;
  if (!updates.checked.with([&](std::optional<WhatsNew>& stored) { copy = stored; })) return nullptr;
  return copy ? whats_new_json(*copy) : nlohmann::ordered_json(nullptr);
}

std::expected<void, std::string> fit_whats_new(UpdateHost& host, double height, bool notes) {
  // The window may have been closed in the meantime, which counts as success.
  if (!host.has_window(whats_new_label)) return {};
  int width = notes ? notes_width : check_width;
  int target = notes_height;
  if (!notes) {
    // The finite test guards the conversion to int, which is undefined for NaN. A height of 212.3
    // gives 213, 900 gives 640, and NaN gives 280.
    target = std::isfinite(height) ? static_cast<int>(std::clamp(std::ceil(height), 160.0, 640.0)) : check_height;
  }
  auto state = host.window_state(whats_new_label);
  if (!state) return std::unexpected(state.error());
  // Sizes arrive in physical pixels and targets are logical: 840 at a scale of 1.5 is 560.
  double earlier_width = state->width / state->scale_factor;
  double earlier_height = state->height / state->scale_factor;
  // Being resizable marks the notes shape, so a size the user may have chosen is kept.
  if (notes && state->resizable) return {};
  if (!notes) (void)host.change_window(whats_new_label, WindowChange::Unmaximize);
  using C = WindowChange;
  auto step = [&](C change, int a = 0, int b = 0) { return host.change_window(whats_new_label, change, a, b); };
  // Limits are lifted before the new size is set, since the notes' minimum height of 360 could
  // hold back a check of 280. The final flags follow after it.
  if (auto done = step(C::SetResizable, 1); !done) return done;
  if (auto done = step(C::RemoveMinSize); !done) return done;
  if (auto done = step(C::SetInnerSize, width, target); !done) return done;
  if (notes) {
    if (auto done = step(C::SetMinSize, notes_min_width, notes_min_height); !done) return done;
  }
  if (auto done = step(C::SetResizable, notes); !done) return done;
  if (auto done = step(C::SetMaximizable, notes); !done) return done;
  if (auto done = step(C::SetMinimizable, notes); !done) return done;
  // Recentres for a real change of shape, not for small growth: at the same width, 280 to 380
  // stays in place and 280 to 420 moves. The 1 allows for rounding by the scale factor.
  if (std::abs(earlier_width - width) > 1 || std::abs(earlier_height - target) > 120) {
    if (auto done = step(C::Center); !done) return done;
  }
  return {};
}

}  // namespace bq::updates
