// Rendition sizes: what fits a box, the DCT scale chosen for a JPEG, and the size limits.
#include <gtest/gtest.h>

#include "lib/pictures/rendition_geometry.h"

namespace pellory {
namespace {

struct FitCase {
  ImageSize image, box, fit;
};

TEST(RenditionGeometry, FitInside) {
  const FitCase cases[] = {
      {{6000, 4000}, {1920, 1080}, {1620, 1080}},  // height limits
      {{4000, 6000}, {1920, 1080}, {720, 1080}},
      {{6000, 2000}, {1920, 1080}, {1920, 640}},   // width limits
      {{1920, 1080}, {1920, 1080}, {1920, 1080}},  // exactly the box
      {{800, 600}, {1920, 1080}, {800, 600}},      // never enlarged
      {{3000, 3000}, {256, 256}, {256, 256}},
      {{30000, 1}, {256, 256}, {256, 1}},  // a sliver keeps one pixel
      {{1, 30000}, {256, 256}, {1, 256}},
      {{1001, 1000}, {100, 100}, {100, 100}},  // rounded, not cut
      {{2000, 1333}, {1000, 1000}, {1000, 667}},
      {{5, 3}, {1, 1}, {1, 1}},
      {{30000, 30000}, {16384, 16384}, {16384, 16384}},
  };
  for (const auto& c : cases) {
    const ImageSize got = fit_inside(c.image, c.box);
    EXPECT_EQ(got, c.fit) << c.image.width << "x" << c.image.height << " in " << c.box.width << "x"
                          << c.box.height << " gave " << got.width << "x" << got.height;
    EXPECT_LE(got.width, c.box.width);
    EXPECT_LE(got.height, c.box.height);
  }
}

struct ScaleCase {
  ImageSize image, target;
  int eighths;
};

TEST(RenditionGeometry, JpegScaleIsTheSmallestThatCovers) {
  const ScaleCase cases[] = {
      {{6000, 4000}, {1620, 1080}, 3},  // 2250x1500; 2/8 would be 1500x1000, too small
      {{6000, 4000}, {1500, 1000}, 2},  // exactly a quarter
      {{6000, 4000}, {1501, 1000}, 3},
      {{6000, 4000}, {256, 171}, 1},
      {{6000, 4000}, {6000, 4000}, 8},
      {{6000, 4000}, {5999, 3999}, 8},
      {{9, 9}, {2, 2}, 1},  // 1/8 of 9 rounds up to 2
      {{9, 9}, {3, 3}, 2},
      {{7, 7}, {1, 1}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jpeg_scale_eighths(c.image, c.target), c.eighths)
        << c.image.width << "x" << c.image.height << " for " << c.target.width << "x"
        << c.target.height;
    const ImageSize s = jpeg_scaled(c.image, jpeg_scale_eighths(c.image, c.target));
    EXPECT_GE(s.width, c.target.width);
    EXPECT_GE(s.height, c.target.height);
  }
}

TEST(RenditionGeometry, SizeLimits) {
  EXPECT_TRUE(acceptable_size({6000, 4000}));
  EXPECT_TRUE(acceptable_size({30000, 3333}));
  EXPECT_TRUE(acceptable_size({10000, 10000}));  // exactly 100 MP
  EXPECT_FALSE(acceptable_size({10000, 10001}));
  EXPECT_FALSE(acceptable_size({30001, 10}));
  EXPECT_FALSE(acceptable_size({10, 30001}));
  EXPECT_FALSE(acceptable_size({0, 10}));
  EXPECT_FALSE(acceptable_size({65535, 65535}));  // the JPEG maximum: overflows int products
}

}  // namespace
}  // namespace pellory
