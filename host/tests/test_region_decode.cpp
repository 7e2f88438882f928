// Tiles decoded from the file alone against the same pixels of a whole decode: every tile of a
// JPEG (at each DCT scale and past it, in every EXIF orientation) and of a PNG (with and without
// alpha), edges and the last partial tiles included.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/pictures/exif_orientation.h"
#include "lib/pictures/pixel_ops.h"
#include "lib/pictures/tile_grid.h"
#include "render/jpeg_codec.h"
#include "render/region_decode.h"
#include "render_fixtures.h"

namespace pellory {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The parameter is a plain gpointer, so the same deleter serves both the pixbufs and the loader
// below.
struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

// Fine detail everywhere (a JPEG's blocks and chroma differ from each other), 1100 x 700: three
// columns and two rows of tiles at full size, the last ones partial. With alpha, a band of
// half-clear pixels and one fully clear.
Pixbuf detailed(int w, int h, bool alpha) {
  // gdk_pixbuf_new does not clear its buffer, so the loops below must set all the channels of
  // every pixel.
  Pixbuf p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h));
  const int n = gdk_pixbuf_get_n_channels(p.get());
  // Rows may be padded, so a row starts at y * stride, not at y * w * n.
  const int stride = gdk_pixbuf_get_rowstride(p.get());
  guint8* px = gdk_pixbuf_get_pixels(p.get());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      guint8* o = px + y * stride + x * n;
      // Unsigned arithmetic lets the products wrap without undefined behaviour; bits 7 to 14 of
      // the result become the green noise.
      const unsigned hash = (static_cast<unsigned>(x) * 2654435761u) ^ (y * 40503u);
      o[0] = static_cast<guint8>(x * 255 / w);
      o[1] = static_cast<guint8>((hash >> 7) & 0xFF);
      o[2] = static_cast<guint8>((x ^ y) * 3);
      // With h = 700, rows 0 to 232 are opaque, rows 233 to 465 have alpha 128, and the rest have
      // 200 with every seventh column at 0. Both tile rows at full size therefore hold pixels that
      // are not opaque. Clear pixels still get a colour, and the byte comparisons check that too.
      if (alpha) o[3] = y < h / 3 ? 255 : (y < 2 * h / 3 ? 128 : (x % 7 == 0 ? 0 : 200));
    }
  }
  return p;
}

// Copies w * n bytes of each row and drops the padding, because Pixels is compared as tightly
// packed data. Stopping at w * n also matters on the last row, which need not be a full stride
// long.
Pixels from_pixbuf(GdkPixbuf* p) {
  const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
  const int n = gdk_pixbuf_get_n_channels(p);
  const int stride = gdk_pixbuf_get_rowstride(p);
  Pixels out{w, h, n, {}};
  const guint8* px = gdk_pixbuf_read_pixels(p);
  for (int y = 0; y < h; ++y)
    out.data.insert(out.data.end(), px + y * stride, px + y * stride + w * n);
  return out;
}

// The file decoded whole by GdkPixbuf's loader: a decoder that is not ours.
Pixels loaded(const Bytes& file) {
  std::unique_ptr<GdkPixbufLoader, Unref> loader(gdk_pixbuf_loader_new());
  // Closing tells the loader that no more data will come and reports an incomplete file, so the
  // pixbuf is asked for only after both calls succeed.
  const bool fed = gdk_pixbuf_loader_write(loader.get(), file.data(), file.size(), nullptr) &&
                   gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* p = fed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!p) {
    // ASSERT macros return void and cannot be used in a function with a result, so the failure is
    // recorded here and the caller gets empty Pixels.
    ADD_FAILURE() << "the loader cannot read the fixture";
    return {};
  }
  // The pixbuf belongs to the loader, so its pixels are copied out before the loader is released
  // on return.
  return from_pixbuf(p);
}

// The rectangle must lie inside the image; nothing here clips it. Row y starts (y * width + x) *
// channels bytes in, so {512, 512, 88, 8} of a 600-wide RGB image starts at (512 * 600 + 512) * 3
// = 923136.
Pixels cut(const Pixels& p, PixelRect r) {
  Pixels out{r.width, r.height, p.channels, {}};
  for (int y = r.y; y < r.y + r.height; ++y) {
    const auto* from = p.data.data() + (static_cast<std::size_t>(y) * p.width + r.x) * p.channels;
    out.data.insert(out.data.end(), from, from + static_cast<std::size_t>(r.width) * p.channels);
  }
  return out;
}

