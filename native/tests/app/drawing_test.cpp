/*
 * Checks the choice between compositor and CPU drawing, first from an override matched exactly,
 * then from the kind of GL renderer.
 */
#include "app/drawing.h"

#include <gtest/gtest.h>

namespace bq::app {
namespace {

TEST(Drawing, TheVariableOverridesOnlyWithAKnownValue) {
  EXPECT_EQ(drawing_override("gl"), Drawing::Compositor);
  EXPECT_EQ(drawing_override("cpu"), Drawing::Cpu);
  for (const char* other : {"auto", "", "CPU", "gpu", "cpu "}) EXPECT_FALSE(drawing_override(other)) << other;
  EXPECT_FALSE(drawing_override(nullptr));
}

TEST(Drawing, OnlyASoftwareRendererPaintsOnTheCpu) {
  EXPECT_EQ(choose_drawing(platform::GlRenderer::Software), Drawing::Cpu);
  EXPECT_EQ(choose_drawing(platform::GlRenderer::Hardware), Drawing::Compositor);
  // An undetected renderer is treated like hardware, so CPU drawing needs a positive finding of
  // software.
  EXPECT_EQ(choose_drawing(platform::GlRenderer::Unknown), Drawing::Compositor);
}

}  // namespace
}  // namespace bq::app
