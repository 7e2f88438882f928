// PNG decoded row by row straight into the shrink to a rendition's size: the image is never
// held at full size. Colours as GdkPixbuf's PNG loader gives them (palettes and grey expanded,
// tRNS as alpha, 16 bits cut to their high byte, no gamma or colour profile applied).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "lib/base/result.h"
#include "lib/pictures/image_sniff.h"
#include "lib/pictures/pixel_ops.h"

namespace pellory {

// `png` shrunk to `target` (no larger than the image). RGB when every pixel is opaque, else
// RGBA. A file cut short in its pixel data gives the rows it has, the rest clear (or black
// without alpha). nullopt for an interlaced PNG: its rows arrive in seven passes over the
// whole image, so it goes to a decoder that holds it whole.
std::optional<Result<Pixels>> png_decode_shrunk(std::span<const std::uint8_t> png,
                                                ImageSize target);

// Rows [first, end) of `png` at full width, with the colours and channels of
// png_decode_shrunk (RGBA when the image has alpha), decoding no row past `end`. A file cut short
// leaves the rows it lacks zero. nullopt for an interlaced PNG, as above.
std::optional<Result<Pixels>> png_decode_rows(std::span<const std::uint8_t> png, int first,
                                              int end);

}  // namespace pellory
