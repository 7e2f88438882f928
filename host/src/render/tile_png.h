// Tiles as PNG for the web view: lossless, since at 1:1 the screen must show the file's own
// pixels, and cheap at both ends. A tile is cut from a photograph, whose noise no PNG filter
// or deflate level shrinks by much, while the time to filter and deflate is most of what serving
// a tile costs; the bytes only cross memory to the engine.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/base/result.h"
#include "lib/pictures/pixel_ops.h"

namespace pellory {

// How hard the encoder works.
enum class PngEffort {
  Stored,  // deflate's stored blocks: no compression at all
  Fast,    // zlib's fastest level, rows unfiltered
};

// `pixels` (3 or 4 channels, 8 bits) as a PNG; no colour chunks, so it shows as sRGB.
Result<std::vector<std::uint8_t>> tile_png(const Pixels& pixels, PngEffort effort);

}  // namespace pellory
