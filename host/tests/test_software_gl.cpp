// Telling software GL from a GPU, cheapest facts first.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/app/software_gl.h"

namespace pellory {
namespace {

// Verdicts are compared as text so that a failed row prints their names. Without a default case,
// compilers that check switches can warn when a new verdict is not handled here.
const char* name(GlVerdict v) {
  switch (v) {
    case GlVerdict::Software:
      return "Software";
    case GlVerdict::Hardware:
      return "Hardware";
    case GlVerdict::AskEgl:
      return "AskEgl";
  }
  return "?";
}

// Both devices list the render node extension, so that one cannot decide. What tells them apart is
// EGL_MESA_device_software as a whole word.
const GlDevice kSoft{"EGL_MESA_device_software EGL_EXT_device_drm_render_node"};
const GlDevice kGpu{"EGL_EXT_device_drm EGL_EXT_device_drm_render_node"};
// A GPU whose extension string merely contains the marker as part of another name.
const GlDevice kLookalike{"EGL_MESA_device_software_x EGL_EXT_device_drm"};

TEST(SoftwareGl, Verdicts) {
  struct Case {
    const char* what;
    // A plain function pointer suffices because the lambdas capture nothing. Each one changes only
    // the facts its row is about and leaves the rest at their defaults.
    void (*set)(GlFacts&);
    GlVerdict verdict;
  };
  // A request for software drawing wins over any device, an NVIDIA device needs no further
  // question, and a render node alone leads to AskEgl until the EGL list is known. Then one device
  // without the software marker is enough for Hardware.
  const Case cases[] = {
      {"no device node at all (this kind of machine)", [](GlFacts&) {}, GlVerdict::Software},
      {"a render node, EGL not asked yet", [](GlFacts& f) { f.render_node = true; },
       GlVerdict::AskEgl},
      {"only a software EGL device",
       [](GlFacts& f) {
         f.render_node = true;
         f.egl_devices = std::vector<GlDevice>{kSoft};
       },
       GlVerdict::Software},
      {"a GPU beside the software device",
       [](GlFacts& f) {
         f.render_node = true;
         f.egl_devices = std::vector<GlDevice>{kSoft, kGpu};
       },
       GlVerdict::Hardware},
      {"a look-alike extension name is no software marker",
       [](GlFacts& f) {
         f.render_node = true;
         f.egl_devices = std::vector<GlDevice>{kLookalike};
       },
       GlVerdict::Hardware},
      {"EGL lists nothing: keep the engine's default",
       [](GlFacts& f) {
         f.render_node = true;
         // An empty list is not the same as an unset one: EGL was asked and named nothing, so the
         // verdict must not be AskEgl again.
         f.egl_devices = std::vector<GlDevice>{};
       },
       GlVerdict::Hardware},
      {"the proprietary NVIDIA device needs no render node",
       [](GlFacts& f) { f.nvidia_device = true; }, GlVerdict::Hardware},
      {"Mesa told to draw in software",
       [](GlFacts& f) {
         f.libgl_always_software = "1";
         f.render_node = true;
       },
       GlVerdict::Software},
      {"... in another spelling, even beside an NVIDIA device",
       [](GlFacts& f) {
         f.libgl_always_software = "True";
         f.nvidia_device = true;
       },
       GlVerdict::Software},
      {"LIBGL_ALWAYS_SOFTWARE=0 is no request",
       [](GlFacts& f) {
         f.libgl_always_software = "0";
         f.render_node = true;
       },
       GlVerdict::AskEgl},
      {"a CPU gallium driver chosen",
       [](GlFacts& f) {
         f.gallium_driver = "llvmpipe";
         f.render_node = true;
       },
       GlVerdict::Software},
      {"softpipe too, in any case",
       [](GlFacts& f) {
         f.gallium_driver = "SoftPipe";
         f.render_node = true;
       },
       GlVerdict::Software},
      {"a GPU gallium driver chosen",
       [](GlFacts& f) {
         // Naming a GPU driver proves no GPU. The value is passed over and the render node
         // decides, as if the variable were unset.
         f.gallium_driver = "radeonsi";
         f.render_node = true;
       },
       GlVerdict::AskEgl},
  };
  for (const Case& c : cases) {
    GlFacts facts;
    c.set(facts);
    EXPECT_STREQ(name(judge_gl(facts)), name(c.verdict)) << c.what;
  }
}

TEST(SoftwareGl, MesasBooleans) {
  for (const char* yes : {"1", "y", "Y", "yes", "TRUE", "true"}) EXPECT_TRUE(mesa_true(yes)) << yes;
  // Words outside the accepted set count as false, even "on" and "2", which other programs may
  // take as true.
  for (const char* no : {"0", "", "no", "false", "2", "on"}) EXPECT_FALSE(mesa_true(no)) << no;
}

}  // namespace
}  // namespace pellory
