// Whether OpenGL here is drawn by the CPU (Mesa's llvmpipe, softpipe, swrast). There, the web
// view's accelerated compositing only adds work and memory: every layer is rasterised by the
// CPU anyway and kept again as a texture (measured on such a machine: to-pixels ×0.66–0.79 and
// 160–395 MiB less with it off). With a real GPU it stays on.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellory {

// One device as EGL's device enumeration reports it: its extension string.
struct GlDevice {
  std::string extensions;
};

// What the shell found out, cheapest first; the EGL enumeration is only asked for when the
// cheaper facts leave the question open.
struct GlFacts {
  std::optional<std::string> libgl_always_software;  // LIBGL_ALWAYS_SOFTWARE
  std::optional<std::string> gallium_driver;         // GALLIUM_DRIVER
  bool render_node = false;                          // some /dev/dri/renderD*
  bool nvidia_device = false;                        // /dev/nvidia0 (its driver needs no node)
  std::optional<std::vector<GlDevice>> egl_devices;  // nullopt: not asked or not available
};

enum class GlVerdict { Software, Hardware, AskEgl };

// Software when Mesa is told to draw in software, or there is no GPU device node at all;
// Hardware with the proprietary NVIDIA device; with a render node, EGL's devices decide: only
// software devices means Software. Without an answer from EGL, Hardware (the engine's default
// stays: a wrong "software" would cost a GPU user far more than the reverse).
GlVerdict judge_gl(const GlFacts& facts);

// Mesa's reading of a boolean variable: "1", "y", "yes", "true" (any case) are true.
bool mesa_true(const std::string& value);

}  // namespace pellory
