// Sizes of renditions: what fits a box, and which DCT scale of a JPEG to decode for it.
#pragma once

#include "lib/image_sniff.h"
#include "lib/result.h"

namespace pellory {

// Refused before anything is allocated: more pixels or a longer side than this.
inline constexpr long long kMaxImagePixels = 100'000'000;
inline constexpr int kMaxImageSide = 30000;

// True when a decoder may allocate for this size.
constexpr bool acceptable_size(ImageSize s) {
  return s.width > 0 && s.height > 0 && s.width <= kMaxImageSide && s.height <= kMaxImageSide &&
         static_cast<long long>(s.width) * s.height <= kMaxImagePixels;
}

// The refusal of an image of `size` pixels: a size no decoder allocates for.
Error image_too_large(ImageSize size);

// The largest size with the image's aspect that fits inside `box`, never larger than the image
// itself and never below 1x1. Both inputs must be positive.
ImageSize fit_inside(ImageSize image, ImageSize box);

// The size a JPEG decoder gives at scale n/8: every side rounded up.
constexpr ImageSize jpeg_scaled(ImageSize image, int eighths) {
  return {(image.width * eighths + 7) / 8, (image.height * eighths + 7) / 8};
}

// The smallest n in 1..8 whose n/8 DCT scale of `image` still covers `target` on both sides,
// so that the exact resize after it only ever shrinks.
int jpeg_scale_eighths(ImageSize image, ImageSize target);

}  // namespace pellory
