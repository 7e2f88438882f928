// Pixel operations after decoding: orientation and the area-average shrink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/pictures/pixel_ops.h"

namespace pellory {
namespace {

// One channel per pixel keeps the tables readable: each value names its stored position.
Pixels grid(int w, int h, std::vector<std::uint8_t> values) {
  return Pixels{w, h, 1, std::move(values)};
}

struct TurnCase {
  int orientation;
  int width, height;
  std::vector<std::uint8_t> upright;
};

TEST(PixelOps, OrientationTurnsEveryWayExifDefines) {
  // Stored 3x2:  1 2 3
  //              4 5 6
  const TurnCase cases[] = {
      {1, 3, 2, {1, 2, 3, 4, 5, 6}}, {2, 3, 2, {3, 2, 1, 6, 5, 4}},
      {3, 3, 2, {6, 5, 4, 3, 2, 1}}, {4, 3, 2, {4, 5, 6, 1, 2, 3}},
      {5, 2, 3, {1, 4, 2, 5, 3, 6}}, {6, 2, 3, {4, 1, 5, 2, 6, 3}},
      {7, 2, 3, {6, 3, 5, 2, 4, 1}}, {8, 2, 3, {3, 6, 2, 5, 1, 4}},
      {0, 3, 2, {1, 2, 3, 4, 5, 6}},  // not a valid value: as stored
      {9, 3, 2, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    const Pixels out = apply_orientation(grid(3, 2, {1, 2, 3, 4, 5, 6}), c.orientation);
    EXPECT_EQ(out.width, c.width) << c.orientation;
    EXPECT_EQ(out.height, c.height) << c.orientation;
    EXPECT_EQ(out.data, c.upright) << c.orientation;
  }
}

TEST(PixelOps, OrientationKeepsChannelsTogether) {
  Pixels rgb{2, 1, 3, {10, 20, 30, 40, 50, 60}};
  const Pixels out = apply_orientation(rgb, 6);
  EXPECT_EQ(out.width, 1);
  EXPECT_EQ(out.height, 2);
  EXPECT_EQ(out.data, (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}));
  const Pixels half = apply_orientation(rgb, 3);
  EXPECT_EQ(half.data, (std::vector<std::uint8_t>{40, 50, 60, 10, 20, 30}));
}

TEST(PixelOps, ShrinkAveragesTheCoveredArea) {
  // 4x2 to 2x1: each result pixel is the mean of a 2x2 block.
  Pixels blocks = grid(4, 2, {0, 100, 200, 200, 40, 60, 0, 40});
  EXPECT_EQ(shrink_to(blocks, {2, 1}).data, (std::vector<std::uint8_t>{50, 110}));
  // 3 to 2: the middle pixel is shared half and half.
  EXPECT_EQ(shrink_to(grid(3, 1, {0, 90, 180}), {2, 1}).data, (std::vector<std::uint8_t>{30, 150}));
  // Same size: unchanged.
  EXPECT_EQ(shrink_to(grid(3, 1, {7, 8, 9}), {3, 1}).data, (std::vector<std::uint8_t>{7, 8, 9}));
}

TEST(PixelOps, ShrinkOfAFineCheckerboardIsGreyNotAliased) {
  // Every other pixel black and white: a point sampler would give all black or all white.
  const int w = 64, h = 48;
  Pixels board{w, h, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) board.data[(y * w + x) * 3 + c] = (x + y) % 2 ? 255 : 0;
    }
  }
  for (const ImageSize target : {ImageSize{8, 6}, ImageSize{7, 5}, ImageSize{1, 1}}) {
    const Pixels out = shrink_to(board, target);
    ASSERT_EQ(out.data.size(), static_cast<std::size_t>(target.width) * target.height * 3);
    for (std::uint8_t v : out.data) {
      EXPECT_NEAR(v, 128, 20) << target.width << "x" << target.height;
    }
  }
}

