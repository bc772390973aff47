// What draws with OpenGL on this machine: a graphics processor or a software
// rasteriser on the CPU.
#pragma once

#include <string_view>

namespace bq::platform {

enum class GlRenderer { Hardware, Software, Unknown };

// The kind of renderer an OpenGL renderer string names ("llvmpipe (LLVM 15.0.6,
// 256 bits)" is software); Unknown for an empty string.
GlRenderer classify_gl_renderer(std::string_view renderer);

// Makes a throw-away OpenGL ES context on the default display (headless where
// offered) and classifies its renderer; Unknown when no context can be made.
// Takes some tens of milliseconds and may run on any thread.
GlRenderer probe_gl_renderer();

}  // namespace bq::platform
