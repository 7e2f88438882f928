// The tile grid: what a tile URL asks for, where a tile lies at its level, and where a rectangle
// of the upright image lies in the pixels as a JPEG stores them.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "lib/pictures/pixel_ops.h"
#include "lib/pictures/tile_grid.h"

namespace pellory {
namespace {

// Three outcomes are told apart: ok without a tile means the URL asks for none, ok with a tile is
// a full request, and not ok is a malformed one. Half a request, such as a tile without its level,
// must fail and not pass as "no tile". Column and row come first in TileRequest, the level last,
// whatever the order in the query.
TEST(TileGrid, TileFromTheQuery) {
  struct Case {
    std::string query;
    bool ok;
    std::optional<TileRequest> tile;
  };
  const Case cases[] = {
      {"", true, std::nullopt},
      {"?w=1920&h=1080", true, std::nullopt},  // a rendition, not a tile
      {"?tile=0,0&level=0", true, TileRequest{0, 0, 0}},
      {"?level=3&tile=12,7", true, TileRequest{12, 7, 3}},
      {"?tile=3,4&level=7&v=2", true, TileRequest{3, 4, 7}},
      {"?tile=1,2&level=1#x", true, TileRequest{1, 2, 1}},
      {"#?tile=1,2&level=1", true, std::nullopt},
      {"?tile=1,2", false, std::nullopt},
      {"?level=1", false, std::nullopt},
      {"?tile=1&level=0", false, std::nullopt},
      {"?tile=1,&level=0", false, std::nullopt},
      {"?tile=,1&level=0", false, std::nullopt},
      {"?tile=-1,0&level=0", false, std::nullopt},
      {"?tile=1,2,3&level=0", false, std::nullopt},
      {"?tile=1,2&level=8", false, std::nullopt},
      {"?tile=1,2&level=10", false, std::nullopt},
      {"?tile=123456,0&level=0", false, std::nullopt},
      {"?tile=1%2C2&level=0", false, std::nullopt},
      {"?tile=1,2&level=", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = tile_request("pellory-file://localhost/%2Fa%2Fb.jpg" + c.query);
    // Stops the test on a mismatch, so that value() is not reached on a failed result.
    ASSERT_EQ(got.ok(), c.ok) << c.query;
    if (c.ok) {
      EXPECT_EQ(got.value(), c.tile) << c.query;
    }
  }
}

TEST(TileGrid, LevelsRoundUpAndTheLastTileIsWhatIsLeft) {
  // 1100 x 700: at level 0 three columns (512, 512, 76) and two rows (512, 188).
  const ImageSize image{1100, 700};
  EXPECT_EQ(level_size(image, 0), image);
  EXPECT_EQ(level_size(image, 1), (ImageSize{550, 350}));
  // Each level halves the size and rounds up: 1100 / 8 = 137.5 gives 138, and 700 / 8 = 87.5 gives
  // 88.
  EXPECT_EQ(level_size(image, 3), (ImageSize{138, 88}));
  // 20000 / 128 = 156.25 gives 157, while 6400 / 128 is exactly 50 and must not grow.
  EXPECT_EQ(level_size({20000, 6400}, 7), (ImageSize{157, 50}));
  struct Case {
    TileRequest t;
    // Empty when the tile lies outside its level. Level 3 is only 138 wide, so column 1 has
    // nothing to show there.
    std::optional<PixelRect> rect;
  };
  const Case cases[] = {
      {{0, 0, 0}, PixelRect{0, 0, 512, 512}},
      {{1, 0, 0}, PixelRect{512, 0, 512, 512}},
      {{2, 1, 0}, PixelRect{1024, 512, 76, 188}},
      {{3, 0, 0}, std::nullopt},
      {{0, 2, 0}, std::nullopt},
      {{1, 0, 1}, PixelRect{512, 0, 38, 350}},
      {{0, 0, 3}, PixelRect{0, 0, 138, 88}},
      {{1, 0, 3}, std::nullopt},
      {{0, 0, 8}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tile_rect(image, c.t), c.rect) << c.t.col << ',' << c.t.row << '@' << c.t.level;
  }
}

// Every pixel its own value, so that any misplaced one shows.
Pixels numbered(int w, int h) {
  Pixels p{w, h, 3, {}};
  p.data.resize(static_cast<std::size_t>(w) * h * 3);
  for (int i = 0; i < w * h; ++i) {
    // The pixel's index, low byte first: pixel 300 is stored as 44, 1. Values stay distinct up to
    // 65536 pixels.
    p.data[i * 3] = static_cast<std::uint8_t>(i);
    p.data[i * 3 + 1] = static_cast<std::uint8_t>(i >> 8);
    p.data[i * 3 + 2] = 7;
  }
  return p;
}

// Copies the rectangle row by row into a tightly packed picture. The rectangle must lie inside p,
// as nothing here clips it.
Pixels cut(const Pixels& p, PixelRect r) {
  Pixels out{r.width, r.height, p.channels, {}};
  for (int y = r.y; y < r.y + r.height; ++y) {
    const auto* from = p.data.data() + (static_cast<std::size_t>(y) * p.width + r.x) * p.channels;
    out.data.insert(out.data.end(), from, from + static_cast<std::size_t>(r.width) * p.channels);
  }
  return out;
}

TEST(TileGrid, StoredRectangleTurnedUprightIsTheShownOne) {
  // The sides differ so that an orientation that swaps width and height cannot pass unnoticed. The
  // fixed rectangles below fit both 13 x 7 and 7 x 13.
  const Pixels stored = numbered(13, 7);
  const PixelRect shown_rects[] = {{0, 0, 3, 2}, {2, 1, 4, 5}, {0, 0, 1, 1}};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const Pixels upright = apply_orientation(stored, orientation);
    const ImageSize shown{upright.width, upright.height};
    for (PixelRect r : shown_rects) {
      // The last rectangle sits in the bottom right corner of the upright image.
      if (r.width == 1) r = {shown.width - 1, shown.height - 1, 1, 1};
      // Cutting first and turning after must equal turning the whole picture and cutting after.
      // For a half turn (orientation 3), the shown 3 x 2 corner at 0,0 is stored at 10,5.
      const PixelRect s = stored_rect(r, shown, orientation);
      const Pixels turned = apply_orientation(cut(stored, s), orientation);
      const Pixels want = cut(upright, r);
      // Equal bytes alone would not prove the same shape.
      EXPECT_EQ(turned.width, want.width) << orientation;
      EXPECT_EQ(turned.data, want.data)
          << "orientation " << orientation << " at " << r.x << ',' << r.y;
    }
  }
}

}  // namespace
}  // namespace pellory
