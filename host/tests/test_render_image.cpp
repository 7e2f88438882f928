// Renditions of real small images of every kind, made here with GdkPixbuf's own encoders and
// read back with its decoders: size, orientation, transparency, and refusal of bad files.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/pictures/exif_orientation.h"
#include "png_chunks.h"
#include "render/render_image.h"
#include "render_fixtures.h"

namespace pellory {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Deleter that gives back one GObject reference. std::unique_ptr does not run it for a null
// pointer, so a Pixbuf may be empty, as load() returns it when nothing was decoded.
struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

// Channels are int, not guint8, so that near() can subtract them without wrapping. Alpha defaults
// to 255, which makes the three-value colours below opaque.
struct Rgba {
  int r, g, b, a = 255;
};
const Rgba kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Four quadrants: red, green above; blue, white below. With alpha, the red one is half clear.
Pixbuf quadrants(int w, int h, bool alpha) {
  // gdk_pixbuf_new leaves the pixels uninitialised; the loops below write every one of them, with
  // 3 bytes per pixel or 4 with alpha.
  Pixbuf p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h));
  const int n = gdk_pixbuf_get_n_channels(p.get());
  // Rows may be padded, so a row starts at y * stride, not at y * w * n.
  const int stride = gdk_pixbuf_get_rowstride(p.get());
  guint8* px = gdk_pixbuf_get_pixels(p.get());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // With an odd side the division rounds down and the right or bottom half gets the extra
      // pixel: w = 5 gives 2 columns on the left and 3 on the right.
      const bool right = x >= w / 2, bottom = y >= h / 2;
      Rgba c = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
      if (alpha && !right && !bottom) c.a = 128;
      guint8* q = px + y * stride + x * n;
      q[0] = static_cast<guint8>(c.r);
      q[1] = static_cast<guint8>(c.g);
      q[2] = static_cast<guint8>(c.b);
      if (alpha) q[3] = static_cast<guint8>(c.a);
    }
  }
  return p;
}

// Looks for a format GdkPixbuf both knows and can encode. Which ones are there depends on the
// loaders installed, so it is asked at run time.
bool can_write(const char* format) {
  GSList* formats = gdk_pixbuf_get_formats();
  bool found = false;
  for (GSList* f = formats; f; f = f->next) {
    auto* fmt = static_cast<GdkPixbufFormat*>(f->data);
    gchar* name = gdk_pixbuf_format_get_name(fmt);
    if (std::string(name) == format && gdk_pixbuf_format_is_writable(fmt)) found = true;
    // The name is a fresh copy that belongs to the caller, so it is freed on each turn.
    g_free(name);
  }
  // Frees the list's nodes but not the formats they point to, which belong to GdkPixbuf.
  g_slist_free(formats);
  return found;
}

// Decodes a whole file held in memory. The result is empty if the loader produced no picture, so
// tests assert it before they read a size or a pixel.
Pixbuf load(const Bytes& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
  // Closing tells the loader that no more data follows and must come before the loader is
  // released. It is done before the pixbuf is fetched, so the decode has ended by then.
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader);
  // The loader owns the pixbuf it hands out. Without a reference of our own, the unref of the
  // loader below would free it; Unref later gives this one back.
  if (p) g_object_ref(p);
  g_object_unref(loader);
  return Pixbuf(p);
}

// x and y must lie inside the image; they are not checked. An image without alpha reads as 255, so
// a decoded JPEG can be compared with the opaque colours above.
Rgba pixel(GdkPixbuf* p, int x, int y) {
  const int n = gdk_pixbuf_get_n_channels(p);
  const guint8* q = gdk_pixbuf_read_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * n;
  return {q[0], q[1], q[2], n == 4 ? q[3] : 255};
}

::testing::AssertionResult near(Rgba got, Rgba want, int tolerance = 40) {
  // Each channel is compared by itself. The default of 40 leaves room for JPEG loss and scaling:
  // 225,20,15 passes as red (off by 30, 20 and 15), while 210,0,0 fails by 45.
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got " << got.r << "," << got.g << "," << got.b << "," << got.a << " want " << want.r
         << "," << want.g << "," << want.b << "," << want.a;
}

