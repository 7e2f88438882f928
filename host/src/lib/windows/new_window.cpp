#include "lib/windows/new_window.h"

#include <utility>

#include "lib/base/json_string.h"

namespace pellory {

int window_step(std::uint32_t n) {
  return static_cast<int>(n % 8) * 36;
}

std::string too_many_windows_text() {
  return "cannot open another window: " + std::to_string(kMaxOpenWindows) +
         " windows are open already; close one first";
}

Result<std::string> new_window(WindowOps& ops, Pending& pending, WindowSeq& seq,
                               std::optional<std::string> path) {
  // Refused before it is numbered: a refused call makes no label and stores no path.
  if (ops.labels().size() >= kMaxOpenWindows) return Error{too_many_windows_text()};
  const std::uint32_t n = seq.next();
  std::string label = "viewer-" + std::to_string(n);

  // Stored before the window exists, so its page finds the entry however fast it boots.
  if (path) set_pending(&pending, label, std::move(*path));

  WindowConfig config;  // the main window's size, minimum size, title, centring and page
  config.label = label;
  if (Result<void> made = ops.create(config); !made) return Error{made.error()};

  // Step down and right from where the shell centred it; a window that cannot be moved
  // stays centred, which is still a usable window.
  if (Result<Point> at = ops.outer_position(label); at) {
    const int step = window_step(n);
    (void)ops.set_outer_position(label, Point{at.value().x + step, at.value().y + step});
  }
  return json_string(label);
}

}  // namespace pellory
