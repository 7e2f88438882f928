/*
 * Locates the JPEG thumbnail embedded in EXIF data. tiff_thumbnail follows the link after IFD0's
 * entries to IFD1, collects offset, length and compression there, and checks them once the walk is
 * over, since they depend on each other. The result is a view into the input, not a copy.
 */
#include "lib/pictures/exif_thumbnail.h"

#include <cstddef>
#include <optional>

#include "lib/pictures/exif_orientation.h"
#include "lib/pictures/tiff_reader.h"

namespace pellory {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kCompressionTag = 0x0103;
constexpr std::uint32_t kThumbnailOffsetTag = 0x0201;  // JPEGInterchangeFormat
constexpr std::uint32_t kThumbnailLengthTag = 0x0202;  // JPEGInterchangeFormatLength
constexpr std::uint32_t kTypeShort = 3;
constexpr std::uint32_t kTypeLong = 4;
constexpr std::uint32_t kCompressionJpeg = 6;

// One number of an entry: a SHORT or LONG held in the value field itself.
std::optional<std::uint32_t> entry_value(const TiffReader& r, std::size_t entry) {
  // With a count of exactly one, a SHORT or LONG fits the four-byte field, so no offset has to be
  // followed.
  if (r.u32(entry + 4) != 1) return std::nullopt;
  switch (r.u16(entry + 2)) {
    case kTypeShort:
      return r.u16(entry + 8);
    case kTypeLong:
      return r.u32(entry + 8);
    default:
      return std::nullopt;
  }
}

}  // namespace

Bytes tiff_thumbnail(Bytes tiff) {
  const TiffReader r = TiffReader::of(tiff);
  if (r.b.empty()) return {};
  // IFD0 describes the photo; the directory after it (IFD1), the thumbnail.
  const std::size_t ifd0 = r.u32(4);
  if (!r.fits(ifd0, 2)) return {};
  const std::size_t count0 = r.u16(ifd0);
  // The link to the next directory follows the last entry: with ifd0 = 8 and 10 entries it lies at
  // 8 + 2 + 120 = 130.
  const std::size_t next = ifd0 + 2 + 12 * count0;
  if (!r.fits(next, 4)) return {};
  const std::size_t ifd1 = r.u32(next);
  // A zero link means there is no further directory.
  if (ifd1 == 0 || ifd1 == ifd0 || !r.fits(ifd1, 2)) return {};
  const std::size_t count1 = r.u16(ifd1);
  std::optional<std::uint32_t> offset, length, compression;
  for (std::size_t i = 0; i < count1; ++i) {
    const std::size_t entry = ifd1 + 2 + 12 * i;
    if (!r.fits(entry, 12)) return {};
    switch (r.u16(entry)) {
      case kThumbnailOffsetTag:
        offset = entry_value(r, entry);
        break;
      case kThumbnailLengthTag:
        length = entry_value(r, entry);
        break;
      case kCompressionTag:
        compression = entry_value(r, entry);
        break;
      default:
        break;
    }
  }
  // The minimum of four bytes also makes the reads of thumb[0] and thumb[1] below valid.
  if (!offset || !length || *length < 4 || !r.fits(*offset, *length)) return {};
  // A missing compression tag is tolerated; the start bytes then decide alone.
  if (compression && *compression != kCompressionJpeg) return {};
  const Bytes thumb = tiff.subspan(*offset, *length);
  if (thumb[0] != 0xFF || thumb[1] != 0xD8) return {};
  return thumb;
}

Bytes jpeg_exif_thumbnail(Bytes jpeg) {
  return tiff_thumbnail(jpeg_exif_tiff(jpeg));
}

}  // namespace pellory
