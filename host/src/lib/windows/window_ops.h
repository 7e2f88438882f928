// The window and event services of the shell that the host core uses (hand-off, new windows,
// the page's window services).
// The GTK shell implements it; unit tests use a fake. Every call runs on the shell's UI thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/base/result.h"

namespace pellory {

struct Point {
  int x = 0;
  int y = 0;
};

// A window made from the configuration or by new_window.
struct WindowConfig {
  std::string label;
  std::string page = "index.html";
  std::string title = "Pellory Image Viewer";
  int width = 1280;  // inner size, logical pixels
  int height = 820;
  int min_width = 560;
  int min_height = 400;
  bool centered = true;
};

class WindowOps {
 public:
  virtual ~WindowOps() = default;

  // Labels of the open viewer windows, in no particular order.
  virtual std::vector<std::string> labels() = 0;
  virtual Result<bool> is_focused(std::string_view label) = 0;
  virtual Result<void> restore(std::string_view label) = 0;  // un-minimise
  virtual Result<void> focus(std::string_view label) = 0;
  // Sends a named event with a JSON payload (text) to the windows of one label only.
  virtual Result<void> emit_to(std::string_view label, std::string_view event,
                               std::string_view json_payload) = 0;
  virtual Result<void> create(const WindowConfig& config) = 0;
  // Outer position (top-left of the frame) in physical pixels.
  virtual Result<Point> outer_position(std::string_view label) = 0;
  virtual Result<void> set_outer_position(std::string_view label, Point physical) = 0;
  virtual Result<void> set_title(std::string_view label, std::string_view title) = 0;
  virtual Result<bool> is_fullscreen(std::string_view label) = 0;
  // Only asks: the window reaches the state later, or never (without a window manager).
  virtual Result<void> set_fullscreen(std::string_view label, bool on) = 0;
};

}  // namespace pellory
