// The row-by-row PNG decoder against GdkPixbuf's PNG loader (libpng) on small files of every
// PNG kind, written here with every row filter: the same pixels, shrunk the same way.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/png_decoder.h"
#include "render/render_image.h"
#include "render_fixtures.h"

namespace pellory {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Kind {
  const char* name;
  int colour;  // PNG colour type
  int depth;
  Bytes palette = {};       // PLTE data
  Bytes transparency = {};  // tRNS data
  bool interlaced = false;
};

int samples_of(int colour) {
  return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
}

// Row y filtered with filter y % 5, so every filter meets every kind.
Bytes filtered_rows(const std::vector<Bytes>& rows, std::size_t bpp) {
  Bytes out;
  Bytes prior(rows.empty() ? 0 : rows[0].size(), 0);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    const Bytes& r = rows[y];
    const int filter = static_cast<int>(y % 5);
    out.push_back(static_cast<std::uint8_t>(filter));
    for (std::size_t i = 0; i < r.size(); ++i) {
      const int a = i >= bpp ? r[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
      int predicted = 0;
      if (filter == 1) predicted = a;
      if (filter == 2) predicted = b;
      if (filter == 3) predicted = (a + b) / 2;
      if (filter == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out.push_back(static_cast<std::uint8_t>(r[i] - predicted));
    }
    prior = r;
  }
  return out;
}

// A w x h PNG of `kind` whose samples follow a pattern with flat runs and noise, so that the
// filters and any clear key or palette entry all come into play.
Bytes make_png(const Kind& k, int w, int h) {
  const int bits = samples_of(k.colour) * k.depth;
  const std::size_t row_bytes = (static_cast<std::size_t>(w) * bits + 7) / 8;
  std::vector<Bytes> rows(static_cast<std::size_t>(h), Bytes(row_bytes));
  std::uint32_t noise = 12345;
  for (int y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < row_bytes; ++i) {
      noise = noise * 1103515245 + 12345;
      // The left part flat (zeros: the key and palette entry 0), the right part noise.
      rows[static_cast<std::size_t>(y)][i] =
          i < row_bytes / 3 ? 0 : static_cast<std::uint8_t>(noise >> 16 ^ (y * 7));
    }
  }
  Bytes ihdr;
  put32(ihdr, static_cast<std::uint32_t>(w));
  put32(ihdr, static_cast<std::uint32_t>(h));
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(k.depth), static_cast<std::uint8_t>(k.colour),
                           0, 0, static_cast<std::uint8_t>(k.interlaced ? 1 : 0)});
  Bytes raw;
  if (k.interlaced) {
    // Adam7's first pass holds every 8th pixel of every 8th row; the test images keep to data
    // that any sample value fits, so each pass is filled with the same pattern.
    static const int start_x[7] = {0, 4, 0, 2, 0, 1, 0}, start_y[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int step_x[7] = {8, 8, 4, 4, 2, 2, 1}, step_y[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < 7; ++pass) {
      const int pw = (w - start_x[pass] + step_x[pass] - 1) / step_x[pass];
      const int ph = (h - start_y[pass] + step_y[pass] - 1) / step_y[pass];
      if (pw <= 0 || ph <= 0) continue;
      const std::size_t pass_bytes = (static_cast<std::size_t>(pw) * bits + 7) / 8;
      std::vector<Bytes> pass_rows;
      for (int y = 0; y < ph; ++y) {
        const Bytes& full = rows[static_cast<std::size_t>(start_y[pass] + y * step_y[pass])];
        pass_rows.emplace_back(full.begin(), full.begin() + static_cast<long>(pass_bytes));
      }
      const Bytes f = filtered_rows(pass_rows, std::max(1, bits / 8));
      raw.insert(raw.end(), f.begin(), f.end());
    }
  } else {
    raw = filtered_rows(rows, static_cast<std::size_t>(std::max(1, bits / 8)));
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(packed_size);

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(png, "IHDR", ihdr);
  if (!k.palette.empty()) chunk(png, "PLTE", k.palette);
  if (!k.transparency.empty()) chunk(png, "tRNS", k.transparency);
  // Two IDAT chunks: the stream goes on across a chunk boundary.
  const std::size_t half = packed.size() / 2;
  chunk(png, "IDAT", Bytes(packed.begin(), packed.begin() + static_cast<long>(half)));
  chunk(png, "IDAT", Bytes(packed.begin() + static_cast<long>(half), packed.end()));
  chunk(png, "IEND", {});
  return png;
}

// The reference: GdkPixbuf's loader decodes the whole image, then the same shrink.
Pixels reference(const Bytes& png, ImageSize target) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader);
  Pixels full;
  if (p) {
    full = {gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p), gdk_pixbuf_get_n_channels(p), {}};
    for (int y = 0; y < full.height; ++y) {
      const guint8* row = gdk_pixbuf_read_pixels(p) + y * gdk_pixbuf_get_rowstride(p);
      full.data.insert(full.data.end(), row, row + full.width * full.channels);
    }
  }
  g_object_unref(loader);
  if (full.data.empty()) return full;
  return shrink_to(full, target);
}

