/*
 * Cuts rectangles out of JPEG and PNG files at a level, where each level up halves the scale, and
 * encodes them as PNG tiles. Requests meet in decode_region, which checks file size, level and
 * kind, then passes a callback to the JPEG or PNG path; the callback turns the image's shown size,
 * known once the header is read, into the wanted rectangle. A tile is either decoded alone or cut
 * from a wider band held in a TileBands cache. decode_centre_bands fills that cache ahead of
 * requests, so its keys and band edges must match those render_tile uses.
 */
#include "render/region_decode.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "lib/pictures/exif_orientation.h"
#include "lib/pictures/rendition_geometry.h"
#include "render/colour_profile.h"
#include "render/jpeg_codec.h"
#include "render/jpeg_region.h"
#include "render/png_decoder.h"
#include "render/render_image.h"
#include "render/tile_png.h"

namespace pellory {

namespace {

using Bytes = std::span<const std::uint8_t>;

Error too_large(ImageSize s) {
  return image_too_large(s);
}

// The columns [x, x + width) of `band`.
Pixels columns(const Pixels& band, int x, int width) {
  // Nothing is clamped here: x + width must not exceed band.width, or the copy runs into the next
  // row. cut_tile tests this before calling.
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

// The rectangle `r` of `p`.
Pixels crop(const Pixels& p, PixelRect r) {
  // As with columns, `r` must lie wholly inside `p`; the copy has no bounds check.
  Pixels out{r.width, r.height, p.channels, {}};
  const std::size_t row = static_cast<std::size_t>(r.width) * p.channels;
  out.data.resize(row * r.height);
  for (int y = 0; y < r.height; ++y) {
    const std::uint8_t* from =
        p.data.data() + ((static_cast<std::size_t>(r.y) + y) * p.width + r.x) * p.channels;
    std::memcpy(out.data.data() + y * row, from, row);
  }
  return out;
}

// Both render_tile and decode_centre_bands build their keys here, so bands stored by one are found
// by the other. The slashes keep row 1, chunk 11 apart from row 11, chunk 1.
std::string band_key(const std::string& identity, int level, int row, int chunk) {
  return identity + ' ' + std::to_string(level) + '/' + std::to_string(row) + '/' +
         std::to_string(chunk);
}

// The size of an image that can be cut into tiles, as shown.
Result<ImageSize> tiled_size(Bytes file) {
  const ImageKind kind = sniff_image(file);
  if (kind == ImageKind::Jpeg) {
    auto size = jpeg_size(file);
    if (!size) return Error{size.error()};
    const ImageSize s = size.value();
    // Bands are laid out on the upright image, so a quarter-turned JPEG reports its stored height
    // as its width.
    return orientation_swaps_axes(jpeg_exif_orientation(file)) ? ImageSize{s.height, s.width} : s;
  }
  if (kind == ImageKind::Png) {
    if (auto size = png_size(file)) return *size;
    return Error{"not a PNG: no image header"};
  }
  return Error{"only JPEG and PNG images are cut into tiles"};
}

// Full-size bands: tile rows and chunks of kBandTiles columns, first to last inclusive.
struct BandSpan {
  std::pair<int, int> rows;
  std::pair<int, int> chunks;
};

constexpr int kBandWidth = kBandTiles * kTileSide;

BandSpan centre_span(ImageSize natural, ImageSize reach) {
  const int cx = natural.width / 2, cy = natural.height / 2;
  // The ranges are half-open and clamped to the image: a width of 1000 with a reach of 300 gives
  // columns 200 to 800.
  const int x0 = std::max(0, cx - reach.width), x1 = std::min(natural.width, cx + reach.width);
  const int y0 = std::max(0, cy - reach.height), y1 = std::min(natural.height, cy + reach.height);
  // The end is exclusive, so 1 is taken off before dividing; otherwise a range ending exactly on a
  // tile edge would pull in one more row or chunk. The max keeps last from falling before first
  // when the reach is zero.
  return {{y0 / kTileSide, std::max(y0, y1 - 1) / kTileSide},
          {x0 / kBandWidth, std::max(x0, x1 - 1) / kBandWidth}};
}

// The pixels `span` covers, cut at the image's edges.
PixelRect span_rect(ImageSize natural, BandSpan span) {
  // Used for the whole span and for single bands alike, so the difference of two results is a
  // band's offset within the decoded region.
  const int x = span.chunks.first * kBandWidth, y = span.rows.first * kTileSide;
  return {x, y, std::min(natural.width, (span.chunks.second + 1) * kBandWidth) - x,
          std::min(natural.height, (span.rows.second + 1) * kTileSide) - y};
}

// `rect` at `level` in `stored` as pixels at level `base` cover it: the rectangle scaled up by
// 2^(level - base), cut at that level's edges.
PixelRect finer_rect(PixelRect rect, ImageSize stored, int level, int base) {
  const int f = 1 << (level - base);
  const ImageSize at = level_size(stored, base);
  // The last column or row of a level may stand for fewer finer pixels than the factor. In an
  // image 1001 wide, column 250 at level 2 starts at x = 1000 at level 0, and its width is cut
  // from 4 to 1.
  const int x = rect.x * f, y = rect.y * f;
  return {x, y, std::min(rect.width * f, at.width - x), std::min(rect.height * f, at.height - y)};
}

// A JPEG's stored rectangle at `level`: DCT scaling down to 1/8, then the box for the rest.
Result<Pixels> jpeg_stored_region(Bytes file, ImageSize stored, PixelRect rect, int level) {
  // At level 5 the decoder scales by 1/8 (level 3) and box_reduce averages the remaining 4 x 4
  // squares. The rectangle's corner is a multiple of that factor, so the squares line up with
  // those of neighbouring tiles.
  const int dct_level = std::min(level, 3);
  const PixelRect at_dct = finer_rect(rect, stored, level, dct_level);
  auto pixels = jpeg_decode_region(file, 8 >> dct_level, at_dct);
  if (!pixels) return pixels;
  if (level == dct_level) return pixels;
  return box_reduce(pixels.value(), 1 << (level - dct_level));
}

// The rectangle of the image (as shown) at a level that the caller wants, from the image's size
// as shown; nullopt when it lies outside.
using WantedRect = std::function<std::optional<PixelRect>(ImageSize natural)>;

Result<Tile> jpeg_region(Bytes file, int level, const WantedRect& wanted) {
  auto size = jpeg_size(file);
  if (!size) return Error{size.error()};
  const ImageSize stored = size.value();
  if (!acceptable_streamed_size(stored)) return too_large(stored);
  const int orientation = jpeg_exif_orientation(file);
  const ImageSize natural =
      orientation_swaps_axes(orientation) ? ImageSize{stored.height, stored.width} : stored;
  const auto shown = wanted(natural);
  if (!shown) return Error{"the tile lies outside the image"};
  // The caller's rectangle is in upright coordinates but the scanlines are in stored order, so it
  // is mapped back before decoding and the pixels are turned upright afterwards.
  const PixelRect rect = stored_rect(*shown, level_size(natural, level), orientation);
  auto pixels = jpeg_stored_region(file, stored, rect, level);
  if (!pixels) return Error{pixels.error()};
  return Tile{natural, apply_orientation(std::move(pixels.value()), orientation)};
}

Result<Tile> png_region(Bytes file, int level, const WantedRect& wanted) {
  const auto size = png_size(file);
  if (!size) return Error{"not a PNG: no image header"};
  if (!acceptable_streamed_size(*size)) return too_large(*size);
  const auto rect = wanted(*size);
  if (!rect) return Error{"the tile lies outside the image"};
  // There is no reduced-scale decode for PNG here: a rectangle at level 3 needs eight times its
  // rows at full size, across the full image width, before the columns are cut and averaged.
  const PixelRect full = finer_rect(*rect, *size, level, 0);
  auto band = png_decode_rows(file, full.y, full.y + full.height);
  // The outer optional is empty for an interlaced file; the inner Result carries decoding errors.
  // They must be tested in this order.
  if (!band) return Error{"an interlaced PNG is not cut into tiles"};
  if (!*band) return Error{band->error()};
  Pixels pixels = columns(band->value(), full.x, full.width);
  if (level > 0) pixels = box_reduce(pixels, 1 << level);
  return Tile{*size, std::move(pixels)};
}

Result<Tile> decode_region(Bytes file, int level, const WantedRect& wanted) {
  if (file.size() > kMaxImageFileBytes) return Error{"the file is too large for an image"};
  // This must come before the level is used as a shift count in the paths below.
  if (level < 0 || level > kMaxTileLevel) return Error{"no such level"};
  const ImageKind kind = sniff_image(file);
  if (kind != ImageKind::Jpeg && kind != ImageKind::Png) {
    return Error{"only JPEG and PNG images are cut into tiles"};
  }
  auto region =
      kind == ImageKind::Jpeg ? jpeg_region(file, level, wanted) : png_region(file, level, wanted);
  // In the colours the engine shows the original in, as renditions are.
  if (region) convert_to_srgb(kind, file, region.value().pixels);
  return region;
}

Result<EncodedTile> encode(const Tile& tile) {
  // zlib's fastest level: stored blocks would save its 15 ms, but the twice as many bytes cost
  // more than that on their way into the engine.
  auto png = tile_png(tile.pixels, PngEffort::Fast);
  if (!png) return Error{png.error()};
  return EncodedTile{tile.natural, "image/png", std::move(png.value())};
}

}  // namespace

Pixels box_reduce(const Pixels& source, int factor) {
  // Rounded up so that a partial square at the edge still gets a pixel: width 10 with factor 4
  // gives 3.
  const int w = (source.width + factor - 1) / factor;
  const int h = (source.height + factor - 1) / factor;
  const int n = source.channels;
  Pixels out{w, h, n, {}};
  out.data.resize(static_cast<std::size_t>(w) * h * n);
  // One running total per output pixel and channel, reset for each output row, so the source is
  // read in row order. 32 bits hold the sum of a square of 255s up to a factor of 4096.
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
      // Edge squares divide by the pixels they really hold: with width 10 and factor 4, the third
      // column covers 2 source columns, not 4.
      const int count = (std::min(source.width, (ox + 1) * factor) - ox * factor) * (y1 - y0);
      for (int c = 0; c < n; ++c) {
        const std::uint32_t s = sums[static_cast<std::size_t>(ox) * n + c];
        // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 =
        // 3.
        out.data[(static_cast<std::size_t>(oy) * w + ox) * n + c] =
            static_cast<std::uint8_t>((s + count / 2) / count);
      }
    }
  }
  return out;
}

