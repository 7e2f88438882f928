// Tiles of an image past its fitted view: one square of the image at a level (see tile_grid.h),
// decoded from the file without the rest of the image where the kind allows (JPEG: skipped and
// cropped scanlines at a DCT scale; PNG: rows streamed up to the tile's last), so the memory a
// tile takes is the tile's, whatever the size of the image.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/image_sniff.h"
#include "lib/pixel_ops.h"
#include "lib/result.h"
#include "lib/tile_grid.h"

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

}  // namespace pellory
