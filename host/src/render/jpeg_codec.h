// JPEG through TurboJPEG: the header, a decode at a DCT scale, and the encoder of renditions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lib/base/result.h"
#include "lib/pictures/image_sniff.h"
#include "lib/pictures/pixel_ops.h"

namespace pellory {

// The stored size (before orientation) from the frame header.
Result<ImageSize> jpeg_size(std::span<const std::uint8_t> jpeg);

// RGB pixels at scale eighths/8 (1..8). A file that ends early or has damaged data gives what
// the decoder recovered, as a browser shows it; a file it cannot start on is an error.
Result<Pixels> jpeg_decode_scaled(std::span<const std::uint8_t> jpeg, int eighths);

// Baseline JPEG at `quality` (1..100), 4:2:0; an alpha channel is dropped.
Result<std::vector<std::uint8_t>> jpeg_encode(const Pixels& pixels, int quality);

}  // namespace pellory
