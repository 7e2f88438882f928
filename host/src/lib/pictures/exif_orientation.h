// The EXIF orientation of a JPEG (tag 0x0112 of IFD0 in the APP1 "Exif" segment), read without
// trusting a single length or offset in the file: every read is checked against the bytes given.
#pragma once

#include <cstdint>
#include <span>

namespace pellory {

// The TIFF structure of a JPEG's EXIF block (the APP1 segment's bytes after "Exif\0\0"), found
// among the segments before the first scan; empty when there is none.
std::span<const std::uint8_t> jpeg_exif_tiff(std::span<const std::uint8_t> jpeg);

// 1..8 as EXIF defines them; 1 (as stored) when the file has no orientation, an invalid value,
// or is not a JPEG at all. Only the segments before the first scan are looked at.
int jpeg_exif_orientation(std::span<const std::uint8_t> jpeg);

// The same tag read from a bare TIFF structure ("II*\0" or "MM\0*" first), as an APP1 segment
// holds it after "Exif\0\0".
int tiff_orientation(std::span<const std::uint8_t> tiff);

// True when the orientation swaps width and height (5..8: a quarter turn is involved).
constexpr bool orientation_swaps_axes(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

}  // namespace pellory
