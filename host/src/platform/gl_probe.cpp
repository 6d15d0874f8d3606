/*
 * Opens an EGL display to read the renderer's name, to load the driver early, or to make EGL start
 * with no driver to find. Probing and preloading share one display setup, and both then release
 * the calling thread's EGL state while the display stays initialized. The probe tries a small GLES
 * 2 context first and falls back to the driver's name. Hiding works only if it makes the process's
 * first EGL call, so it must not follow either of the other two.
 */
#include "platform/gl_probe.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>

namespace vcm::platform {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER, without pulling in a GL header
using GetString = const unsigned char* (*)(unsigned);

// Matches whole space-separated words, because a plain substring search would also accept a longer
// name that merely contains this one: "EGL_foo" is not found in "EGL_foo_bar". A null list counts
// as having no extensions.
bool has_extension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const size_t n = std::strlen(name);
  for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + n, name)) {
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

std::optional<std::string> renderer_of(EGLDisplay display) {
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (eglBindAPI(EGL_OPENGL_ES_API) && has_extension(extensions, "EGL_KHR_surfaceless_context")) {
    EGLConfig config = EGL_NO_CONFIG_KHR;
    EGLint count = 0;
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    // With the no-config extension, config stays EGL_NO_CONFIG_KHR, which is itself null. That is
    // why the creation below tests the extension again: a null config means failure only without
    // it.
    if (!has_extension(extensions, "EGL_KHR_no_config_context") &&
        !(eglChooseConfig(display, wanted, &config, 1, &count) && count == 1)) {
      config = nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = config || has_extension(extensions, "EGL_KHR_no_config_context")
                             ? eglCreateContext(display, config, EGL_NO_CONTEXT, attributes)
                             : EGL_NO_CONTEXT;
    if (context != EGL_NO_CONTEXT) {
      std::optional<std::string> name;
      auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
      if (get_string && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        // The text is copied while the context is still current, as it belongs to the driver.
        if (const unsigned char* text = get_string(kGlRenderer)) name = reinterpret_cast<const char*>(text);
        // A context that is still current would outlive eglDestroyContext, so it is unbound first.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display, context);
      if (name) return name;
    }
  }
  // Mesa names its driver even when no context could be made: "swrast" is the CPU one.
  if (has_extension(extensions, "EGL_MESA_query_driver")) {
    auto driver_name = reinterpret_cast<PFNEGLGETDISPLAYDRIVERNAMEPROC>(eglGetProcAddress("eglGetDisplayDriverName"));
    if (const char* driver = driver_name ? driver_name(display) : nullptr) return std::string(driver);
  }
  return std::nullopt;
}

// Surfaceless first: it picks a render node without any window system. The
// display is never terminated, since terminating would unload the driver.
EGLDisplay initialized_display() {
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0;
  EGLint minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return EGL_NO_DISPLAY;
  return display;
}

}  // namespace

std::optional<std::string> probe_gl_renderer() {
  EGLDisplay display = initialized_display();
  if (display == EGL_NO_DISPLAY) return std::nullopt;
  std::optional<std::string> name = renderer_of(display);
  eglReleaseThread();
  return name;
}

std::thread preload_gl_driver() {
  return std::thread([] {
    initialized_display();
    eglReleaseThread();
  });
}

void hide_gl_driver_from_this_process() {
  static const char* const kVendorDirs = "__EGL_VENDOR_LIBRARY_DIRS";
  const char* before = std::getenv(kVendorDirs);
  // Copied because setenv may invalidate the pointer getenv returned; afterwards before only tells
  // set from unset.
  const std::string saved = before ? before : "";
  setenv(kVendorDirs, "/nonexistent", 1);
  // Any first EGL call makes EGL read its vendor list; this one needs no display.
  eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  // A variable that was set but empty comes back empty, not removed.
  if (before)
    setenv(kVendorDirs, saved.c_str(), 1);
  else
    unsetenv(kVendorDirs);
}

}  // namespace vcm::platform
