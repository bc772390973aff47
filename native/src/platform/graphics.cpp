/*
 * Finds out whether OpenGL is drawn by a graphics processor or by the CPU. probe_gl_renderer gets
 * a display, preferably one without a window system, makes a context with no config and no
 * surface, and hands its renderer string to classify_gl_renderer. A step that fails leaves the
 * answer Unknown, and what was made is taken down again in reverse order.
 */
#include "platform/graphics.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace bq::platform {

GlRenderer classify_gl_renderer(std::string_view renderer) {
  if (renderer.empty()) return GlRenderer::Unknown;
  std::string lower(renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Mesa's rasterisers, Google's and Microsoft's.
  static constexpr std::array<std::string_view, 5> software = {"llvmpipe", "softpipe", "software rasterizer",
                                                               "swiftshader", "microsoft basic render"};
  // A part of the string is enough: "Google SwiftShader" contains "swiftshader". A renderer not
  // listed counts as hardware.
  for (std::string_view name : software) {
    if (lower.find(name) != std::string::npos) return GlRenderer::Software;
  }
  return GlRenderer::Hardware;
}

namespace {

constexpr unsigned gl_renderer = 0x1F01;
using GetString = const unsigned char* (*)(unsigned);

EGLDisplay headless_display() {
  // Without a display this asks for the client extensions; null means that query is not supported.
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (extensions != nullptr &&
      std::string_view(extensions).find("EGL_MESA_platform_surfaceless") != std::string::npos) {
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_display != nullptr) return get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

GlRenderer probe_gl_renderer() {
  EGLDisplay display = headless_display();
  if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return GlRenderer::Unknown;
  GlRenderer kind = GlRenderer::Unknown;
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  bool configless =
      extensions != nullptr && std::string_view(extensions).find("EGL_KHR_no_config_context") != std::string::npos;
  bool surfaceless =
      extensions != nullptr && std::string_view(extensions).find("EGL_KHR_surfaceless_context") != std::string::npos;
  // Both extensions are needed, as the context below gets neither a config nor a surface.
  if (configless && surfaceless && eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE) {
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context != EGL_NO_CONTEXT) {
      if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE) {
        auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
        const unsigned char* name = get_string != nullptr ? get_string(gl_renderer) : nullptr;
        // Classified while the context still exists, since the string belongs to it.
        if (name != nullptr) kind = classify_gl_renderer(reinterpret_cast<const char*>(name));
        // A context still current would outlive eglDestroyContext.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display, context);
    }
  }
  // Drops the state EGL keeps for the calling thread, which may be any.
  eglReleaseThread();
  eglTerminate(display);
  return kind;
}

}  // namespace bq::platform
