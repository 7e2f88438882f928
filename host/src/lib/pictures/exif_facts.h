// The facts a photo's EXIF block tells about how it was taken: camera, lens, exposure, aperture,
// ISO, focal length, capture date and the pixel size the camera wrote. Read from outside input
// without trusting a single count, offset or length: every read is checked against the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "lib/pictures/image_sniff.h"

namespace pellory {

// An unsigned EXIF rational; never has a zero denominator (such a value is left out).
struct Fraction {
  std::uint32_t num = 0;
  std::uint32_t den = 1;
  bool operator==(const Fraction&) const = default;
};

struct ExifFacts {
  std::optional<std::string> make;  // texts: valid UTF-8, trimmed, never empty when set
  std::optional<std::string> model;
  std::optional<std::string> lens;
  std::optional<std::string> taken;  // as the camera wrote it, "YYYY:MM:DD HH:MM:SS"
  std::optional<Fraction> exposure;  // seconds
  std::optional<Fraction> f_number;
  std::optional<Fraction> focal_length;  // millimetres
  std::optional<std::uint32_t> iso;
  std::optional<ImageSize> pixels;  // PixelXDimension x PixelYDimension, both above zero

  bool operator==(const ExifFacts&) const = default;
};

// The longest text kept from one tag, in bytes; a longer one is cut (at a character).
inline constexpr std::size_t kMaxExifText = 128;

// The facts of a bare TIFF structure (as an APP1 segment holds it after "Exif\0\0"); a tag that
// is missing, of the wrong type or out of bounds is left unset, the others still read.
ExifFacts tiff_facts(std::span<const std::uint8_t> tiff);

// The same, from a JPEG's segments before its first scan.
ExifFacts jpeg_exif_facts(std::span<const std::uint8_t> jpeg);

// A JSON object with every member present: "make", "model", "lens", "taken" (strings),
// "exposure", "fNumber", "focalLength" ([numerator, denominator]), "iso" (a number),
// "width", "height" (numbers); null for each one the facts do not hold.
std::string exif_facts_json(const ExifFacts& facts);

}  // namespace pellory
