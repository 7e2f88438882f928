/*
 * Decides in up to two passes whether OpenGL is software. software_gl_here collects the cheap
 * facts first, from the environment and device nodes, and lists EGL's devices only when judge_gl
 * cannot decide from those. The second pass judges the same facts with the list added.
 */
#include "shell/gl_probe.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/app/software_gl.h"

namespace pellory::shell {

namespace {

// Keeps unset (no value) apart from set but empty (an empty string).
std::optional<std::string> env(const char* name) {
  const char* value = g_getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

bool any_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (dir == nullptr) return false;
  bool found = false;
  while (const gchar* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(dir);
  return found;
}

// EGL's devices without making a display or a context: no driver is loaded beyond the
// enumeration. Empty when the extension is missing.
std::vector<GlDevice> egl_devices() {
  auto query = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
      eglGetProcAddress("eglQueryDeviceStringEXT"));
  std::vector<GlDevice> out;
  if (query == nullptr || query_string == nullptr) return out;
  EGLint count = 0;
  // The first call only counts. The second fills the array and writes back how many it gave: room
  // for 3 with 2 returned leaves 2 after the resize.
  if (!query(0, nullptr, &count) || count <= 0) return out;
  std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
  if (!query(count, devices.data(), &count)) return out;
  devices.resize(static_cast<std::size_t>(count));
  for (EGLDeviceEXT device : devices) {
    const char* extensions = query_string(device, EGL_EXTENSIONS);
    // A device without an extension string still gets its entry.
    out.push_back({extensions != nullptr ? extensions : ""});
  }
  return out;
}

}  // namespace

bool software_gl_here() {
  GlFacts facts;
  facts.libgl_always_software = env("LIBGL_ALWAYS_SOFTWARE");
  facts.gallium_driver = env("GALLIUM_DRIVER");
  facts.render_node = any_render_node();
  facts.nvidia_device = g_file_test("/dev/nvidia0", G_FILE_TEST_EXISTS);
  GlVerdict verdict = judge_gl(facts);
  if (verdict == GlVerdict::AskEgl) {
    facts.egl_devices = egl_devices();
    verdict = judge_gl(facts);
  }
  // A verdict still open after EGL was asked counts as not software.
  return verdict == GlVerdict::Software;
}

}  // namespace pellory::shell
