// Tiles as PNG: what libpng (through GdkPixbuf's loader, which checks every CRC and the zlib
// stream) reads back is the tile's pixels exactly, at either effort, whatever the size.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/tile_png.h"

namespace pellory {
namespace {

Pixels pattern(int w, int h, int channels) {
  Pixels p{w, h, channels, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * channels)};
  std::uint32_t x = 12345;
  for (auto& v : p.data) {
    x = x * 1103515245u + 12345u;  // noise: nothing for deflate to find
    v = static_cast<std::uint8_t>(x >> 24);
  }
  return p;
}

// The PNG as libpng decodes it; width 0 when it refuses it.
Pixels read_back(const std::vector<std::uint8_t>& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  Pixels out;
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) &&
                  gdk_pixbuf_loader_close(loader, &error);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pb) {
    out.width = gdk_pixbuf_get_width(pb);
    out.height = gdk_pixbuf_get_height(pb);
    out.channels = gdk_pixbuf_get_n_channels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    const guint8* px = gdk_pixbuf_read_pixels(pb);
    const std::size_t row = static_cast<std::size_t>(out.width) * out.channels;
    for (int y = 0; y < out.height; ++y) {
      out.data.insert(out.data.end(), px + static_cast<std::size_t>(y) * stride,
                      px + static_cast<std::size_t>(y) * stride + row);
    }
  }
  g_object_unref(loader);
  return out;
}

TEST(TilePng, LibpngReadsBackTheSamePixels) {
  struct Case {
    int w, h, channels;
  };
  const Case cases[] = {{1, 1, 3},    {3, 2, 3}, {512, 512, 3},
                        {76, 188, 3}, {5, 7, 4}, {512, 300, 4}};
  for (const Case& c : cases) {
    for (const PngEffort effort : {PngEffort::Stored, PngEffort::Fast}) {
      const Pixels p = pattern(c.w, c.h, c.channels);
      const auto png = tile_png(p, effort);
      ASSERT_TRUE(png) << png.error();
      const Pixels back = read_back(png.value());
      const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + "x" +
                               std::to_string(c.channels) +
                               (effort == PngEffort::Stored ? " stored" : " fast");
      EXPECT_EQ(back.width, c.w) << what;
      EXPECT_EQ(back.height, c.h) << what;
      EXPECT_EQ(back.channels, c.channels) << what;
      EXPECT_TRUE(back.data == p.data) << what;
    }
  }
}

TEST(TilePng, RefusesWhatIsNoPicture) {
  const Pixels cases[] = {
      {0, 4, 3, {}},
      {4, 0, 3, {}},
      {2, 2, 2, std::vector<std::uint8_t>(8)},   // grey with alpha: never a tile's
      {2, 2, 3, std::vector<std::uint8_t>(11)},  // one byte short
  };
  for (const Pixels& p : cases)
    EXPECT_FALSE(tile_png(p, PngEffort::Fast)) << p.width << "x" << p.height;
}

}  // namespace
}  // namespace pellory
