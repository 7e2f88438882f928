#include "render/region_decode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "lib/exif_orientation.h"
#include "lib/rendition_geometry.h"
#include "render/jpeg_codec.h"
#include "render/jpeg_region.h"
#include "render/pixbuf_codec.h"
#include "render/png_codec.h"
#include "render/render_image.h"

namespace pellory {

namespace {

using Bytes = std::span<const std::uint8_t>;

Error too_large(ImageSize s) {
  return Error{"the image is too large: " + std::to_string(s.width) + "x" +
               std::to_string(s.height)};
}

// The columns [x, x + width) of `band`.
Pixels columns(const Pixels& band, int x, int width) {
  Pixels out{width, band.height, band.channels, {}};
  const std::size_t row = static_cast<std::size_t>(width) * band.channels;
  out.data.resize(row * band.height);
  for (int y = 0; y < band.height; ++y) {
    const std::uint8_t* from =
        band.data.data() + (static_cast<std::size_t>(y) * band.width + x) * band.channels;
    std::memcpy(out.data.data() + y * row, from, row);
  }
  return out;
}

// `rect` at `level` in `stored` as pixels at level `base` cover it: the rectangle scaled up by
// 2^(level - base), cut at that level's edges.
PixelRect finer_rect(PixelRect rect, ImageSize stored, int level, int base) {
  const int f = 1 << (level - base);
  const ImageSize at = level_size(stored, base);
  const int x = rect.x * f, y = rect.y * f;
  return {x, y, std::min(rect.width * f, at.width - x), std::min(rect.height * f, at.height - y)};
}

// A JPEG's stored rectangle at `level`: DCT scaling down to 1/8, then the box for the rest.
Result<Pixels> jpeg_stored_region(Bytes file, ImageSize stored, PixelRect rect, int level) {
  const int dct_level = std::min(level, 3);
  const PixelRect at_dct = finer_rect(rect, stored, level, dct_level);
  auto pixels = jpeg_decode_region(file, 8 >> dct_level, at_dct);
  if (!pixels) return pixels;
  if (level == dct_level) return pixels;
  return box_reduce(pixels.value(), 1 << (level - dct_level));
}

Result<Tile> jpeg_tile(Bytes file, TileRequest t) {
  auto size = jpeg_size(file);
  if (!size) return Error{size.error()};
  const ImageSize stored = size.value();
  if (!acceptable_streamed_size(stored)) return too_large(stored);
  const int orientation = jpeg_exif_orientation(file);
  const ImageSize natural =
      orientation_swaps_axes(orientation) ? ImageSize{stored.height, stored.width} : stored;
  const auto shown = tile_rect(natural, t);
  if (!shown) return Error{"the tile lies outside the image"};
  const PixelRect rect = stored_rect(*shown, level_size(natural, t.level), orientation);
  auto pixels = jpeg_stored_region(file, stored, rect, t.level);
  if (!pixels) return Error{pixels.error()};
  return Tile{natural, apply_orientation(std::move(pixels.value()), orientation)};
}

Result<Tile> png_tile(Bytes file, TileRequest t) {
  const auto size = png_size(file);
  if (!size) return Error{"not a PNG: no image header"};
  if (!acceptable_streamed_size(*size)) return too_large(*size);
  const auto rect = tile_rect(*size, t);
  if (!rect) return Error{"the tile lies outside the image"};
  const PixelRect full = finer_rect(*rect, *size, t.level, 0);
  auto band = png_decode_rows(file, full.y, full.y + full.height);
  if (!band) return Error{"an interlaced PNG is not cut into tiles"};
  if (!*band) return Error{band->error()};
  Pixels pixels = columns(band->value(), full.x, full.width);
  if (t.level > 0) pixels = box_reduce(pixels, 1 << t.level);
  return Tile{*size, std::move(pixels)};
}

}  // namespace

Pixels box_reduce(const Pixels& source, int factor) {
  const int w = (source.width + factor - 1) / factor;
  const int h = (source.height + factor - 1) / factor;
  const int n = source.channels;
  Pixels out{w, h, n, {}};
  out.data.resize(static_cast<std::size_t>(w) * h * n);
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(w) * n);
  for (int oy = 0; oy < h; ++oy) {
    std::fill(sums.begin(), sums.end(), 0);
    const int y0 = oy * factor, y1 = std::min(source.height, y0 + factor);
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* row = source.data.data() + static_cast<std::size_t>(y) * source.width * n;
      for (int x = 0; x < source.width; ++x) {
        for (int c = 0; c < n; ++c)
          sums[static_cast<std::size_t>(x / factor) * n + c] += row[x * n + c];
      }
    }
    for (int ox = 0; ox < w; ++ox) {
      const int count = (std::min(source.width, (ox + 1) * factor) - ox * factor) * (y1 - y0);
      for (int c = 0; c < n; ++c) {
        const std::uint32_t s = sums[static_cast<std::size_t>(ox) * n + c];
        out.data[(static_cast<std::size_t>(oy) * w + ox) * n + c] =
            static_cast<std::uint8_t>((s + count / 2) / count);
      }
    }
  }
  return out;
}

Result<Tile> decode_tile(Bytes file, TileRequest t) {
  if (file.size() > kMaxImageFileBytes) return Error{"the file is too large for an image"};
  switch (sniff_image(file)) {
    case ImageKind::Jpeg:
      return jpeg_tile(file, t);
    case ImageKind::Png:
      return png_tile(file, t);
    default:
      return Error{"only JPEG and PNG images are cut into tiles"};
  }
}

Result<EncodedTile> render_tile(Bytes file, TileRequest t) {
  auto tile = decode_tile(file, t);
  if (!tile) return Error{tile.error()};
  auto png = png_encode(tile.value().pixels);
  if (!png) return Error{png.error()};
  return EncodedTile{tile.value().natural, "image/png", std::move(png.value())};
}

}  // namespace pellory
