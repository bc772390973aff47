/*
 * Feeds renderer names to classify_gl_renderer and checks whether each counts as software,
 * hardware or unknown.
 */
#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace bq::platform {
namespace {

TEST(Graphics, ClassifiesRendererStrings) {
  // LLVM alone decides nothing: it appears in the llvmpipe name, which is software, and in the
  // radeonsi one, which is hardware. An empty name is Unknown, not Hardware.
  const std::pair<std::string_view, GlRenderer> cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", GlRenderer::Software},
      {"softpipe", GlRenderer::Software},
      {"Software Rasterizer", GlRenderer::Software},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", GlRenderer::Software},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", GlRenderer::Hardware},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", GlRenderer::Hardware},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", GlRenderer::Hardware},
      {"", GlRenderer::Unknown},
  };
  for (const auto& [renderer, kind] : cases) EXPECT_EQ(classify_gl_renderer(renderer), kind) << renderer;
}

}  // namespace
}  // namespace bq::platform
