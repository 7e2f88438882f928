// Where the page shows its picture when it starts, worked out by the host: a picture the host
// draws itself before the page can must land on the same pixels. The frame around the stage
// comes from the page's own style sheet, the fit from the page's rule (centred, never enlarged).
#pragma once

#include <optional>
#include <string_view>

#include "lib/pictures/image_sniff.h"

namespace pellory {

// The fixed parts of the page's frame, in CSS pixels: the toolbar above the stage, the status
// bar below it, the side panel to its right (shown when a window starts).
struct StageFrame {
  int toolbar_height = 0;
  int status_height = 0;
  int side_width = 0;
  bool operator==(const StageFrame&) const = default;
};

// Read from the custom properties the page's layout uses (--toolbar-h, --status-h,
// --sidebar-w, whole pixels); nullopt when one is missing or not in pixels, so that a changed
// style sheet turns the host's picture off rather than misplacing it.
std::optional<StageFrame> stage_frame_from_css(std::string_view css);

struct LayoutRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const LayoutRect&) const = default;
};

// The stage of a view `view` CSS pixels large; empty when the frame leaves it no room.
LayoutRect stage_in(ImageSize view, const StageFrame& frame);

// The box the page asks a rendition for on that stage: its size in device pixels.
ImageSize stage_box(const LayoutRect& stage, int device_scale);

// Where the page draws a picture of `natural` size on `stage` in fit mode, in CSS pixels.
LayoutRect fitted_on(const LayoutRect& stage, ImageSize natural);

}  // namespace pellory
