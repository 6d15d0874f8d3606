// Whether the web view composites with the GPU. Without a GPU, Mesa does
// the GL work on the CPU (llvmpipe): slower than WebKit's plain software
// painting, and it takes more memory. The choice is made once, before GTK
// starts, and can be forced with VOSSARA_HARDWARE_ACCELERATION.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vcm::graphics {

inline constexpr const char* kOverrideVariable = "VOSSARA_HARDWARE_ACCELERATION";

enum class Request { kAuto, kAlways, kNever };

struct ParsedRequest {
  Request request = Request::kAuto;
  bool understood = true;  // false: the value was not one of ours, auto applies
};

// auto, always or never, any case; unset or empty means auto.
ParsedRequest parse_request(const char* value);

// Mesa's reading of LIBGL_ALWAYS_SOFTWARE: 1, true, yes or y turns it on.
bool software_forced(const char* libgl_always_software);

// llvmpipe, softpipe, swrast and the like: GL computed on the CPU.
bool is_software_renderer(std::string_view gl_renderer);

// A DRM render node in `dri_dir` that this user may open: without one Mesa
// can only render in software.
bool has_usable_render_node(const std::string& dri_dir = "/dev/dri");

struct Facts {
  bool software_forced = false;
  bool render_node = false;
  // Asked only when the answer matters: it loads the GL driver.
  std::function<std::optional<std::string>()> gl_renderer;
};

struct Choice {
  bool accelerate;
  std::string reason;
};

Choice choose(Request request, const Facts& facts);

}  // namespace vcm::graphics