// The box limits both sides and the proportions stay: 200/800 is smaller than 200/600, so the
// scale is 1/4 and 800x600 becomes 200x150.
TEST(RenderImage, JpegShrinksToTheBoxWithItsColoursInPlace) {
  const Bytes jpeg = encode_with_pixbuf(quadrants(800, 600, false).get(), "jpeg");
  const auto r = render_image(jpeg, {200, 200});
  // ASSERT, not EXPECT: it leaves the test here on an error, before value() is called on a result
  // that has none.
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r.value().original);
  EXPECT_EQ(r.value().media_type, "image/jpeg");
  // The natural size is that of the source, not of the shrunken picture.
  EXPECT_EQ(r.value().natural, (ImageSize{800, 600}));
  Pixbuf out = load(r.value().bytes);
  ASSERT_TRUE(out);
  EXPECT_EQ(gdk_pixbuf_get_width(out.get()), 200);
  EXPECT_EQ(gdk_pixbuf_get_height(out.get()), 150);
  // The four points are the centres of the 100x75 quadrants, far from the borders, where scaling
  // and JPEG blend neighbouring colours.
  EXPECT_TRUE(near(pixel(out.get(), 50, 37), kRed));
  EXPECT_TRUE(near(pixel(out.get(), 150, 37), kGreen));
  EXPECT_TRUE(near(pixel(out.get(), 50, 112), kBlue));
  EXPECT_TRUE(near(pixel(out.get(), 150, 112), kWhite));
}

// The box equals the image exactly, so this also pins the boundary: equal sides count as fitting.
TEST(RenderImage, JpegThatFitsIsServedAsItIs) {
  const Bytes jpeg = encode_with_pixbuf(quadrants(300, 200, false).get(), "jpeg");
  const auto r = render_image(jpeg, {300, 200});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r.value().original);
  // For an original the result carries no bytes; whoever asked still holds the file and serves
  // that.
  EXPECT_TRUE(r.value().bytes.empty());
  EXPECT_EQ(r.value().media_type, "image/jpeg");
  EXPECT_EQ(r.value().natural, (ImageSize{300, 200}));
}

// What one EXIF orientation must give once the picture is upright. The two top colours are enough
// to tell all the orientations apart, since no two cases share the same pair.
struct TurnCase {
  int orientation;
  ImageSize size;  // upright
  Rgba top_left, top_right;
};

TEST(RenderImage, ExifOrientationIsApplied) {
  // Stored 80x40: red green / blue white. Even when it fits, a turned image is re-encoded.
  const Bytes stored = encode_with_pixbuf(quadrants(80, 40, false).get(), "jpeg");
  // Orientation 1, which means no turn, is left out. Values 5 to 8 swap the sides. Value 6 turns
  // the stored picture a quarter clockwise: its left column, red over blue, becomes the top row,
  // blue then red, and 80x40 becomes 40x80.
  const TurnCase cases[] = {
      {2, {80, 40}, kGreen, kRed},   {3, {80, 40}, kWhite, kBlue}, {4, {80, 40}, kBlue, kWhite},
      {5, {40, 80}, kRed, kBlue},    {6, {40, 80}, kBlue, kRed},   {7, {40, 80}, kWhite, kGreen},
      {8, {40, 80}, kGreen, kWhite},
  };
  for (const auto& c : cases) {
    const auto r = render_image(jpeg_with_orientation(stored, c.orientation), {1000, 1000});
    ASSERT_TRUE(r) << c.orientation << ": " << r.error();
    EXPECT_FALSE(r.value().original) << c.orientation;
    EXPECT_EQ(r.value().natural, c.size) << c.orientation;
    Pixbuf out = load(r.value().bytes);
    ASSERT_TRUE(out);
    const int w = gdk_pixbuf_get_width(out.get()), h = gdk_pixbuf_get_height(out.get());
    EXPECT_EQ((ImageSize{w, h}), c.size) << c.orientation;
    // Quadrant centres again, taken from the decoded size because the sides differ by case: in a
    // 40x80 picture these are (10,20) and (30,20).
    EXPECT_TRUE(near(pixel(out.get(), w / 4, h / 4), c.top_left)) << c.orientation;
    EXPECT_TRUE(near(pixel(out.get(), 3 * w / 4, h / 4), c.top_right)) << c.orientation;
  }
}

