#include "lib/pictures/tile_grid.h"

#include <algorithm>
#include <string>

#include "lib/pictures/exif_orientation.h"
#include "lib/pictures/url_query.h"

namespace pellory {

Result<std::optional<TileRequest>> tile_request(std::string_view url) {
  const auto query = query_values(url);
  const auto tile = query.get("tile");
  const auto level = query.get("level");
  if (!tile && !level) return std::optional<TileRequest>{};
  const Error wrong{"a tile needs tile=<col>,<row> and level=<0.." + std::to_string(kMaxTileLevel) +
                    ">"};
  if (!tile || !level) return wrong;
  const auto comma = tile->find(',');
  if (comma == std::string_view::npos) return wrong;
  // Columns and rows of a 30,000-pixel side at level 0 stay below 100; five digits are plenty.
  const auto col = plain_number(tile->substr(0, comma), 5);
  const auto row = plain_number(tile->substr(comma + 1), 5);
  const auto n = plain_number(*level, 1);
  if (!col || !row || !n || *n > kMaxTileLevel) return wrong;
  return std::optional<TileRequest>{TileRequest{*col, *row, *n}};
}

ImageSize level_size(ImageSize image, int level) {
  const long long f = 1LL << level;
  return {static_cast<int>((image.width + f - 1) / f),
          static_cast<int>((image.height + f - 1) / f)};
}

std::optional<PixelRect> tile_rect(ImageSize image, TileRequest t) {
  if (t.level < 0 || t.level > kMaxTileLevel || t.col < 0 || t.row < 0) return std::nullopt;
  const ImageSize at = level_size(image, t.level);
  const long long x = static_cast<long long>(t.col) * kTileSide;
  const long long y = static_cast<long long>(t.row) * kTileSide;
  if (x >= at.width || y >= at.height) return std::nullopt;
  return PixelRect{static_cast<int>(x), static_cast<int>(y),
                   static_cast<int>(std::min<long long>(kTileSide, at.width - x)),
                   static_cast<int>(std::min<long long>(kTileSide, at.height - y))};
}

PixelRect stored_rect(PixelRect r, ImageSize shown, int orientation) {
  // The shown image's far edges, for the mirrored axes.
  const int right = shown.width - r.x - r.width;
  const int bottom = shown.height - r.y - r.height;
  switch (orientation) {
    case 2:  // mirrored left to right
      return {right, r.y, r.width, r.height};
    case 3:  // half a turn
      return {right, bottom, r.width, r.height};
    case 4:  // mirrored top to bottom
      return {r.x, bottom, r.width, r.height};
    case 5:  // across the main diagonal
      return {r.y, r.x, r.height, r.width};
    case 6:  // stored a quarter turn anticlockwise: shown columns are stored rows from the bottom
      return {r.y, right, r.height, r.width};
    case 7:  // across the other diagonal
      return {bottom, right, r.height, r.width};
    case 8:  // stored a quarter turn clockwise
      return {bottom, r.x, r.height, r.width};
    default:
      return r;
  }
}

}  // namespace pellory
