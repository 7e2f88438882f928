// A still rendition of an image file's bytes that fits a box: the one entry point the scheme
// and a fuzzer call. No GTK: JPEG goes through TurboJPEG, the other kinds through GdkPixbuf's
// loaders (GLib only), and nothing is written anywhere.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/image_sniff.h"
#include "lib/result.h"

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

// Largest file read for a rendition or served as an original. A 100-megapixel image stored
// uncompressed with 32 bits per pixel (BMP) is 400 MB; nothing larger decodes within the pixel
// limit, so a larger file is not an image the viewer can show.
inline constexpr std::uint64_t kMaxImageFileBytes = 512ull << 20;

}  // namespace pellory