// The fit must use the upright sides. Stored 800x400 stands as 400x800, so the scale is 100/800
// and the result 50x100; fitting the stored sides would give a picture lying down.
TEST(RenderImage, TurnedJpegFitsTheBoxUpright) {
  const Bytes stored =
      jpeg_with_orientation(encode_with_pixbuf(quadrants(800, 400, false).get(), "jpeg"), 6);
  // Checks the fixture first: if the tag had not been written, the sizes below would fail for a
  // reason that has nothing to do with rendering.
  ASSERT_EQ(jpeg_exif_orientation(stored), 6);
  const auto r = render_image(stored, {100, 100});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r.value().natural, (ImageSize{400, 800}));
  Pixbuf out = load(r.value().bytes);
  ASSERT_TRUE(out);
  EXPECT_EQ(gdk_pixbuf_get_width(out.get()), 50);
  EXPECT_EQ(gdk_pixbuf_get_height(out.get()), 100);
}

TEST(RenderImage, TransparencyStaysAsPngAndOpaqueBecomesJpeg) {
  const auto clear =
      render_image(encode_with_pixbuf(quadrants(400, 300, true).get(), "png"), {100, 100});
  ASSERT_TRUE(clear) << clear.error();
  EXPECT_EQ(clear.value().media_type, "image/png");
  Pixbuf out = load(clear.value().bytes);
  ASSERT_TRUE(out);
  EXPECT_EQ(gdk_pixbuf_get_width(out.get()), 100);
  EXPECT_EQ(gdk_pixbuf_get_height(out.get()), 75);
  // PNG is lossless, so the tolerance is a tight 8. The point lies well inside the red quadrant,
  // and its alpha of 128 must survive the scaling.
  EXPECT_TRUE(near(pixel(out.get(), 20, 15), {255, 0, 0, 128}, 8));
  EXPECT_TRUE(near(pixel(out.get(), 80, 60), {255, 255, 255, 255}, 8));

  // An alpha channel with every pixel opaque: served as JPEG.
  Pixbuf opaque = quadrants(400, 300, true);
  // quadrants() leaves the red part half clear, so the alpha byte, at offset 3 of each pixel, is
  // raised to 255 throughout. The channel stays, which shows that the pixels decide the kind and
  // not the presence of alpha.
  guint8* px = gdk_pixbuf_get_pixels(opaque.get());
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) px[y * gdk_pixbuf_get_rowstride(opaque.get()) + x * 4 + 3] = 255;
  }
  const auto solid = render_image(encode_with_pixbuf(opaque.get(), "png"), {100, 100});
  ASSERT_TRUE(solid) << solid.error();
  EXPECT_EQ(solid.value().media_type, "image/jpeg");
  EXPECT_EQ(solid.value().natural, (ImageSize{400, 300}));
}

// The media type is expected when the file is served untouched; for the shrunken picture the test
// checks size and colours instead.
struct KindCase {
  const char* format;
  const char* media_type_when_fits;
};

TEST(RenderImage, EveryStillKindShrinksOrIsServedAsItIs) {
  const KindCase kinds[] = {
      {"png", "image/png"},   {"bmp", "image/bmp"},   {"ico", "image/x-icon"},
      {"webp", "image/webp"}, {"avif", "image/avif"}, {"jpeg", "image/jpeg"},
  };
  for (const auto& k : kinds) {
    // A missing encoder fails the test, but the loop goes on so that the other kinds are still
    // tried.
    if (!can_write(k.format)) {
      ADD_FAILURE() << "no GdkPixbuf encoder for " << k.format << " (scripts/packages/runtime.txt)";
      continue;
    }
    // ICO holds at most 256x256.
    const ImageSize size =
        std::string(k.format) == "ico" ? ImageSize{256, 128} : ImageSize{240, 120};
    const Bytes file =
        encode_with_pixbuf(quadrants(size.width, size.height, false).get(), k.format);
    // Both sizes above are twice as wide as high, so 256x128 and 240x120 alike become 60x30 and
    // one set of sizes and points serves every kind.
    const auto small = render_image(file, {60, 60});
    ASSERT_TRUE(small) << k.format << ": " << small.error();
    EXPECT_FALSE(small.value().original) << k.format;
    EXPECT_EQ(small.value().natural, size) << k.format;
    Pixbuf out = load(small.value().bytes);
    ASSERT_TRUE(out) << k.format;
    EXPECT_EQ(gdk_pixbuf_get_width(out.get()), 60) << k.format;
    EXPECT_EQ(gdk_pixbuf_get_height(out.get()), 30) << k.format;
    EXPECT_TRUE(near(pixel(out.get(), 45, 7), kGreen)) << k.format;
    EXPECT_TRUE(near(pixel(out.get(), 15, 22), kBlue)) << k.format;

    // The same file in a box larger than itself: now its own bytes must be kept, with the media
    // type of its own kind.
    const auto whole = render_image(file, {1000, 1000});
    ASSERT_TRUE(whole) << k.format << ": " << whole.error();
    EXPECT_TRUE(whole.value().original) << k.format;
    EXPECT_EQ(whole.value().media_type, k.media_type_when_fits) << k.format;
    EXPECT_EQ(whole.value().natural, size) << k.format;
  }
}

