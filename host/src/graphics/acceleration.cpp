/*
 * Decides whether the GPU is used, from a requested mode and a few facts about the machine. The
 * parsing helpers turn raw environment text into a Request or a flag, the directory scan tells
 * whether a render node can be opened, and choose weighs the results in order of cost. Nothing is
 * kept between calls, and the same Choice carries the reason for either outcome.
 */
#include "graphics/acceleration.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace vcm::graphics {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
  // above 0x7F would be in a signed char.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

ParsedRequest parse_request(const char* value) {
  if (value == nullptr || *value == '\0') return {};
  std::string v = lower(value);
  if (v == "auto") return {Request::kAuto, true};
  if (v == "always") return {Request::kAlways, true};
  if (v == "never") return {Request::kNever, true};
  // Nothing is trimmed, so "always " with a trailing space lands here and counts as not
  // understood.
  return {Request::kAuto, false};
}

bool software_forced(const char* libgl_always_software) {
  if (libgl_always_software == nullptr) return false;
  std::string v = lower(libgl_always_software);
  return v == "1" || v == "true" || v == "yes" || v == "y";
}

bool is_software_renderer(std::string_view gl_renderer) {
  static constexpr std::array<std::string_view, 5> kSoftware{"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                                             "swiftshader"};
  std::string r = lower(gl_renderer);
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view name) { return r.find(name) != std::string::npos; });
}

bool has_usable_render_node(const std::string& dri_dir) {
  DIR* dir = opendir(dri_dir.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (!name.starts_with("renderD")) continue;
    std::string path = dri_dir + "/" + entry->d_name;
    // One node open to both reading and writing is enough; the break still passes through
    // closedir.
    if (access(path.c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

Choice choose(Request request, const Facts& facts) {
  if (request == Request::kAlways) return {true, "asked for"};
  if (request == Request::kNever) return {false, "asked for"};
  if (facts.software_forced) return {false, "LIBGL_ALWAYS_SOFTWARE is set"};
  if (!facts.render_node) return {false, "no GPU render node, GL would run on the CPU"};
  // An empty callback is treated like one that found no renderer.
  std::optional<std::string> renderer = facts.gl_renderer ? facts.gl_renderer() : std::nullopt;
  if (!renderer) return {false, "no GL renderer could be started"};
  if (is_software_renderer(*renderer)) return {false, "GL renderer " + *renderer + " is a software one"};
  return {true, "GL renderer " + *renderer};
}

}  // namespace vcm::graphics
