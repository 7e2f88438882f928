// The grid of tiles an image is served in past its fitted view: level n is the image shrunk by
// 2^n (every side rounded up, as a JPEG decoder scales), cut into squares of kTileSide pixels
// from the top left. The last column and row are what is left. A tile is asked for with
// "?tile=<col>,<row>&level=<n>" after the encoded path of a local-file URL.
#pragma once

#include <optional>
#include <string_view>

#include "lib/base/result.h"
#include "lib/pictures/image_sniff.h"

namespace pellory {

inline constexpr int kTileSide = 512;
// 1/128: a level coarser than that is never sharper than a rendition of the screen.
inline constexpr int kMaxTileLevel = 7;

struct TileRequest {
  int col = 0;
  int row = 0;
  int level = 0;
  bool operator==(const TileRequest&) const = default;
};

// A rectangle of pixels: [x, x + width) x [y, y + height).
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// nullopt when the URL names no tile; the tile when "tile" and "level" are both well formed; an
// error when either is missing or malformed. A fragment ends the query; other parameters are
// ignored.
Result<std::optional<TileRequest>> tile_request(std::string_view url);

// The size of `image` at `level`: each side divided by 2^level, rounded up.
ImageSize level_size(ImageSize image, int level);

// The pixels tile `t` covers at its level, or nullopt when it lies outside the image.
std::optional<PixelRect> tile_rect(ImageSize image, TileRequest t);

// Where `shown` (a rectangle of the image as shown, of size `shown_size`) lies in the pixels as
// they are stored before EXIF `orientation` turns them upright.
PixelRect stored_rect(PixelRect shown, ImageSize shown_size, int orientation);

}  // namespace pellory