Result<Tile> decode_tile(Bytes file, TileRequest t) {
  return decode_region(file, t.level, [t](ImageSize natural) { return tile_rect(natural, t); });
}

Result<Tile> decode_band(Bytes file, int level, int row, int chunk) {
  return decode_region(file, level, [=](ImageSize natural) -> std::optional<PixelRect> {
    // The chunk's first tile fixes the band's left edge, top and height, and a chunk that starts
    // outside the image is refused here. The width then runs to the image's edge or for kBandTiles
    // tiles, whichever is less.
    const auto first = tile_rect(natural, {chunk * kBandTiles, row, level});
    if (!first) return std::nullopt;
    const int width = level_size(natural, level).width - first->x;
    return PixelRect{first->x, first->y, std::min(width, kBandTiles * kTileSide), first->height};
  });
}

std::optional<Pixels> cut_tile(const Tile& band, TileRequest t) {
  const auto rect = tile_rect(band.natural, t);
  // Dividing and multiplying rounds the column down to the band's first: column 6 becomes 4, so
  // the tile starts two tile sides into the band.
  const int x = rect ? rect->x - t.col / kBandTiles * kBandTiles * kTileSide : 0;
  // A Tile does not record its level, row or chunk, so only sizes can be compared; the caller must
  // pair `t` with its own band, as render_tile does through the key.
  if (!rect || x + rect->width > band.pixels.width || rect->height != band.pixels.height) {
    return std::nullopt;
  }
  return columns(band.pixels, x, rect->width);
}

