/*
 * Hands tab payloads between windows through a queue per window label, guarded by the lock in
 * WindowTabs. A sender queues first and only then opens or notifies the target; the payload leaves
 * the queue through take_window_tabs. If a new window cannot be opened, its queue is withdrawn.
 * The geometry helpers choose a new window's size and position and find the window under a point.
 */
#include "app/window_tabs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bq::app {

inline constexpr std::string_view receive_tabs_event = "brightquill-receive-tabs";

void queue_window_tabs(WindowTabs& tabs, const std::string& label, std::string payload) {
  std::lock_guard hold(tabs.lock);
  tabs.queued[label].push_back(std::move(payload));
}

std::vector<std::string> take_window_tabs(WindowTabs& tabs, const std::string& label) {
  std::lock_guard hold(tabs.lock);
  auto it = tabs.queued.find(label);
  if (it == tabs.queued.end()) return {};
  // The list is moved out and its entry erased under the same lock, so a payload is handed out
  // once.
  auto list = std::move(it->second);
  tabs.queued.erase(it);
  return list;
}

void withdraw_window_tabs(WindowTabs& tabs, const std::string& label) {
  std::lock_guard hold(tabs.lock);
  tabs.queued.erase(label);
}

bool takes_part_in_hand_over(std::string_view label) { return label == "main" || label.starts_with("editor-"); }

int round_to_pixel(double value) {
  double rounded = std::round(value);  // halves away from zero
  constexpr double low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
  // NaN must go before the clamp, which would pass it on to a cast with no defined result.
  if (std::isnan(rounded)) return 0;
  return static_cast<int>(std::clamp(rounded, low, high));
}

std::pair<int, int> editor_window_size(double scale_factor, int physical_width, int physical_height) {
  // Written as a negation so that NaN falls back to 1.0 along with zero and negative factors.
  if (!(scale_factor > 0)) scale_factor = 1.0;
  int width = static_cast<int>(physical_width / scale_factor);
  int height = static_cast<int>(physical_height / scale_factor);
  // At scale 2, 1501 by 600 becomes 750 by 300 after truncation, and the height is then raised to
  // 320.
  return {std::max(width, 480), std::max(height, 320)};
}

std::optional<std::string> window_at(const std::vector<ShellPort::Placement>& windows, std::string_view caller,
                                     double x, double y) {
  for (const auto& w : windows) {
    if (w.label == caller || !takes_part_in_hand_over(w.label)) continue;
    if (w.minimized || !w.visible) continue;
    // Left and top edges count as inside, right and bottom do not, so windows placed side by side
    // never both hold a point on their shared edge.
    if (w.x <= x && x < w.x + w.width && w.y <= y && y < w.y + w.height) return w.label;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> open_editor_window(Application& app, std::string_view caller,
                                                           std::string payload, std::optional<double> x,
                                                           std::optional<double> y) {
  if (app.shell == nullptr) return std::unexpected("There is no window shell.");
  auto existing = app.shell->window_labels();
  std::string label;
  do {
    // The atomic counter gives concurrent calls different numbers, starting with "editor-1"; the
    // loop skips labels already in use.
    label = "editor-" + std::to_string(app.state.window_tabs.editor_counter.fetch_add(1) + 1);
  } while (std::find(existing.begin(), existing.end(), label) != existing.end());
  // Queued before the window exists, so the payload is already waiting when the window first asks
  // for it.
  queue_window_tabs(app.state.window_tabs, label, std::move(payload));
  auto size = app.shell->inner_size(caller);
  if (!size) {
    withdraw_window_tabs(app.state.window_tabs, label);
    return std::unexpected("The calling window's size could not be read.");
  }
  auto [width, height] = editor_window_size(size->scale_factor, size->width, size->height);
  std::optional<std::pair<int, int>> position;
  if (x && y) position = std::pair{round_to_pixel(*x), round_to_pixel(*y)};
  if (auto made = app.shell->open_editor_window(label, width, height, position); !made) {
    // Without this the payload would stay queued under a label that has no window.
    withdraw_window_tabs(app.state.window_tabs, label);
    return std::unexpected(made.error());
  }
  return label;
}

bool send_tabs_to_window(Application& app, const std::string& target, std::string payload) {
  if (app.shell == nullptr) return false;
  if (target == "main" && app.state.window_tabs.main_closed.load()) return false;
  auto labels = app.shell->window_labels();
  if (std::find(labels.begin(), labels.end(), target) == labels.end()) return false;
  if (!takes_part_in_hand_over(target)) return false;
  queue_window_tabs(app.state.window_tabs, target, std::move(payload));
  // The event goes to all windows and carries no payload, so the queue must be filled before it is
  // sent.
  app.shell->emit_to_all(receive_tabs_event, nullptr);
  app.shell->present(target);
  return true;
}

}  // namespace bq::app
