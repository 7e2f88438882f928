// A rectangle of a JPEG decoded without the rest: the scanlines above it are skipped, those
// beside it cropped away, at a DCT scale of 1/8..8/8.
#pragma once

#include <cstdint>
#include <span>

#include "lib/base/result.h"
#include "lib/pictures/pixel_ops.h"
#include "lib/pictures/tile_grid.h"

namespace pellory {

// RGB pixels of `rect`, given in the stored image scaled by eighths/8 (every side rounded up),
// the same pixels a decode of the whole image at that scale has there. A file that ends early or
// has damaged data gives what the decoder recovered; an error when it cannot start (or holds a
// colour space it cannot turn into RGB, such as CMYK).
Result<Pixels> jpeg_decode_region(std::span<const std::uint8_t> jpeg, int eighths, PixelRect rect);

}  // namespace pellory