Result<EncodedTile> render_tile(Bytes file, TileRequest t) {
  auto tile = decode_tile(file, t);
  if (!tile) return Error{tile.error()};
  return encode(tile.value());
}

Result<EncodedTile> render_tile(TileRequest t, TileBands& bands, const std::string& identity,
                                const ReadFile& read) {
  const int chunk = t.col / kBandTiles;
  // The key and the decode use the same level, row and chunk. The lambda captures by reference, so
  // it relies on running before this call returns.
  auto band = bands.get(band_key(identity, t.level, t.row, chunk), [&]() -> Result<Tile> {
    auto bytes = read();
    if (!bytes) return Error{bytes.error()};
    return decode_band(bytes.value(), t.level, t.row, chunk);
  });
  if (!band) return Error{band.error()};
  // A band can exist while the tile does not: in a last band two tiles wide, the chunk's third
  // column gives nullopt.
  auto pixels = cut_tile(*band.value(), t);
  if (!pixels) return Error{"the tile lies outside the image"};
  return encode(Tile{band.value()->natural, std::move(*pixels)});
}

Result<int> decode_centre_bands(TileBands& bands, const std::string& identity, ImageSize reach,
                                const ReadFile& read) {
  // The file is read even when no band turns out to be missing, because which bands are wanted
  // depends on the image's size.
  auto bytes = read();
  if (!bytes) return Error{bytes.error()};
  const Bytes file = bytes.value();
  const auto natural = tiled_size(file);
  if (!natural) return Error{natural.error()};
  const BandSpan span = centre_span(natural.value(), reach);
  std::vector<std::pair<int, int>> missing;  // row, chunk
  for (int row = span.rows.first; row <= span.rows.second; ++row) {
    for (int chunk = span.chunks.first; chunk <= span.chunks.second; ++chunk) {
      if (!bands.has(band_key(identity, 0, row, chunk))) missing.emplace_back(row, chunk);
    }
  }
  if (missing.empty()) return 0;
  // The whole span is decoded even if a single band is missing; the bands already present are just
  // not cut out again.
  const PixelRect all = span_rect(natural.value(), span);
  // The size passed in is ignored because `all` was already worked out from the shown size by
  // tiled_size.
  auto region = decode_region(file, 0, [&](ImageSize) -> std::optional<PixelRect> { return all; });
  if (!region) return Error{region.error()};
  const Tile& whole = region.value();
  for (const auto& [row, chunk] : missing) {
    const PixelRect band = span_rect(natural.value(), {{row, row}, {chunk, chunk}});
    // The decoded pixels start at the corner of `all`, so the band's image coordinates are shifted
    // by it.
    Tile cut{whole.natural,
             crop(whole.pixels, {band.x - all.x, band.y - all.y, band.width, band.height})};
    // Measured before the call, since the move would leave `cut` without its pixels.
    const std::size_t size = band_bytes(cut);
    bands.offer(band_key(identity, 0, row, chunk), std::move(cut), size);
  }
  return static_cast<int>(missing.size());
}

std::size_t band_bytes(const Tile& band) {
  // Counts pixel data only; decode_centre_bands passes it to the cache as the band's size.
  return band.pixels.data.size();
}

}  // namespace pellory
