/*
 * Turns facts already gathered about the machine into a verdict on who draws OpenGL, probing
 * nothing itself. The first fact that settles the question wins: Mesa's variables, then device
 * nodes, then EGL's list. AskEgl means that only the list is missing.
 */
#include "lib/app/software_gl.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace pellory {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Matches whole space-separated words: "ab" is found in "abc ab" at 4, after the hit at 0 is
// passed over.
bool has_word(std::string_view list, std::string_view word) {
  std::size_t at = 0;
  while ((at = list.find(word, at)) != std::string_view::npos) {
    const bool starts = at == 0 || list[at - 1] == ' ';
    const std::size_t end = at + word.size();
    if (starts && (end == list.size() || list[end] == ' ')) return true;
    at = end;
  }
  return false;
}

}  // namespace

bool mesa_true(const std::string& value) {
  const std::string v = lower(value);
  return v == "1" || v == "y" || v == "yes" || v == "true";
}

GlVerdict judge_gl(const GlFacts& facts) {
  if (facts.libgl_always_software && mesa_true(*facts.libgl_always_software)) {
    return GlVerdict::Software;
  }
  if (facts.gallium_driver) {
    static constexpr std::array<std::string_view, 3> kCpuDrivers = {"llvmpipe", "softpipe",
                                                                    "swrast"};
    const std::string driver = lower(*facts.gallium_driver);
    for (std::string_view cpu : kCpuDrivers) {
      if (driver == cpu) return GlVerdict::Software;
    }
  }
  // Must precede the render node test, which would call a machine with only this device Software.
  if (facts.nvidia_device) return GlVerdict::Hardware;
  if (!facts.render_node) return GlVerdict::Software;
  if (!facts.egl_devices) return GlVerdict::AskEgl;
  // Needed before all_of, which is true for an empty list and would give Software.
  if (facts.egl_devices->empty()) return GlVerdict::Hardware;
  const bool all_software = std::all_of(
      facts.egl_devices->begin(), facts.egl_devices->end(),
      [](const GlDevice& d) { return has_word(d.extensions, "EGL_MESA_device_software"); });
  return all_software ? GlVerdict::Software : GlVerdict::Hardware;
}

}  // namespace pellory