// A GIF of 300x144 with `frames` 1x1 frames.
Bytes gif(int frames) {
  // The screen size is stored low byte first: 0x2C + 0x01 * 256 = 300 wide and 0x90 = 144 high.
  // The frames are far smaller, so a test can tell which of the two sizes was read.
  Bytes b = {'G',  'I', 'F', '8', '9', 'a', 0x2C, 0x01, 0x90, 0x00,
             0x80, 0,   0,   0,   0,   0,   255,  255,  255};
  // The number of frames is the difference between a still GIF, gif(1), and an animated one,
  // gif(2).
  for (int i = 0; i < frames; ++i) {
    const Bytes frame = {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00,  // graphic control
                         0x2C, 0,    0,    0,    0,    1,    0,    1,    0, 0x00,  // descriptor
                         0x02, 0x02, 0x44, 0x01, 0x00};                            // image data
    b.insert(b.end(), frame.begin(), frame.end());
  }
  b.push_back(0x3B);
  return b;
}

TEST(RenderImage, AnimatedAndVectorImagesKeepTheirOriginal) {
  // 300x144 does not fit in 10x10, so the original can come back here for being animated, not for
  // fitting. The same holds for the SVG in its 64x64 box.
  const auto animated = render_image(gif(2), {10, 10});
  ASSERT_TRUE(animated) << animated.error();
  EXPECT_TRUE(animated.value().original);
  EXPECT_EQ(animated.value().media_type, "image/gif");
  EXPECT_EQ(animated.value().natural, (ImageSize{300, 144}));

  const std::string svg =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" "
      "height=\"480\"><rect width=\"640\" height=\"480\" fill=\"red\"/></svg>";
  const auto vector = render_image(Bytes(svg.begin(), svg.end()), {64, 64});
  ASSERT_TRUE(vector) << vector.error();
  EXPECT_TRUE(vector.value().original);
  EXPECT_EQ(vector.value().media_type, "image/svg+xml");
  EXPECT_EQ(vector.value().natural, (ImageSize{640, 480}));
}

// `png` with an animation control chunk put in after its header: what an animated PNG's first
// frame looks like to a reader that does not know the chunk.
Bytes with_animation_control(Bytes png) {
  Bytes actl;
  chunk(actl, "acTL", {0, 0, 0, 2, 0, 0, 0, 0});           // two frames, played for ever
  // The 25 bytes of IHDR are length 4, type 4, data 13 and checksum 4, so offset 33 is the first
  // place a chunk can go after it, ahead of the pixel data.
  png.insert(png.begin() + 33, actl.begin(), actl.end());  // signature 8 + IHDR 25
  return png;
}

