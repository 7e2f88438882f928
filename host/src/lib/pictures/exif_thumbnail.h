// The small JPEG a camera stores inside a photo's EXIF block (IFD1), read without trusting a
// single length or offset in the file.
#pragma once

#include <cstdint>
#include <span>

namespace pellory {

// The embedded thumbnail's bytes inside `tiff` (a bare TIFF structure, as an APP1 segment holds
// it after "Exif\0\0"): a JPEG by its tags and its first bytes; empty when there is none.
std::span<const std::uint8_t> tiff_thumbnail(std::span<const std::uint8_t> tiff);

// The same, found in a JPEG's first segments.
std::span<const std::uint8_t> jpeg_exif_thumbnail(std::span<const std::uint8_t> jpeg);

}  // namespace pellory
