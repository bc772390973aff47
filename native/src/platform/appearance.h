// The desktop's light or dark preference, as the Settings portal of the
// session bus tells it, followed while the program runs.
#pragma once

#include <functional>
#include <memory>

namespace bq::platform {

enum class ColorScheme { NoPreference, Dark, Light };

// The portal's number for a colour scheme (1 dark, 2 light, anything else none).
ColorScheme color_scheme_from_portal(unsigned value);

// Watches the preference until dropped. `changed` runs on the main context
// with the value once it has been read and after every change. Nothing
// happens without a session bus or a portal.
class ColorSchemeWatch {
 public:
  explicit ColorSchemeWatch(std::function<void(ColorScheme)> changed);
  ~ColorSchemeWatch();
  ColorSchemeWatch(const ColorSchemeWatch&) = delete;
  ColorSchemeWatch& operator=(const ColorSchemeWatch&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace bq::platform
