/*
 * Tests how the program decides whether to use accelerated graphics. The first tests take the
 * inputs one at a time: the override text, LIBGL_ALWAYS_SOFTWARE, the GL renderer's name and the
 * render nodes in a folder. The last two give choose a request with ready-made facts, among them a
 * callable that yields the renderer name, and check both the answer and whether that callable was
 * run. No real GPU is needed.
 */
#include "graphics/acceleration.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.hpp"

namespace vcm::graphics {
namespace {

// Unset and empty both mean auto and count as understood. Case is ignored but blanks are not
// trimmed, so "never " falls back to auto with `understood` false, just as an unknown word does.
TEST(Acceleration, ReadsTheOverride) {
  const struct {
    const char* value;
    Request request;
    bool understood;
  } cases[] = {
      {nullptr, Request::kAuto, true},    {"", Request::kAuto, true},        {"auto", Request::kAuto, true},
      {"always", Request::kAlways, true}, {"NEVER", Request::kNever, true},  {"Always", Request::kAlways, true},
      {"on", Request::kAuto, false},      {"never ", Request::kAuto, false}, {"0", Request::kAuto, false},
  };
  for (const auto& c : cases) {
    ParsedRequest parsed = parse_request(c.value);
    EXPECT_EQ(parsed.request, c.request) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(parsed.understood, c.understood) << (c.value ? c.value : "(unset)");
  }
}

TEST(Acceleration, ReadsLibglAlwaysSoftwareAsMesaDoes) {
  const struct {
    const char* value;
    bool forced;
  } cases[] = {
      {nullptr, false}, {"", false},    {"0", false},  {"false", false}, {"no", false},
      {"1", true},      {"true", true}, {"YES", true}, {"y", true},
  };
  for (const auto& c : cases) EXPECT_EQ(software_forced(c.value), c.forced) << (c.value ? c.value : "(unset)");
}

// The AMD row matters most: its name contains "LLVM 15.0.6" although it is a GPU, so looking for
// "LLVM" alone would wrongly call it software. "llvmpipe" is what marks the first row.
TEST(Acceleration, TellsSoftwareRenderersFromGpus) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"swrast", true},
      {"kms_swrast", true},
      {"Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"NVIDIA GeForce GTX 1050/PCIe/SSE2", false},
      {"virgl", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
}

// One folder is checked as it fills: empty, then with a card node, then with a render node as
// well. Ordinary empty files stand for the devices, so has_usable_render_node must accept them. A
// folder that does not exist gives false.
TEST(Acceleration, FindsRenderNodesOnly) {
  testing::TempFolder dri;
  EXPECT_FALSE(has_usable_render_node(dri.path().string()));
  std::ofstream(dri.path() / "card0");
  EXPECT_FALSE(has_usable_render_node(dri.path().string())) << "a display card node alone renders nothing";
  std::ofstream(dri.path() / "renderD128");
  EXPECT_TRUE(has_usable_render_node(dri.path().string()));
  EXPECT_FALSE(has_usable_render_node((dri.path() / "missing").string()));
}

TEST(Acceleration, ChoosesFromTheFacts) {
  // Builds the renderer callable for a row; a null name becomes nullopt, which stands for GL not
  // starting. The lambda keeps only the pointer, which is enough because the names are string
  // literals.
  const auto renderer = [](const char* name) {
    return [name]() -> std::optional<std::string> {
      if (name == nullptr) return std::nullopt;
      return std::string(name);
    };
  };
  // The first five rows leave the choice to the facts, where one sign of software rendering is
  // enough to refuse. In the last two the request overrules them: always accelerates with no node
  // and no GL, and never refuses a working GPU.
  const struct {
    const char* what;
    Request request;
    bool software_forced;
    bool render_node;
    const char* gl_renderer;
    bool accelerate;
  } cases[] = {
      {"a GPU", Request::kAuto, false, true, "Mesa Intel(R) UHD Graphics 620", true},
      {"no render node", Request::kAuto, false, false, "llvmpipe (LLVM 15.0.6, 256 bits)", false},
      {"a render node driven in software", Request::kAuto, false, true, "llvmpipe (LLVM 15.0.6, 256 bits)", false},
      {"no GL at all", Request::kAuto, false, true, nullptr, false},
      {"LIBGL_ALWAYS_SOFTWARE over a GPU", Request::kAuto, true, true, "Mesa Intel(R) UHD Graphics 620", false},
      {"always without a GPU", Request::kAlways, true, false, nullptr, true},
      {"never with a GPU", Request::kNever, false, true, "Mesa Intel(R) UHD Graphics 620", false},
  };
  for (const auto& c : cases) {
    // The reason is not compared, only printed to explain a failing row.
    Choice choice = choose(c.request, {c.software_forced, c.render_node, renderer(c.gl_renderer)});
    EXPECT_EQ(choice.accelerate, c.accelerate) << c.what << ": " << choice.reason;
  }
}

TEST(Acceleration, LoadsNoDriverWhenTheAnswerIsKnownWithoutOne) {
  // Shared by all the rows and not reset between them, so after one unwanted probe the rows that
  // follow fail too; the first failure names the culprit.
  bool probed = false;
  const auto probe = [&probed]() -> std::optional<std::string> {
    probed = true;
    return "Mesa Intel(R) UHD Graphics 620";
  };
  const struct {
    const char* what;
    Request request;
    bool software_forced;
    bool render_node;
  } cases[] = {
      {"never", Request::kNever, false, true},
      {"always", Request::kAlways, false, true},
      {"no render node", Request::kAuto, false, false},
      {"LIBGL_ALWAYS_SOFTWARE", Request::kAuto, true, true},
  };
  for (const auto& c : cases) {
    // The answer is dropped on purpose; only the side effect on `probed` counts here.
    choose(c.request, {c.software_forced, c.render_node, probe});
    EXPECT_FALSE(probed) << c.what;
  }
  // This has to come last, since it sets `probed`. It shows that the probe does run when the facts
  // leave the matter open; without it, the checks above would also pass if choose never called the
  // probe.
  EXPECT_TRUE(choose(Request::kAuto, {false, true, probe}).accelerate);
  EXPECT_TRUE(probed);
}

}  // namespace
}  // namespace vcm::graphics
