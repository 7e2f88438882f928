// Tiles of an image past its fitted view: one square of the image at a level (see tile_grid.h),
// decoded from the file without the rest of the image where the kind allows (JPEG: skipped and
// cropped scanlines at a DCT scale; PNG: rows streamed up to the tile's last), so the memory a
// tile takes is the tile's, whatever the size of the image.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/base/result.h"
#include "lib/pictures/band_cache.h"
#include "lib/pictures/image_sniff.h"
#include "lib/pictures/pixel_ops.h"
#include "lib/pictures/tile_grid.h"

namespace pellory {

struct Tile {
  ImageSize natural;  // the image as shown, after its orientation
  Pixels pixels;      // the tile at its level, upright
};

// Tile `t` of `file`. JPEG (EXIF orientation applied, as for renditions) and PNG that is not
// interlaced; other kinds are an error, and the page shows their original. An error too when the
// tile lies outside the image or the file is damaged before the tile.
Result<Tile> decode_tile(std::span<const std::uint8_t> file, TileRequest t);

// Each pixel of the result is the plain average of the `factor` x `factor` square of `source`
// it covers; the last column and row average what is left. `factor` is a power of two.
Pixels box_reduce(const Pixels& source, int factor);

struct EncodedTile {
  ImageSize natural;
  std::string media_type;
  std::vector<std::uint8_t> bytes;
};

// decode_tile, encoded without loss (PNG): at 1:1 the screen shows the file's own pixels.
Result<EncodedTile> render_tile(std::span<const std::uint8_t> file, TileRequest t);

// A band: kBandTiles tiles of one row side by side (fewer at the right edge), decoded at once.
// Decoding a JPEG costs the scanlines above a region whatever its width, so the tiles of one row
// are cut from one decode; the band stops at a few tiles so that its memory stays that of a
// screen, however wide the image.
inline constexpr int kBandTiles = 4;

// Band `chunk` (tile columns from chunk * kBandTiles) of tile row `row` at `level`.
Result<Tile> decode_band(std::span<const std::uint8_t> file, int level, int row, int chunk);

// Tile `t` cut from `band`, the band it lies in; nullopt when it is not that band's.
std::optional<Pixels> cut_tile(const Tile& band, TileRequest t);

using TileBands = BandCache<Tile>;
std::size_t band_bytes(const Tile& band);

using ReadFile = std::function<Result<std::vector<std::uint8_t>>()>;

// Tile `t` of the file `identity` names (its path, modification time and size), cut from its
// band in `bands`; the band is decoded from the bytes `read` gives only when it is not there.
Result<EncodedTile> render_tile(TileRequest t, TileBands& bands, const std::string& identity,
                                const ReadFile& read);

// The bands at full size that cover `reach` pixels on each side of the image's centre (as
// shown), decoded in one pass and kept in `bands` beside those a request makes: 1:1 is asked
// there first, and its tiles are then cut from memory. A JPEG's scanlines above a band are read
// once for all of them, not once a band. The bands already there are left as they are, and
// when all are there the file is not decoded. The number of bands added, or an error.
Result<int> decode_centre_bands(TileBands& bands, const std::string& identity, ImageSize reach,
                                const ReadFile& read);

}  // namespace pellory