// A clear pixel's colour must not tint the result: colours are weighted by alpha.
TEST(PixelOps, ShrinkWeighsColoursByAlpha) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> rgba;  // one row
    ImageSize target;
    std::vector<std::uint8_t> want;
  };
  const Case cases[] = {
      {"clear black beside opaque white",
       {0, 0, 0, 0, 255, 255, 255, 255},
       {1, 1},
       {255, 255, 255, 128}},
      {"half-clear red beside opaque blue",
       {255, 0, 0, 128, 0, 0, 255, 255},
       {1, 1},
       {85, 0, 170, 192}},
      {"all clear stays clear", {10, 20, 30, 0, 40, 50, 60, 0}, {1, 1}, {0, 0, 0, 0}},
      {"opaque averages as without alpha",
       {0, 90, 180, 255, 100, 10, 20, 255},
       {1, 1},
       {50, 50, 100, 255}},
  };
  for (const Case& c : cases) {
    const Pixels in{static_cast<int>(c.rgba.size() / 4), 1, 4, c.rgba};
    EXPECT_EQ(shrink_to(in, c.target).data, c.want) << c.name;
  }
}

// Three channels take an integer path of their own; opaque four-channel pixels take the float
// one. Both must give the same area average, to within rounding, at any ratio.
TEST(PixelOps, ThreeChannelShrinkMatchesTheFloatShrinkOfOpaquePixels) {
  struct Case {
    ImageSize source, target;
  };
  const Case cases[] = {
      {{2250, 150}, {1521, 101}}, {{97, 61}, {13, 7}}, {{300, 200}, {299, 199}},
      {{64, 64}, {1, 1}},         {{5, 400}, {5, 3}},  {{1000, 3}, {17, 3}},
      {{31, 29}, {31, 29}},
  };
  std::uint32_t seed = 12345;
  for (const Case& c : cases) {
    const std::size_t n = static_cast<std::size_t>(c.source.width) * c.source.height;
    Pixels rgb{c.source.width, c.source.height, 3, std::vector<std::uint8_t>(n * 3)};
    Pixels rgba{c.source.width, c.source.height, 4, std::vector<std::uint8_t>(n * 4)};
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t ch = 0; ch < 3; ++ch) {
        seed = seed * 1103515245u + 12345u;
        // Noise over smooth bands: sums near the largest values and rounding cases both occur.
        const auto v = static_cast<std::uint8_t>((i % 7 == 0) ? 255 : (seed >> 16) & 0xff);
        rgb.data[i * 3 + ch] = v;
        rgba.data[i * 4 + ch] = v;
      }
      rgba.data[i * 4 + 3] = 255;
    }
    const Pixels fast = shrink_to(rgb, c.target);
    const Pixels slow = shrink_to(rgba, c.target);
    ASSERT_EQ(fast.width, c.target.width);
    ASSERT_EQ(fast.height, c.target.height);
    int worst = 0;
    for (std::size_t i = 0; i < fast.data.size() / 3; ++i) {
      for (std::size_t ch = 0; ch < 3; ++ch) {
        worst = std::max(worst, std::abs(int{fast.data[i * 3 + ch]} - int{slow.data[i * 4 + ch]}));
      }
    }
    EXPECT_LE(worst, 1) << c.source.width << "x" << c.source.height << " to " << c.target.width
                        << "x" << c.target.height;
  }
}

// Fed row by row, a decoder cut short: the rows it gave, then zeros; rows past the end ignored.
TEST(PixelOps, RowShrinkerFillsRowsNeverGivenWithZeros) {
  RowShrinker cut({2, 4}, {1, 2}, 1);
  const std::uint8_t row[2] = {100, 200};
  cut.add_row(row);
  cut.add_row(row);
  EXPECT_EQ(cut.rows_added(), 2);
  EXPECT_EQ(cut.finish().data, (std::vector<std::uint8_t>{150, 0}));

  RowShrinker over({2, 2}, {1, 1}, 1);
  for (int i = 0; i < 3; ++i) over.add_row(row);
  EXPECT_EQ(over.rows_added(), 2);
  EXPECT_EQ(over.finish().data, (std::vector<std::uint8_t>{150}));
}

}  // namespace
}  // namespace pellory