// Animated images are played by the engine: the original for any box, never a first frame.
// A long prologue before an SVG's root does not stop it being one.
TEST(RenderImage, AnimatedPngAndLongPrologueSvgKeepTheirOriginal) {
  const Bytes still = encode_with_pixbuf(quadrants(400, 200, true).get(), "png");
  // The control: without the extra chunk the same picture is shrunk, so the different answer below
  // comes from the chunk alone.
  const auto shrunk = render_image(still, {100, 100});
  ASSERT_TRUE(shrunk) << shrunk.error();
  EXPECT_FALSE(shrunk.value().original);

  const auto animated = render_image(with_animation_control(still), {100, 100});
  ASSERT_TRUE(animated) << animated.error();
  EXPECT_TRUE(animated.value().original);
  EXPECT_EQ(animated.value().media_type, "image/png");
  EXPECT_EQ(animated.value().natural, (ImageSize{400, 200}));
  // The same rule along the two-step path, where the picture is decoded for one box and finished
  // for a smaller one.
  auto ahead = decode_for(with_animation_control(still), {300, 300});
  ASSERT_TRUE(ahead) << ahead.error();
  const auto finished = finish_rendition(std::move(ahead.value()), {100, 100});
  // Two questions in one: whether the decode ahead covers the box at all, and whether finishing it
  // succeeded.
  ASSERT_TRUE(finished && *finished);
  EXPECT_TRUE(finished->value().original);

  // The comment holds 12288 characters, so the root element starts more than 12 KB into the file.
  const std::string svg = "<?xml version=\"1.0\"?>\n<!--" + std::string(3 * 4096, 'x') +
                          " -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" "
                          "height=\"480\"><rect width=\"640\" height=\"480\"/></svg>";
  const auto vector = render_image(Bytes(svg.begin(), svg.end()), {64, 64});
  ASSERT_TRUE(vector) << vector.error();
  EXPECT_TRUE(vector.value().original);
  EXPECT_EQ(vector.value().media_type, "image/svg+xml");
  EXPECT_EQ(vector.value().natural, (ImageSize{640, 480}));
}

// One decode ahead and one later request. Where covered is false, finish_rendition must return an
// empty optional, which is distinct from returning an error.
struct AheadCase {
  const char* what;
  Bytes file;
  ImageSize decoded_for;  // the box decoded ahead (the screen)
  ImageSize box;          // the box asked for later (the stage)
  bool covered;           // whether the decode ahead can answer it
};

// The start-up image is decoded for the screen before the page asks for its stage: finishing
// that decode for a box it covers answers what a decode for the box itself would (size, kind,
// orientation, colours in place); a box it does not cover is left to a decode of its own, never
// answered with an enlarged or too small picture.
TEST(RenderImage, ADecodeForALargerBoxFinishesTheBoxesItCovers) {
  const Bytes jpeg = encode_with_pixbuf(quadrants(800, 600, false).get(), "jpeg");
  const Bytes turned =
      jpeg_with_orientation(encode_with_pixbuf(quadrants(800, 400, false).get(), "jpeg"), 6);
  const Bytes png = encode_with_pixbuf(quadrants(800, 600, false).get(), "png");
  const Bytes small = encode_with_pixbuf(quadrants(300, 200, false).get(), "jpeg");
  // For 400x400 the 800x600 pictures come down to 400x300, so a box of 401x401 would need one
  // column more than was kept. The turned one stands 400x800 and is kept at 200x400, while 300x500
  // would need 250x500. The small JPEG fits the screen whole: it answers 300x300 as an original,
  // but not 150x150, where it would have to shrink.
  const AheadCase cases[] = {
      {"jpeg, same box", jpeg, {400, 400}, {400, 400}, true},
      {"jpeg, smaller box", jpeg, {400, 400}, {200, 200}, true},
      {"jpeg, odd smaller box", jpeg, {400, 400}, {333, 187}, true},
      {"jpeg, a pixel more", jpeg, {400, 400}, {401, 401}, false},
      {"jpeg, would fit whole", jpeg, {400, 400}, {1000, 1000}, false},
      {"turned jpeg, smaller", turned, {200, 400}, {100, 100}, true},
      {"turned jpeg, taller", turned, {200, 400}, {300, 500}, false},
      {"png, smaller box", png, {400, 400}, {200, 200}, true},
      {"png, larger box", png, {400, 400}, {500, 500}, false},
      {"fits the screen and the stage", small, {400, 400}, {300, 300}, true},
      {"fits the screen, not the stage", small, {400, 400}, {150, 150}, false},
      {"animated", gif(2), {400, 400}, {10, 10}, true},
  };
  for (const auto& c : cases) {
    // Decoded afresh for each case and not const, because finishing takes the decode over by
    // std::move.
    auto decoded = decode_for(c.file, c.decoded_for);
    ASSERT_TRUE(decoded) << c.what << ": " << decoded.error();
    const auto got = finish_rendition(std::move(decoded.value()), c.box);
    ASSERT_EQ(got.has_value(), c.covered) << c.what;
    if (!got) continue;
    ASSERT_TRUE(*got) << c.what << ": " << got->error();
    // The reference is a direct rendition for the same box, not a fixed size, so rounding must
    // agree too: 800x600 in 333x187 is about 249.3 wide before rounding.
    const auto want = render_image(c.file, c.box);
    ASSERT_TRUE(want) << c.what << ": " << want.error();
    const Rendition& g = got->value();
    EXPECT_EQ(g.natural, want.value().natural) << c.what;
    EXPECT_EQ(g.original, want.value().original) << c.what;
    EXPECT_EQ(g.media_type, want.value().media_type) << c.what;
    // Originals carry no bytes, so there is nothing to decode and compare.
    if (g.original) continue;
    Pixbuf a = load(g.bytes), b = load(want.value().bytes);
    ASSERT_TRUE(a && b) << c.what;
    const int w = gdk_pixbuf_get_width(a.get()), h = gdk_pixbuf_get_height(a.get());
    EXPECT_EQ(w, gdk_pixbuf_get_width(b.get())) << c.what;
    EXPECT_EQ(h, gdk_pixbuf_get_height(b.get())) << c.what;
    // Centres of the top left, top right and bottom left quadrants. The two pictures come from
    // separate decodes and encodes, so their colours need to be near and not equal.
    for (const auto& [x, y] : {std::pair{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}}) {
      EXPECT_TRUE(near(pixel(a.get(), x, y), pixel(b.get(), x, y))) << c.what << " at " << x;
    }
  }
}

