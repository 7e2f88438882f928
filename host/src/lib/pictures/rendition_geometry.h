// Sizes of renditions: what fits a box, and which DCT scale of a JPEG to decode for it.
#pragma once

#include "lib/base/result.h"
#include "lib/pictures/image_sniff.h"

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

// Decoders that stream (JPEG through scanlines, PNG that is not interlaced) never hold the image
// whole: a panorama or a scan far past the limits above still gets a rendition and tiles. Refused
// is only what no format here can hold or no screen could ever show: a side past 65,535 or more
// than a billion pixels.
inline constexpr long long kMaxStreamedPixels = 1'000'000'000;
inline constexpr int kMaxStreamedSide = 65535;

constexpr bool acceptable_streamed_size(ImageSize s) {
  return s.width > 0 && s.height > 0 && s.width <= kMaxStreamedSide &&
         s.height <= kMaxStreamedSide &&
         static_cast<long long>(s.width) * s.height <= kMaxStreamedPixels;
}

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