// Every tile of `file` at `level` equals the same rectangle of `whole` (the image at that level,
// upright), pixel for pixel.
void expect_tiles_match(const Bytes& file, const Pixels& whole, int level,
                        const std::string& what) {
  const ImageSize at{whole.width, whole.height};
  int tiles = 0;
  for (int row = 0; row * kTileSide < at.height; ++row) {
    for (int col = 0; col * kTileSide < at.width; ++col) {
      // The ASSERTs below leave only this helper; the calling test goes on with its next level or
      // file.
      const TileRequest t{col, row, level};
      const auto tile = decode_tile(file, t);
      ASSERT_TRUE(tile) << what << " tile " << col << ',' << row << ": " << tile.error();
      // The last column and row are cut to what remains: with tiles of 512, an image of 1100 x 700
      // ends in a column 76 wide and a row 188 high.
      const PixelRect r{col * kTileSide, row * kTileSide,
                        std::min(kTileSide, at.width - col * kTileSide),
                        std::min(kTileSide, at.height - row * kTileSide)};
      const Pixels& got = tile.value().pixels;
      // The shape is checked apart from the data, since two different shapes can hold the same
      // number of bytes.
      ASSERT_EQ((ImageSize{got.width, got.height}), (ImageSize{r.width, r.height}))
          << what << " tile " << col << ',' << row;
      ASSERT_EQ(got.channels, whole.channels) << what;
      EXPECT_TRUE(got.data == cut(whole, r).data) << what << " tile " << col << ',' << row;
      ++tiles;
    }
  }
  // Past the last column and row there is no tile.
  const ImageSize cols_rows{(at.width + kTileSide - 1) / kTileSide,
                            (at.height + kTileSide - 1) / kTileSide};
  EXPECT_EQ(tiles, cols_rows.width * cols_rows.height) << what;
  EXPECT_FALSE(decode_tile(file, {cols_rows.width, 0, level})) << what;
  EXPECT_FALSE(decode_tile(file, {0, cols_rows.height, level})) << what;
}

TEST(RegionDecode, JpegTilesAreTheWholeDecodesPixelsAtEveryLevel) {
  const Bytes jpeg = encode_with_pixbuf(detailed(1100, 700, false).get(), "jpeg");
  ASSERT_FALSE(jpeg.empty());
  for (int level = 0; level <= 3; ++level) {
    // The scale is given in eighths: levels 0 to 3 ask for 8, 4, 2 and 1, which are full size,
    // 1/2, 1/4 and 1/8.
    auto whole = jpeg_decode_scaled(jpeg, 8 >> level);
    ASSERT_TRUE(whole) << whole.error();
    expect_tiles_match(jpeg, whole.value(), level, "level " + std::to_string(level));
  }
  // Past 1/8 the DCT scale is averaged down further.
  auto eighth = jpeg_decode_scaled(jpeg, 1);
  ASSERT_TRUE(eighth);
  // Level n shrinks by 2 to the n: 1/8 averaged by 2 is 1/16, level 4, and averaged by 16 is
  // 1/128, level 7.
  expect_tiles_match(jpeg, box_reduce(eighth.value(), 2), 4, "level 4");
  expect_tiles_match(jpeg, box_reduce(eighth.value(), 16), 7, "level 7");
}

TEST(RegionDecode, TurnedJpegTilesAreTheUprightImages) {
  const Bytes plain = encode_with_pixbuf(detailed(1100, 700, false).get(), "jpeg");
  // The expected pixels come from the file without the orientation tag, decoded whole and then
  // turned, so a tile must pick the right stored pixels and turn them the same way.
  auto stored = jpeg_decode_scaled(plain, 8);
  auto half = jpeg_decode_scaled(plain, 4);
  ASSERT_TRUE(stored && half);
  for (int orientation = 2; orientation <= 8; ++orientation) {
    const Bytes turned = jpeg_with_orientation(plain, orientation);
    // Checks the fixture first: without a readable tag the tiles would be compared with the wrong
    // image.
    ASSERT_EQ(jpeg_exif_orientation(turned), orientation);
    const auto tile = decode_tile(turned, {0, 0, 0});
    ASSERT_TRUE(tile) << tile.error();
    const ImageSize natural =
        orientation_swaps_axes(orientation) ? ImageSize{700, 1100} : ImageSize{1100, 700};
    EXPECT_EQ(tile.value().natural, natural) << orientation;
    const std::string what = "orientation " + std::to_string(orientation);
    expect_tiles_match(turned, apply_orientation(stored.value(), orientation), 0, what);
    expect_tiles_match(turned, apply_orientation(half.value(), orientation), 1, what + ", level 1");
  }
}

TEST(RegionDecode, PngTilesAreTheLoadersPixels) {
  for (const bool alpha : {false, true}) {
    const Bytes png = encode_with_pixbuf(detailed(1100, 700, alpha).get(), "png");
    const Pixels whole = loaded(png);
    ASSERT_EQ(whole.channels, alpha ? 4 : 3);
    const std::string what = alpha ? "rgba" : "rgb";
    expect_tiles_match(png, whole, 0, what);
    // A PNG has no DCT scale, so the expected levels are plain averages of the full image, by 2
    // for level 1 and by 8 for level 3.
    expect_tiles_match(png, box_reduce(whole, 2), 1, what + ", level 1");
    expect_tiles_match(png, box_reduce(whole, 8), 3, what + ", level 3");
  }
}

