#include "lib/tile_grid.h"

#include <algorithm>
#include <string>

#include "lib/exif_orientation.h"

namespace pellory {

namespace {

// Plain decimal digits, at most `digits` of them; nullopt otherwise.
std::optional<int> whole(std::string_view text, std::size_t digits) {
  if (text.empty() || text.size() > digits) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

Result<std::optional<TileRequest>> tile_request(std::string_view url) {
  const auto hash = url.find('#');
  if (hash != std::string_view::npos) url = url.substr(0, hash);
  const auto question = url.find('?');
  if (question == std::string_view::npos) return std::optional<TileRequest>{};
  std::string_view query = url.substr(question + 1);
  std::optional<std::string_view> tile;
  std::optional<std::string_view> level;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    if (key == "tile") tile = value;
    if (key == "level") level = value;
  }
  if (!tile && !level) return std::optional<TileRequest>{};
  const Error wrong{"a tile needs tile=<col>,<row> and level=<0.." + std::to_string(kMaxTileLevel) +
                    ">"};
  if (!tile || !level) return wrong;
  const auto comma = tile->find(',');
  if (comma == std::string_view::npos) return wrong;
  // Columns and rows of a 30,000-pixel side at level 0 stay below 100; five digits are plenty.
  const auto col = whole(tile->substr(0, comma), 5);
  const auto row = whole(tile->substr(comma + 1), 5);
  const auto n = whole(*level, 1);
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
