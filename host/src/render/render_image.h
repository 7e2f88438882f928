// A still rendition of an image file's bytes that fits a box: the one entry point the scheme
// and a fuzzer call. No GTK: JPEG goes through TurboJPEG, the other kinds through GdkPixbuf's
// loaders (GLib only), and nothing is written anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/base/result.h"
#include "lib/pictures/image_sniff.h"
#include "lib/pictures/pixel_ops.h"

namespace pellory {

struct Rendition {
  ImageSize natural;       // the image's size as shown (after its orientation)
  bool original = false;   // serve the file's own bytes: it fits already, is animated or SVG
  std::string media_type;  // of `bytes`, or of the original when `original`
  std::vector<std::uint8_t> bytes;  // the encoded rendition; empty when `original`
};

// The rendition of `file` (the whole file) for `box`: fits inside it, aspect kept, never larger
// than the image, EXIF orientation applied; JPEG at quality 90 when every pixel is opaque, PNG
// otherwise. The kind comes from the bytes, not a name. Absurd sizes are refused from the
// header, before pixels are allocated. An error names what is wrong with the file.
Result<Rendition> render_image(std::span<const std::uint8_t> file, ImageSize box);

// A thumbnail-sized rendition of a camera JPEG from the small JPEG its EXIF block holds, when
// that one has the photo's shape and covers what `box` needs: `head` is the file's start (the
// EXIF block and the frame header lie within its first segments). nullopt: decode the photo.
std::optional<Rendition> render_embedded_thumbnail(std::span<const std::uint8_t> head,
                                                   ImageSize box);

// An image decoded at a size that covers a box: the costly half of a rendition, which can be
// done before the request comes (the start-up image, while the window is being made).
struct DecodedImage {
  ImageKind kind = ImageKind::Unknown;
  ImageSize natural;             // as shown, after its orientation
  ImageSize stored;              // as the pixels are stored, before `orientation`
  int orientation = 1;           // EXIF orientation still to apply to `pixels`
  std::optional<Pixels> pixels;  // none: it fitted the box as it is, or is kept whole
  bool keep_original = false;    // animated or SVG: served as the file is, at any box

  // A box given as shown, in the pixels' stored orientation.
  ImageSize stored_box(ImageSize box) const;
};

// Decodes `file` for `box` (the checks and errors of render_image).
Result<DecodedImage> decode_for(std::span<const std::uint8_t> file, ImageSize box);

// The rendition for `box` from an image decoded for a box at least as large: what
// render_image(file, box) answers, resampled from the larger decode. nullopt when the pixels do
// not cover what `box` needs (decode again).
std::optional<Result<Rendition>> finish_rendition(DecodedImage decoded, ImageSize box);

// The size an image is shown at (after its orientation), from its first bytes only where the
// kind allows: enough for the headers that go with a thumbnail made elsewhere. An error when the
// bytes given do not reach the size, or it is absurd.
Result<ImageSize> image_natural_size(std::span<const std::uint8_t> head);

// Largest file read for a rendition or served as an original. A 100-megapixel image stored
// uncompressed with 32 bits per pixel (BMP) is 400 MB; nothing larger decodes within the pixel
// limit, so a larger file is not an image the viewer can show.
inline constexpr std::uint64_t kMaxImageFileBytes = 512ull << 20;

}  // namespace pellory