TEST(RegionDecode, TilesCutFromBandsAreTheTilesAndEachBandIsReadOnce) {
  const Bytes turned =
      jpeg_with_orientation(encode_with_pixbuf(detailed(1100, 700, false).get(), "jpeg"), 6);
  const Bytes png = encode_with_pixbuf(detailed(1100, 700, true).get(), "png");
  // Six tiles across at full size: two bands a row.
  const Bytes wide = encode_with_pixbuf(detailed(2600, 600, false).get(), "jpeg");
  for (const auto& [name, file] :
       {std::pair{"turned jpeg", turned}, std::pair{"png", png}, std::pair{"wide jpeg", wide}}) {
    // The budget is 64 MiB. The largest image here is 2600 x 600 x 3, under 5 million bytes, so no
    // band should have to make room for another and upset the count of reads.
    TileBands bands(64 << 20, band_bytes);
    int reads = 0;
    const auto read = [&, f = &file]() -> Result<Bytes> {
      ++reads;
      return *f;
    };
    int bands_seen = 0;
    for (int level : {0, 1}) {
      // This decodes straight from the file, without the bands, so it does not add to reads.
      const auto natural = decode_tile(file, {0, 0, level}).value().natural;
      const ImageSize at = level_size(natural, level);
      const int cols = (at.width + kTileSide - 1) / kTileSide;
      for (int row = 0; row * kTileSide < at.height; ++row) {
        // Counts the bands of this row, rounded up. The wide image has 6 columns and 2 rows at
        // level 0, so 4 bands, and 3 columns and 1 row at level 1, so 1 more: 5 reads in all.
        bands_seen += (cols + kBandTiles - 1) / kBandTiles;
        for (int col = 0; col < cols; ++col) {
          const TileRequest t{col, row, level};
          auto from_band = render_tile(t, bands, "the file", read);
          auto alone = render_tile(file, t);
          ASSERT_TRUE(from_band && alone) << name;
          // The encoded bytes are compared, so both paths must give the same pixels and encode
          // them the same way.
          EXPECT_TRUE(from_band.value().bytes == alone.value().bytes)
              << name << " tile " << col << ',' << row << '@' << level;
        }
      }
      // Past the right edge, in a band that is there: refused without a read.
      if (cols % kBandTiles != 0) {
        EXPECT_FALSE(render_tile({cols, 0, level}, bands, "the file", read)) << name;
      }
    }
    // A larger count means a band was decoded again for a later tile, or the refused tile caused a
    // read.
    EXPECT_EQ(reads, bands_seen) << name;
  }
}