Pixels without_alpha(const Pixels& p) {
  Pixels out{p.width, p.height, 3, {}};
  for (std::size_t i = 0; i < p.data.size(); i += 4) {
    out.data.insert(out.data.end(), p.data.begin() + static_cast<long>(i),
                    p.data.begin() + static_cast<long>(i) + 3);
  }
  return out;
}

bool all_opaque(const Pixels& p) {
  for (std::size_t i = 3; i < p.data.size(); i += 4) {
    if (p.data[i] != 255) return false;
  }
  return true;
}

Bytes grey_palette(int entries) {
  Bytes b;
  for (int i = 0; i < entries; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 255 / std::max(1, entries - 1));
    b.insert(b.end(), {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(i * 37)});
  }
  return b;
}

TEST(PngDecoder, EveryKindDecodesAsGdkPixbufDoes) {
  const Kind kinds[] = {
      {"grey 1", 0, 1},
      {"grey 2", 0, 2},
      {"grey 4", 0, 4},
      {"grey 8", 0, 8},
      {"grey 16", 0, 16},
      {"grey 8, clear key", 0, 8, {}, {0, 0}},
      {"grey 2, clear key", 0, 2, {}, {0, 0}},
      {"grey 16, clear key", 0, 16, {}, {0, 0}},
      {"rgb 8", 2, 8},
      {"rgb 16", 2, 16},
      {"rgb 8, clear key", 2, 8, {}, {0, 0, 0, 0, 0, 0}},
      {"rgb 16, clear key", 2, 16, {}, {0, 0, 0, 0, 0, 0}},
      {"palette 1", 3, 1, grey_palette(2)},
      {"palette 2", 3, 2, grey_palette(4)},
      {"palette 4", 3, 4, grey_palette(16)},
      {"palette 8", 3, 8, grey_palette(256)},
      {"palette 8, some entries clear", 3, 8, grey_palette(256), {0, 64, 128}},
      {"palette 8 of 10 entries (indices past it)", 3, 8, grey_palette(10)},
      {"palette 4, tRNS longer than the palette (ignored)", 3, 4, grey_palette(4), Bytes(8, 0)},
      {"grey + alpha 8", 4, 8},
      {"grey + alpha 16", 4, 16},
      {"rgba 8", 6, 8},
      {"rgba 16", 6, 16},
  };
  for (const Kind& k : kinds) {
    const Bytes png = make_png(k, 37, 23);
    for (const ImageSize target : {ImageSize{37, 23}, ImageSize{13, 8}}) {
      const std::string what = std::string(k.name) + " to " + std::to_string(target.width);
      const Pixels want = reference(png, target);
      ASSERT_FALSE(want.data.empty()) << what << ": GdkPixbuf cannot read the test file";
      const auto got = png_decode_shrunk(png, target);
      ASSERT_TRUE(got) << what;
      ASSERT_TRUE(*got) << what << ": " << got->error();
      const Pixels& p = got->value();
      EXPECT_EQ(p.width, target.width) << what;
      EXPECT_EQ(p.height, target.height) << what;
      if (want.channels == 4 && all_opaque(want)) {
        // Opaque to the last pixel: without alpha, so it is served as JPEG.
        EXPECT_EQ(p.channels, 3) << what;
        EXPECT_EQ(p.data, without_alpha(want).data) << what;
      } else {
        EXPECT_EQ(p.channels, want.channels) << what;
        EXPECT_EQ(p.data, want.data) << what;
      }
    }
  }
}

