/*
 * Turns an override text or a renderer kind into a drawing mode; the override matches in exact
 * case, and null gives none.
 */
#include "app/drawing.h"

namespace bq::app {

std::optional<Drawing> drawing_override(const char* value) {
  if (value == nullptr) return std::nullopt;
  std::string_view given(value);
  if (given == "gl") return Drawing::Compositor;
  if (given == "cpu") return Drawing::Cpu;
  return std::nullopt;
}

Drawing choose_drawing(platform::GlRenderer renderer) {
  return renderer == platform::GlRenderer::Software ? Drawing::Cpu : Drawing::Compositor;
}

}  // namespace bq::app
