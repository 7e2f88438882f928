/*
 * Works out rendition sizes in integer arithmetic: fit_inside fixes the exact target, and
 * jpeg_scale_eighths picks the smallest decode that still covers a target.
 */
#include "lib/pictures/rendition_geometry.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pellory {

Error image_too_large(ImageSize size) {
  return Error{
      "the image is too large: " + std::to_string(size.width) + "x" + std::to_string(size.height),
      ErrorKind::TooLarge};
}

ImageSize fit_inside(ImageSize image, ImageSize box) {
  if (image.width <= box.width && image.height <= box.height) return image;
  // Compare the two ratios exactly in integers: the side that limits keeps the box's length.
  const long long wide = static_cast<long long>(image.width) * box.height;
  const long long tall = static_cast<long long>(image.height) * box.width;
  if (wide >= tall) {
    // Adding half the divisor rounds to nearest: 4000x3000 in 1000x1000 gives 6004000 / 8000 =
    // 750. The clamp keeps a very flat image, such as 10000x1, from ending at height 0.
    const long long h =
        (static_cast<long long>(image.height) * box.width * 2 + image.width) / (2LL * image.width);
    return {box.width, static_cast<int>(std::clamp<long long>(h, 1, box.height))};
  }
  const long long w =
      (static_cast<long long>(image.width) * box.height * 2 + image.height) / (2LL * image.height);
  return {static_cast<int>(std::clamp<long long>(w, 1, box.width)), box.height};
}

int jpeg_scale_eighths(ImageSize image, ImageSize target) {
  for (int n = 1; n < 8; ++n) {
    // For 4000x3000 and target 1000x750, n = 1 gives 500x375, too small, and n = 2 gives exactly
    // 1000x750.
    const ImageSize s = jpeg_scaled(image, n);
    if (s.width >= target.width && s.height >= target.height) return n;
  }
  return 8;
}

}  // namespace pellory
