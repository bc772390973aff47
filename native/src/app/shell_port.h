// What the backend needs of the windowing shell. The GTK shell implements it;
// tests can run the backend without one.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "updates/update_host.h"

namespace bq::app {

// Events to the windows and the What's New window's operations come from
// the update side's host interface.
class ShellPort : public updates::UpdateHost {
 public:
  // Labels of the windows that exist now.
  virtual std::vector<std::string> window_labels() = 0;
  // Restores window `label` if minimized and gives it the focus; false when it does not exist.
  virtual bool present(std::string_view label) = 0;
  // Asks window `label` to close.
  virtual void close(std::string_view label) = 0;

  struct InnerSize {
    double scale_factor;
    int width, height;  // physical pixels
  };
  virtual std::optional<InnerSize> inner_size(std::string_view label) = 0;

  // Makes an editor window with the given logical inner size; moves its outer
  // top-left corner to `position` (physical pixels) when given, then focuses it.
  virtual std::expected<void, std::string> open_editor_window(std::string_view label, int width, int height,
                                                              std::optional<std::pair<int, int>> position) = 0;

  struct Placement {
    std::string label;
    bool minimized, visible;
    double x, y, width, height;  // outer rectangle, physical pixels
  };
  // The windows in the shell's list order.
  virtual std::vector<Placement> placements() = 0;
};

}  // namespace bq::app
