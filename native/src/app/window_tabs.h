// Tab payloads handed between windows, and the window labels that take part.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"

namespace bq::app {

void queue_window_tabs(WindowTabs& tabs, const std::string& label, std::string payload);
std::vector<std::string> take_window_tabs(WindowTabs& tabs, const std::string& label);
// Removes everything queued for `label`.
void withdraw_window_tabs(WindowTabs& tabs, const std::string& label);

// "main" or "editor-" followed by anything.
bool takes_part_in_hand_over(std::string_view label);

// Halves away from zero, limited to the signed 32-bit range.
int round_to_pixel(double value);

// The logical size of a new editor window from the calling window's physical
// inner size: divided by the scale factor, at least 480 by 320.
std::pair<int, int> editor_window_size(double scale_factor, int physical_width, int physical_height);

// The label of the first qualifying window whose outer rectangle holds (x, y).
std::optional<std::string> window_at(const std::vector<ShellPort::Placement>& windows, std::string_view caller,
                                     double x, double y);

// Opens an editor window with `payload` queued for it; answers its label.
std::expected<std::string, std::string> open_editor_window(Application& app, std::string_view caller,
                                                           std::string payload, std::optional<double> x,
                                                           std::optional<double> y);

// Queues `payload` for an existing window and tells every window; false when refused.
bool send_tabs_to_window(Application& app, const std::string& target, std::string payload);

}  // namespace bq::app
