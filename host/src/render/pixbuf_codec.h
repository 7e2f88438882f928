// The kinds other than JPEG through GdkPixbuf's loaders, and the PNG encoder of renditions with
// transparency. The only file that touches GdkPixbuf.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lib/base/result.h"
#include "lib/pictures/image_sniff.h"
#include "lib/pictures/pixel_ops.h"

namespace pellory {

struct PixbufDecoded {
  ImageSize natural;             // as shown, after the orientation the loader reported
  std::optional<Pixels> pixels;  // nullopt when the image already fits the box as it is
};

// Decodes `file` to fit `box` (the loader scales while or right after decoding). The loader's
// header size is checked first: an absurd one fails before pixels are allocated. When the image
// fits the box and needs no turn, stops after the header and returns no pixels. `orientation`
// is the turn the caller read from the file (1..8): the loader then sizes the image for the box
// as it is shown. 0 takes the turn the loader reports, known only once decoded.
Result<PixbufDecoded> pixbuf_decode(std::span<const std::uint8_t> file, ImageSize box,
                                    int orientation = 0);

// The size a loader reads from the header alone (SVG: its intrinsic size), nothing decoded.
// `kind` names the loader when the first bytes may not tell it (SVG); Unknown lets it guess.
Result<ImageSize> pixbuf_size(std::span<const std::uint8_t> file,
                              ImageKind kind = ImageKind::Unknown);

// PNG of RGB or RGBA pixels, fast compression (the answer crosses one local hop).
Result<std::vector<std::uint8_t>> png_encode(const Pixels& pixels);

}  // namespace pellory