TEST(PngDecoder, InterlacedGoesToTheWholeImageDecoder) {
  const Bytes png = make_png({"rgb 8, interlaced", 2, 8, {}, {}, true}, 37, 23);
  EXPECT_FALSE(png_decode_shrunk(png, {13, 8}).has_value());
  // The rendition still comes, through GdkPixbuf.
  const auto r = render_image(png, {13, 13});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r.value().natural, (ImageSize{37, 23}));
  EXPECT_FALSE(r.value().original);
}

// A cut file gives the rows it has; damage the decoder can see is an error, as libpng makes it.
TEST(PngDecoder, CutOrDamagedFiles) {
  const Bytes good = make_png({"rgb 8", 2, 8}, 40, 40);
  const Pixels whole = png_decode_shrunk(good, {40, 40})->value();

  // Cut two thirds in: the top rows as decoded whole, the rest black.
  const Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3));
  const auto partial = png_decode_shrunk(cut, {40, 40});
  ASSERT_TRUE(partial && *partial) << (partial ? partial->error() : "interlaced?");
  const Pixels& p = partial->value();
  const std::size_t row = 40 * 3;
  EXPECT_TRUE(std::equal(p.data.begin(), p.data.begin() + 10 * row, whole.data.begin()));
  EXPECT_TRUE(std::all_of(p.data.end() - static_cast<long>(row), p.data.end(),
                          [](std::uint8_t v) { return v == 0; }));

  // The offset of the first IDAT chunk's data in the file.
  const std::size_t idat = [&] {
    for (std::size_t i = 8; i + 8 < good.size();) {
      const std::uint32_t n = static_cast<std::uint32_t>(good[i] << 24 | good[i + 1] << 16 |
                                                         good[i + 2] << 8 | good[i + 3]);
      if (std::string(good.begin() + static_cast<long>(i) + 4,
                      good.begin() + static_cast<long>(i) + 8) == "IDAT") {
        return i + 8;
      }
      i += 12 + n;
    }
    return std::size_t{0};
  }();
  ASSERT_GT(idat, 0u);
  struct Case {
    const char* name;
    Bytes file;
  };
  const auto damaged = [&](std::size_t at, std::uint8_t x) {
    Bytes b = good;
    b[at] ^= x;
    return b;
  };
  const Case cases[] = {
      {"pixel data changed (its chunk's check fails)", damaged(idat + 20, 0x5A)},
      {"header changed", damaged(16, 0x01)},
      {"cut before the first row", Bytes(good.begin(), good.begin() + static_cast<long>(idat))},
      {"not a PNG", Bytes(64, 0)},
  };
  for (const Case& c : cases) {
    const auto r = png_decode_shrunk(c.file, {20, 20});
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_FALSE(*r) << c.name;
  }

  // A filter type past the five, with the chunk's check made to match: an error.
  Bytes raw(1 + 40 * 3, 0);
  raw[0] = 9;
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(n);
  compress(packed.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(n);
  Bytes bad = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(bad, "IHDR", {0, 0, 0, 40, 0, 0, 0, 1, 8, 2, 0, 0, 0});
  chunk(bad, "IDAT", packed);
  chunk(bad, "IEND", {});
  const auto r = png_decode_shrunk(bad, {20, 1});
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(*r);
}

}  // namespace
}  // namespace pellory
