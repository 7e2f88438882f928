// Reads the numbers of a TIFF structure (an EXIF block) in its byte order, every read checked by
// the caller with fits() first: no length or offset in the file is trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pellory {

struct TiffReader {
  std::span<const std::uint8_t> b;
  bool little = true;

  // A TIFF header ("II*\0" or "MM\0*"); an empty reader (nothing fits) otherwise.
  static TiffReader of(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8) return {};
    const bool ii = tiff[0] == 'I' && tiff[1] == 'I';
    const bool mm = tiff[0] == 'M' && tiff[1] == 'M';
    TiffReader r{tiff, ii};
    if ((!ii && !mm) || r.u16(2) != 42) return {};
    return r;
  }

  bool fits(std::size_t at, std::size_t n) const { return at <= b.size() && n <= b.size() - at; }
  std::uint32_t u16(std::size_t at) const {
    return little ? (b[at] | (b[at + 1] << 8)) : ((b[at] << 8) | b[at + 1]);
  }
  std::uint32_t u32(std::size_t at) const {
    return little ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
  }
};

}  // namespace pellory