// Writes v with its highest byte first: 40000 is 0x9C40 and becomes 00 00 9C 40. The vector must
// already reach at + 4 bytes; it is not grown.
void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

TEST(RenderImage, AbsurdSizesAreRefusedFromTheHeader) {
  // JPEG: the frame header (SOF0) says 40000x40000; the file itself is tiny.
  Bytes jpeg = encode_with_pixbuf(quadrants(16, 16, false).get(), "jpeg");
  // Starts after the two bytes that open every JPEG and stops early enough for i + 8 to stay
  // inside the file.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // After the marker come a length (2 bytes) and the sample precision (1), so the height is at
      // + 5 and the width at + 7. 0x9C40 is 40000.
      jpeg[i + 5] = 0x9C, jpeg[i + 6] = 0x40, jpeg[i + 7] = 0x9C, jpeg[i + 8] = 0x40;
      break;
    }
  }
  // PNG: IHDR says 40000x40000 (1,600 MP: past even what streamed rows take), with its CRC fixed.
  Bytes png = encode_with_pixbuf(quadrants(16, 16, false).get(), "png");
  // Signature 8, chunk length 4 and type 4 put the width at 16 and the height at 20. The checksum
  // at 29 covers type and data, 17 bytes from 12, so it is computed after both are changed.
  put_be32(png, 16, 40000);
  put_be32(png, 20, 40000);
  put_be32(png, 29, png_chunk_crc(png.data() + 12, 17));
  // BMP: 31000 wide.
  Bytes bmp = encode_with_pixbuf(quadrants(16, 16, false).get(), "bmp");
  // Little-endian: 0x7918 is 31000. The height stays 16, so here the long side alone must cause
  // the refusal, not the number of pixels.
  bmp[18] = 0x18, bmp[19] = 0x79, bmp[20] = 0, bmp[21] = 0;

  // SVG: a width and a viewBox 100000 times taller than wide make it 10x1000000.
  const std::string tall =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" viewBox=\"0 0 1 100000\"/>";
  const Bytes svg(tall.begin(), tall.end());

  for (const auto& [name, file] : {std::pair{"jpeg", jpeg}, std::pair{"png", png},
                                   std::pair{"bmp", bmp}, std::pair{"svg", svg}}) {
    const double start = thread_cpu_ms();
    const auto r = render_image(file, {1920, 1080});
    const double ms = thread_cpu_ms() - start;
    ASSERT_FALSE(r) << name;
    // The message is checked as well, so that a file refused for some other damage does not pass
    // as refused for its size.
    EXPECT_NE(r.error().find("too large"), std::string::npos) << name << ": " << r.error();
    EXPECT_LT(ms, 500) << name;  // nothing of the claimed size was allocated or filled
  }
}

