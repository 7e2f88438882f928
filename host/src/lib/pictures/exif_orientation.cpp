/*
 * Finds the EXIF block of a JPEG and reads the orientation from it. jpeg_exif_tiff walks the
 * marker segments and returns a view into the caller's bytes, which must outlive it;
 * tiff_orientation then searches IFD0 of that view. Failures end in an empty view or in
 * orientation 1.
 */
#include "lib/pictures/exif_orientation.h"

#include <cstddef>

#include "lib/pictures/tiff_reader.h"

namespace pellory {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kOrientationTag = 0x0112;
constexpr std::uint32_t kTypeShort = 3;

}  // namespace

int tiff_orientation(Bytes tiff) {
  const TiffReader r = TiffReader::of(tiff);
  if (r.b.empty()) return 1;
  const std::size_t ifd = r.u32(4);
  if (!r.fits(ifd, 2)) return 1;
  const std::size_t count = r.u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    if (!r.fits(entry, 12)) return 1;
    if (r.u16(entry) != kOrientationTag) continue;
    // The first orientation entry decides: if it is malformed, the search does not go on to a
    // duplicate.
    if (r.u16(entry + 2) != kTypeShort || r.u32(entry + 4) < 1) return 1;
    const std::uint32_t value = r.u16(entry + 8);  // a SHORT sits first in the value field
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

Bytes jpeg_exif_tiff(Bytes jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
  std::size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) return {};  // not a marker where one must be
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xFF) {  // fill byte
      // Moves one byte, not two, because the second 0xFF may itself begin the real marker.
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // start of scan or end: no EXIF before it
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    // JPEG lengths are big-endian and count their own two bytes: 00 10 means 16, leaving a body of
    // 14.
    const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    if (length < 2) return {};
    const std::size_t body = at + 4;
    const std::size_t body_size = length - 2;
    // The loop condition guarantees body <= jpeg.size(), so this subtraction cannot wrap.
    if (body_size > jpeg.size() - body) return {};
    // APP1 also carries other data, such as XMP, so a segment without the Exif prefix is stepped
    // over like the rest.
    if (marker == 0xE1 && body_size >= 6 && jpeg[body] == 'E' && jpeg[body + 1] == 'x' &&
        jpeg[body + 2] == 'i' && jpeg[body + 3] == 'f' && jpeg[body + 4] == 0 &&
        jpeg[body + 5] == 0) {
      return jpeg.subspan(body + 6, body_size - 6);
    }
    at = body + body_size;
  }
  return {};
}

int jpeg_exif_orientation(Bytes jpeg) {
  return tiff_orientation(jpeg_exif_tiff(jpeg));
}

}  // namespace pellory