TEST(RegionDecode, CentreBandsDecodedAheadServeTheirTilesWithoutAnotherRead) {
  const Bytes turned =
      jpeg_with_orientation(encode_with_pixbuf(detailed(1100, 700, false).get(), "jpeg"), 6);
  const Bytes png = encode_with_pixbuf(detailed(1100, 700, true).get(), "png");
  const Bytes wide = encode_with_pixbuf(detailed(2600, 600, false).get(), "jpeg");
  struct Case {
    const char* name;
    const Bytes& file;
    // How far the area reaches to each side of the image's centre, in full-size pixels.
    ImageSize reach;
    int bands;                        // decoded ahead
    std::vector<TileRequest> inside;  // tiles cut from them
    TileRequest outside;              // a tile of a band not decoded ahead
  };
  // The PNG's centre is (550, 350), so 100 either way covers y 250 to 450, tile row 0 alone. Its
  // tile {2, 0} starts at x 1024, outside that area, but comes along because bands are decoded
  // whole. The wide image's area runs from x 276 to 2324 and past both its top and bottom. Its
  // outside tile is at level 1, as only full-size bands are decoded ahead.
  const Case cases[] = {
      // Shown 700 x 1100: the centre (350, 550) +-100 touches tile rows 0 and 1.
      {"turned jpeg",
       turned,
       {100, 100},
       2,
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
       {0, 2, 0}},
      {"png", png, {100, 100}, 1, {{0, 0, 0}, {2, 0, 0}}, {0, 1, 0}},
      // Two bands across, both rows; nothing left out.
      {"wide jpeg", wide, {1024, 512}, 4, {{0, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    TileBands bands(64 << 20, band_bytes);
    int reads = 0;
    const auto read = [&reads, f = &c.file]() -> Result<Bytes> {
      ++reads;
      return *f;
    };
    const auto added = decode_centre_bands(bands, "the file", c.reach, read);
    ASSERT_TRUE(added) << c.name << ": " << added.error();
    EXPECT_EQ(added.value(), c.bands) << c.name;
    // The same call again finds its bands held and adds none.
    EXPECT_EQ(decode_centre_bands(bands, "the file", c.reach, read).value(), 0) << c.name;
    // Decoding ahead reads the file too, so the count starts afresh to cover only the tiles.
    reads = 0;
    for (const TileRequest& t : c.inside) {
      auto from_ahead = render_tile(t, bands, "the file", read);
      auto alone = render_tile(c.file, t);
      ASSERT_TRUE(from_ahead && alone) << c.name;
      EXPECT_TRUE(from_ahead.value().bytes == alone.value().bytes)
          << c.name << " tile " << t.col << ',' << t.row;
    }
    EXPECT_EQ(reads, 0) << c.name << ": a band decoded ahead was decoded again";
    EXPECT_TRUE(render_tile(c.outside, bands, "the file", read)) << c.name;
    // The tile outside needs its own band, which costs exactly one read.
    EXPECT_EQ(reads, 1) << c.name;
    // Another file's bands are its own.
    EXPECT_EQ(decode_centre_bands(bands, "another file", c.reach, read).value(), c.bands) << c.name;
  }
  // What cannot be cut into tiles says so, and adds nothing.
  TileBands bands(64 << 20, band_bytes);
  const Bytes bmp = encode_with_pixbuf(detailed(64, 48, false).get(), "bmp");
  for (const Bytes& file : {bmp, Bytes{'x'}, Bytes(wide.begin(), wide.begin() + 20)}) {
    EXPECT_FALSE(decode_centre_bands(bands, "f", {100, 100}, [&] { return Result<Bytes>(file); }));
  }
  EXPECT_EQ(bands.used_bytes(), 0u);
}

TEST(RegionDecode, BoxReduceAveragesWhatEachPixelCovers) {
  // 3 x 3 grey by 2: a whole square, then the cut column, row and corner.
  Pixels p{3, 3, 1, {0, 10, 200, 20, 30, 100, 50, 51, 7}};
  // Each sum is divided by the pixels really covered, and halves round up: (0 + 10 + 20 + 30) / 4
  // = 15, (200 + 100) / 2 = 150, (50 + 51) / 2 = 50.5, giving 51, and the corner 7 stays.
  const Pixels r = box_reduce(p, 2);
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height, 2);
  EXPECT_EQ(r.data, (std::vector<std::uint8_t>{15, 150, 51, 7}));
  // Channels stay apart.
  Pixels rgb{2, 1, 3, {10, 0, 255, 20, 255, 255}};
  EXPECT_EQ(box_reduce(rgb, 2).data, (std::vector<std::uint8_t>{15, 128, 255}));
}

TEST(RegionDecode, WhatCannotBeTiledIsAnError) {
  const Bytes jpeg = encode_with_pixbuf(detailed(64, 48, false).get(), "jpeg");
  const Bytes bmp = encode_with_pixbuf(detailed(64, 48, false).get(), "bmp");
  struct Case {
    const char* what;
    Bytes file;
    TileRequest t;
  };
  // The JPEG is 64 x 48, a single tile, so column 1 is already outside.
  const Case cases[] = {
      {"empty", {}, {0, 0, 0}},
      {"not an image", {'h', 'e', 'l', 'l', 'o'}, {0, 0, 0}},
      {"another kind", bmp, {0, 0, 0}},
      {"outside", jpeg, {1, 0, 0}},
      {"cut in its header", Bytes(jpeg.begin(), jpeg.begin() + 20), {0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(decode_tile(c.file, c.t)) << c.what;
  }
}

TEST(RegionDecode, EncodedTilesKeepEveryPixel) {
  const Bytes jpeg = encode_with_pixbuf(detailed(600, 520, false).get(), "jpeg");
  // Tile (1, 1) is the corner one, 600 - 512 = 88 wide and 520 - 512 = 8 high.
  const auto tile = render_tile(jpeg, {1, 1, 0});
  ASSERT_TRUE(tile) << tile.error();
  // The tile of a JPEG is sent as PNG, which is lossless, so the pixels read back below can be
  // compared exactly.
  EXPECT_EQ(tile.value().media_type, "image/png");
  // The natural size is that of the whole image, not of the tile.
  EXPECT_EQ(tile.value().natural, (ImageSize{600, 520}));
  auto whole = jpeg_decode_scaled(jpeg, 8);
  ASSERT_TRUE(whole);
  const Pixels back = loaded(tile.value().bytes);
  EXPECT_EQ(back.width, 88);
  EXPECT_EQ(back.height, 8);
  EXPECT_TRUE(back.data == cut(whole.value(), {512, 512, 88, 8}).data);
}

}  // namespace
}  // namespace pellory