TEST(RenderImage, MalformedFilesAreErrorsNotCrashes) {
  const Bytes jpeg = encode_with_pixbuf(quadrants(64, 64, false).get(), "jpeg");
  const Bytes png = encode_with_pixbuf(quadrants(64, 64, false).get(), "png");
  struct Case {
    std::string name;
    Bytes file;
  };
  const Case cases[] = {
      {"empty", {}},
      {"zeros", Bytes(4096, 0)},
      {"jpeg magic then zeros",
       [] {
         Bytes b(4096, 0);
         b[0] = 0xFF, b[1] = 0xD8, b[2] = 0xFF;
         return b;
       }()},
      {"jpeg cut in its headers", Bytes(jpeg.begin(), jpeg.begin() + 100)},
      {"png cut in its header", Bytes(png.begin(), png.begin() + 30)},
      {"png with a damaged header",
       [&] {
         Bytes b = png;
         // Byte 17 belongs to the width, and the checksum is left as it was, so the header no
         // longer matches it. The change is made on a copy; png stays whole.
         b[17] ^= 0x55;
         return b;
       }()},
      {"svg that is not well formed",
       [] {
         // The root is closed while the g element is still open.
         std::string s = "<svg><g></svg>";
         return Bytes(s.begin(), s.end());
       }()},
  };
  for (const auto& c : cases) {
    const auto r = render_image(c.file, {32, 32});
    EXPECT_FALSE(r) << c.name;
  }
}

// A file cut in its pixel data shows what it has, at its full size, as a browser shows it.
TEST(RenderImage, CutInItsDataShowsWhatItHas) {
  for (const char* format : {"jpeg", "png"}) {
    const Bytes whole = encode_with_pixbuf(quadrants(640, 480, false).get(), format);
    // Two thirds of the file keep the headers and the first rows; the cut falls in the pixel data.
    const auto r = render_image(
        Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3)), {320, 320});
    ASSERT_TRUE(r) << format << ": " << r.error();
    Pixbuf out = load(r.value().bytes);
    ASSERT_TRUE(out) << format;
    // The size follows the header, not the rows that arrived: 640x480 in 320x320 is scaled by 1/2
    // to 320x240.
    EXPECT_EQ(gdk_pixbuf_get_width(out.get()), 320) << format;
    EXPECT_EQ(gdk_pixbuf_get_height(out.get()), 240) << format;
    // (80,60) is the centre of the red quadrant. The lower half is not checked, as its rows may be
    // missing.
    EXPECT_TRUE(near(pixel(out.get(), 80, 60), kRed)) << format;  // the top came through
  }
}

}  // namespace
}  // namespace pellory

namespace pellory {
namespace {

// The shown size from the first bytes only, as served with a thumbnail made elsewhere.
TEST(RenderImage, NaturalSizeFromTheFirstBytes) {
  const Bytes jpeg = encode_with_pixbuf(quadrants(300, 200, false).get(), "jpeg");
  const Bytes head(jpeg.begin(), jpeg.begin() + 700);  // headers only, no scan
  // Must hold before value() is called on the next line.
  ASSERT_TRUE(image_natural_size(head));
  EXPECT_EQ(image_natural_size(head).value(), (ImageSize{300, 200}));
  // Orientation 6 swaps the sides, so the size reported is the upright one, 200x300.
  EXPECT_EQ(image_natural_size(jpeg_with_orientation(head, 6)).value(), (ImageSize{200, 300}));
  const Bytes png = encode_with_pixbuf(quadrants(64, 32, true).get(), "png");
  // 33 bytes are the signature and the whole IHDR chunk, with no byte of pixel data.
  EXPECT_EQ(image_natural_size(Bytes(png.begin(), png.begin() + 33)).value(), (ImageSize{64, 32}));
  const Bytes bmp = encode_with_pixbuf(quadrants(48, 16, false).get(), "bmp");
  EXPECT_EQ(image_natural_size(Bytes(bmp.begin(), bmp.begin() + 200)).value(), (ImageSize{48, 16}));
  // The logical screen counts, not the 1x1 frame.
  EXPECT_EQ(image_natural_size(gif(1)).value(), (ImageSize{300, 144}));
  // Ten bytes end before the frame header that holds the size, so there must be no answer instead
  // of a guess.
  EXPECT_FALSE(image_natural_size(Bytes(jpeg.begin(), jpeg.begin() + 10)));
  EXPECT_FALSE(image_natural_size(Bytes(100, 0)));
}

}  // namespace
}  // namespace pellory
