// How the web views draw: through WebKit's OpenGL compositor or by painting
// on the CPU. OpenGL on a software rasteriser spends far more CPU on each
// frame than painting directly, so that case paints on the CPU.
#pragma once

#include <optional>
#include <string_view>

#include "platform/graphics.h"

namespace bq::app {

enum class Drawing { Compositor, Cpu };

// The environment variable that overrides the choice: "gl" (the compositor),
// "cpu", or "auto" (chosen from the renderer, as when it is unset).
inline constexpr const char* drawing_variable = "BRIGHTQUILL_DRAWING";

// The override a value of the variable gives; none for "auto", an unknown
// value or no value.
std::optional<Drawing> drawing_override(const char* value);

// The drawing for a machine whose OpenGL renderer is `renderer`.
Drawing choose_drawing(platform::GlRenderer renderer);

}  // namespace bq::app
