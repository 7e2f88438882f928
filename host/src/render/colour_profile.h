// Colour profiles embedded in image files, and the conversion of decoded pixels from them to
// sRGB: the engine converts an original it draws the same way, so a picture the host makes
// (rendition, thumbnail, start-up picture, tile) shows the colours the original shows at 1:1.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "lib/pictures/image_sniff.h"
#include "lib/pictures/pixel_ops.h"

namespace pellory {

// The ICC profile embedded in `file`: a JPEG's APP2 "ICC_PROFILE" segments joined in their
// sequence order, a PNG's iCCP chunk inflated, a WebP's ICCP chunk. Empty when there is none,
// when its parts are missing, repeated or cut short, or for another kind. Bounded in size.
std::vector<std::uint8_t> embedded_profile(ImageKind kind, std::span<const std::uint8_t> file);

// True when a PNG declares itself sRGB (an sRGB chunk before its image data): no conversion.
bool png_declares_srgb(std::span<const std::uint8_t> png);

// A conversion from one RGB profile to sRGB for 8-bit RGB or RGBA pixels (alpha kept as it is).
class ColourConversion {
 public:
  // nullopt when the profile cannot be read, is not an RGB profile, or is sRGB already (the
  // conversion would change nothing, so pixels tagged sRGB cost nothing).
  static std::optional<ColourConversion> to_srgb(std::span<const std::uint8_t> profile,
                                                 int channels);

  // Converts `count` pixels of the channel count given at creation, in place.
  void apply(std::uint8_t* pixels, std::size_t count) const;
  void apply(Pixels& pixels) const;
  int channels() const { return channels_; }

 private:
  struct Free {
    void operator()(void* transform) const;
  };
  ColourConversion(void* transform, int channels) : transform_(transform), channels_(channels) {}
  std::unique_ptr<void, Free> transform_;
  int channels_;
};

// Converts `pixels`, decoded from `file`, to sRGB by the profile `file` carries; untouched when
// it carries none (or one that is unusable or sRGB). A PNG's gAMA is applied first, as the
// engine's PNG decoder does (cHRM it ignores, and so does this). Only the header is looked at
// in an untagged file: no cost beyond a walk over its first segments or chunks.
void convert_to_srgb(ImageKind kind, std::span<const std::uint8_t> file, Pixels& pixels);

// True when convert_to_srgb would change the pixels of `file` (its first bytes suffice: the
// profile and gamma come before the image data): a picture of it made without them, as the
// desktop's thumbnailers make theirs, shows other colours than the host's.
bool changes_colours(ImageKind kind, std::span<const std::uint8_t> file);

}  // namespace pellory
