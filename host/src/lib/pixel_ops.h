// Plain pixel buffers and the two operations a rendition needs after decoding: an area-average
// shrink to an exact size and the EXIF orientation. No allocation beyond the result.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/image_sniff.h"

namespace pellory {

// Rows top to bottom, `channels` bytes per pixel (3: RGB, 4: RGBA), no padding.
struct Pixels {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<std::uint8_t> data;
};

// Each result pixel is the average of the source area it covers (partial pixels weighted), so
// a large reduction does not alias. `target` must be no larger than the source on either side.
Pixels shrink_to(const Pixels& source, ImageSize target);

// The image turned upright for EXIF orientation 1..8 (others leave it unchanged). 5..8 swap
// width and height.
Pixels apply_orientation(Pixels source, int orientation);

}  // namespace pellory
