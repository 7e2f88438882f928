// Colour profiles carried by JPEG, PNG and WebP files, found and applied to the pictures the host
// makes, so that they show the colours the engine shows the original in.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "render/colour_profile.h"
#include "render/region_decode.h"
#include "render/render_image.h"
#include "render_fixtures.h"

namespace pellory {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Debian's icc-profiles-free (scripts/packages/build.txt).
const char* const kProfiles = "/usr/share/color/icc/";

Bytes read_profile(const char* name) {
  std::ifstream in(std::string(kProfiles) + name, std::ios::binary);
  Bytes out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (out.empty()) ADD_FAILURE() << "missing " << kProfiles << name << " (icc-profiles-free)";
  return out;
}

// A profile lcms2 makes: a grey one, which RGB pixels are never converted by.
Bytes grey_profile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(p, nullptr, &n);
  Bytes out(n);
  cmsSaveProfileToMem(p, out.data(), &n);
  cmsCloseProfile(p);
  cmsFreeToneCurve(curve);
  return out;
}

struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

Bytes solid(int w, int h, const char* format, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::unique_ptr<GdkPixbuf, Unref> p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, w, h));
  gdk_pixbuf_fill(p.get(), (guint32{r} << 24) | (guint32{g} << 16) | (guint32{b} << 8) | 0xFF);
  return encode_with_pixbuf(p.get(), format);
}

// `profile` in `parts` APP2 segments right after the start marker, written in `order` (sequence
// numbers from 1); `count` is what every segment says the total is (parts when 0).
Bytes jpeg_tagged(const Bytes& jpeg, const Bytes& profile, std::vector<int> order, int count = 0) {
  const int parts = static_cast<int>(order.size());
  if (count == 0) count = parts;
  const std::size_t piece = (profile.size() + parts - 1) / parts;
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (int seq : order) {
    const std::size_t from = std::min(profile.size(), (seq - 1) * piece);
    const std::size_t to = std::min(profile.size(), from + piece);
    const std::size_t length = 2 + 14 + (to - from);
    out.insert(out.end(), {0xFF, 0xE2, std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)});
    const char tag[] = "ICC_PROFILE";
    out.insert(out.end(), tag, tag + sizeof tag);  // with its NUL
    out.push_back(static_cast<std::uint8_t>(seq));
    out.push_back(static_cast<std::uint8_t>(count));
    out.insert(out.end(), profile.begin() + from, profile.begin() + to);
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// `png` with a chunk put in right after IHDR.
Bytes png_with(const Bytes& png, const char* type, const Bytes& data) {
  Bytes c;
  chunk(c, type, data);
  Bytes out = png;
  out.insert(out.begin() + 33, c.begin(), c.end());
  return out;
}

Bytes iccp(const Bytes& profile) {
  Bytes data = {'I', 'C', 'C', 0, 0};
  uLongf n = compressBound(profile.size());
  Bytes z(n);
  EXPECT_EQ(compress2(z.data(), &n, profile.data(), profile.size(), 9), Z_OK);
  data.insert(data.end(), z.begin(), z.begin() + static_cast<std::ptrdiff_t>(n));
  return data;
}

void put_le(Bytes& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A simple WebP made extended: VP8X (with the profile flag), ICCP, then its image chunk.
Bytes webp_tagged(const Bytes& webp, int w, int h, const Bytes& profile) {
  Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  const Bytes vp8x = {'V', 'P', '8', 'X', 10, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  out.insert(out.end(), vp8x.begin(), vp8x.end());
  put_le(out, 24, static_cast<std::uint32_t>(w - 1), 3);
  put_le(out, 27, static_cast<std::uint32_t>(h - 1), 3);
  out.insert(out.end(), {'I', 'C', 'C', 'P', 0, 0, 0, 0});
  put_le(out, out.size() - 4, static_cast<std::uint32_t>(profile.size()), 4);
  out.insert(out.end(), profile.begin(), profile.end());
  if (profile.size() & 1) out.push_back(0);
  out.insert(out.end(), webp.begin() + 12, webp.end());
  put_le(out, 4, static_cast<std::uint32_t>(out.size() - 8), 4);
  return out;
}

struct Rgb {
  int r, g, b;
};

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  char text[64];
  std::snprintf(text, sizeof text, "#%02x%02x%02x, not #%02x%02x%02x", got.r, got.g, got.b, want.r,
                want.g, want.b);
  return ::testing::AssertionFailure() << text;
}

// The source colour and what the engine (and eog) show for it under the wide-gamut profile.
constexpr Rgb kSource{0xc8, 0x64, 0x32};
constexpr Rgb kShown{0xe3, 0x64, 0x2a};

TEST(ColourProfile, WideGamutColourConvertedToSrgb) {
  const Bytes adobe = read_profile("compatibleWithAdobeRGB1998.icc");
  const auto rgb = ColourConversion::to_srgb(adobe, 3);
  ASSERT_TRUE(rgb);
  std::uint8_t px[] = {0xc8, 0x64, 0x32, 0, 0, 0, 255, 255, 255};
  rgb->apply(px, 3);
  EXPECT_TRUE(near({px[0], px[1], px[2]}, kShown, 1));
  EXPECT_TRUE(near({px[3], px[4], px[5]}, {0, 0, 0}, 0));
  EXPECT_TRUE(near({px[6], px[7], px[8]}, {255, 255, 255}, 1));
  // With alpha: colour converted, alpha as it was.
  const auto rgba = ColourConversion::to_srgb(adobe, 4);
  ASSERT_TRUE(rgba);
  std::uint8_t pa[] = {0xc8, 0x64, 0x32, 77};
  rgba->apply(pa, 1);
  EXPECT_TRUE(near({pa[0], pa[1], pa[2]}, kShown, 1));
  EXPECT_EQ(pa[3], 77);
}

TEST(ColourProfile, NoConversionForSrgbGreyOrBrokenProfiles) {
  EXPECT_FALSE(ColourConversion::to_srgb(read_profile("sRGB.icc"), 3)) << "sRGB: nothing to do";
  EXPECT_FALSE(ColourConversion::to_srgb(grey_profile(), 3));
  Bytes cut = read_profile("compatibleWithAdobeRGB1998.icc");
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(ColourConversion::to_srgb(cut, 3));
  EXPECT_FALSE(ColourConversion::to_srgb(Bytes(128, 0x41), 3));
  EXPECT_FALSE(ColourConversion::to_srgb({}, 3));
}

TEST(ColourProfile, FoundInJpegPngAndWebp) {
  const Bytes adobe = read_profile("compatibleWithAdobeRGB1998.icc");
  const Bytes jpeg = solid(8, 8, "jpeg", 200, 100, 50);
  const Bytes png = solid(8, 8, "png", 200, 100, 50);
  const Bytes webp = solid(8, 8, "webp", 200, 100, 50);
  Bytes grey_png = png;
  grey_png[25] = 0;  // colour type grey: its profile would be a grey one
  Bytes bad_zlib = iccp(adobe);
  bad_zlib[10] ^= 0xFF;
  Bytes after_scan = jpeg_tagged(jpeg, adobe, {1});
  {  // the same segment moved behind the image data, where no header is read
    const Bytes seg(after_scan.begin() + 2, after_scan.begin() + 2 + 4 + 14 + adobe.size());
    Bytes moved = jpeg;
    moved.insert(moved.end() - 2, seg.begin(), seg.end());
    after_scan = moved;
  }
  const struct {
    const char* what;
    ImageKind kind;
    Bytes file;
    bool found;
  } cases[] = {
      {"jpeg, one segment", ImageKind::Jpeg, jpeg_tagged(jpeg, adobe, {1}), true},
      {"jpeg, three segments", ImageKind::Jpeg, jpeg_tagged(jpeg, adobe, {1, 2, 3}), true},
      {"jpeg, three segments out of order", ImageKind::Jpeg, jpeg_tagged(jpeg, adobe, {3, 1, 2}),
       true},
      {"jpeg, a segment missing", ImageKind::Jpeg, jpeg_tagged(jpeg, adobe, {1, 3}, 3), false},
      {"jpeg, a segment twice", ImageKind::Jpeg, jpeg_tagged(jpeg, adobe, {1, 2, 2}), false},
      {"jpeg, sequence number 0", ImageKind::Jpeg, jpeg_tagged(jpeg, adobe, {0}, 1), false},
      {"jpeg, after the scan", ImageKind::Jpeg, after_scan, false},
      {"jpeg, untagged", ImageKind::Jpeg, jpeg, false},
      {"png, iCCP", ImageKind::Png, png_with(png, "iCCP", iccp(adobe)), true},
      {"png, grey with iCCP", ImageKind::Png, png_with(grey_png, "iCCP", iccp(adobe)), false},
      {"png, damaged zlib", ImageKind::Png, png_with(png, "iCCP", bad_zlib), false},
      {"png, untagged", ImageKind::Png, png, false},
      {"webp, ICCP", ImageKind::Webp, webp_tagged(webp, 8, 8, adobe), true},
      {"webp, untagged", ImageKind::Webp, webp, false},
      {"gif never", ImageKind::Gif, jpeg_tagged(jpeg, adobe, {1}), false},
  };
  for (const auto& c : cases) {
    const Bytes got = embedded_profile(c.kind, c.file);
    EXPECT_EQ(got, c.found ? adobe : Bytes{}) << c.what;
    // Cut anywhere, the file is read without going past its end.
    for (std::size_t n = 0; n < c.file.size(); n += 7) {
      const Bytes cut = embedded_profile(c.kind, std::span(c.file.data(), n));
      EXPECT_TRUE(cut.empty() || cut == adobe) << c.what << " cut at " << n;
    }
  }
}

Rgb centre_of(const Rendition& r) {
  std::unique_ptr<GdkPixbufLoader, Unref> loader(gdk_pixbuf_loader_new());
  gdk_pixbuf_loader_write(loader.get(), r.bytes.data(), r.bytes.size(), nullptr);
  gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!p) return {-1, -1, -1};
  const guint8* px = gdk_pixbuf_read_pixels(p) +
                     gdk_pixbuf_get_height(p) / 2 * gdk_pixbuf_get_rowstride(p) +
                     gdk_pixbuf_get_width(p) / 2 * gdk_pixbuf_get_n_channels(p);
  return {px[0], px[1], px[2]};
}

// Every kind of picture the host makes of a tagged file, shrunk (the original itself is drawn by
// the engine): the colour the profile gives, and an untagged or sRGB file's colour as it is.
TEST(ColourProfile, RenditionsShowTheProfilesColours) {
  const Bytes adobe = read_profile("compatibleWithAdobeRGB1998.icc");
  const Bytes jpeg = solid(400, 300, "jpeg", 200, 100, 50);
  const Bytes png = solid(400, 300, "png", 200, 100, 50);
  const Bytes webp = solid(400, 300, "webp", 200, 100, 50);
  const struct {
    const char* what;
    Bytes file;
    Rgb want;
  } cases[] = {
      {"jpeg, wide gamut", jpeg_tagged(jpeg, adobe, {2, 1}), kShown},
      {"jpeg, turned, wide gamut", jpeg_tagged(jpeg_with_orientation(jpeg, 6), adobe, {1}), kShown},
      {"jpeg, sRGB", jpeg_tagged(jpeg, read_profile("sRGB.icc"), {1}), kSource},
      {"jpeg, grey profile", jpeg_tagged(jpeg, grey_profile(), {1}), kSource},
      {"jpeg, untagged", jpeg, kSource},
      {"png, wide gamut", png_with(png, "iCCP", iccp(adobe)), kShown},
      {"png, declared sRGB", png_with(png_with(png, "iCCP", iccp(adobe)), "sRGB", {0}), kSource},
      {"png, untagged", png, kSource},
      {"webp, wide gamut", webp_tagged(webp, 400, 300, adobe), kShown},
      {"webp, untagged", webp, kSource},
  };
  for (const auto& c : cases) {
    const auto r = render_image(c.file, {100, 100});
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    ASSERT_FALSE(r.value().original) << c.what;
    // JPEG and lossy WebP move a flat colour by a step or two.
    EXPECT_TRUE(near(centre_of(r.value()), c.want, 3)) << c.what;
    // Past the fitted view, tiles of the same file: the same colour.
    if (sniff_image(c.file) == ImageKind::Webp) continue;  // not cut into tiles
    const auto tile = render_tile(c.file, {0, 0, 0});
    ASSERT_TRUE(tile) << c.what << ": " << tile.error();
    Rendition as_rendition{tile.value().natural, false, tile.value().media_type,
                           tile.value().bytes};
    EXPECT_TRUE(near(centre_of(as_rendition), c.want, 3)) << c.what << ", tile";
  }
}

// Which files the desktop's own thumbnails would show in other colours than the host's.
TEST(ColourProfile, ChangesColoursOnlyForWhatConversionChanges) {
  const Bytes adobe = read_profile("compatibleWithAdobeRGB1998.icc");
  const Bytes jpeg = solid(8, 8, "jpeg", 200, 100, 50);
  const Bytes png = solid(8, 8, "png", 200, 100, 50);
  Bytes linear;
  put32(linear, 100000);
  const struct {
    const char* what;
    ImageKind kind;
    Bytes file;
    bool changes;
  } cases[] = {
      {"jpeg, wide gamut", ImageKind::Jpeg, jpeg_tagged(jpeg, adobe, {1}), true},
      {"jpeg, sRGB", ImageKind::Jpeg, jpeg_tagged(jpeg, read_profile("sRGB.icc"), {1}), false},
      {"jpeg, grey profile", ImageKind::Jpeg, jpeg_tagged(jpeg, grey_profile(), {1}), false},
      {"jpeg, untagged", ImageKind::Jpeg, jpeg, false},
      {"png, wide gamut", ImageKind::Png, png_with(png, "iCCP", iccp(adobe)), true},
      {"png, linear gamma", ImageKind::Png, png_with(png, "gAMA", linear), true},
      {"png, linear gamma, declared sRGB", ImageKind::Png,
       png_with(png_with(png, "gAMA", linear), "sRGB", {0}), false},
      {"png, untagged", ImageKind::Png, png, false},
  };
  for (const auto& c : cases) EXPECT_EQ(changes_colours(c.kind, c.file), c.changes) << c.what;
}

Bytes gama(std::uint32_t gamma) {
  Bytes b;
  put32(b, gamma);
  return b;
}

// A PNG's own gamma, corrected to 2.2 as the engine does (#808080 under a linear gamma shows as
// #bababa at 1:1); none when it is near 1/2.2 or out of range, or when the PNG declares sRGB.
TEST(ColourProfile, PngGammaAsTheEngineCorrectsIt) {
  const Bytes grey = solid(400, 300, "png", 0x80, 0x80, 0x80);
  const Bytes clear_grey = [] {
    std::unique_ptr<GdkPixbuf, Unref> p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, true, 8, 400, 300));
    gdk_pixbuf_fill(p.get(), 0x80808080);  // half clear
    return encode_with_pixbuf(p.get(), "png");
  }();
  const struct {
    const char* what;
    Bytes file;
    Rgb want;
  } cases[] = {
      {"linear", png_with(grey, "gAMA", gama(100000)), {0xba, 0xba, 0xba}},
      {"1/1.8", png_with(grey, "gAMA", gama(55556)), {0x91, 0x91, 0x91}},
      {"1/2.2", png_with(grey, "gAMA", gama(45455)), {0x80, 0x80, 0x80}},
      {"within 5 % of 1/2.2", png_with(grey, "gAMA", gama(47000)), {0x80, 0x80, 0x80}},
      {"zero (out of range)", png_with(grey, "gAMA", gama(0)), {0x80, 0x80, 0x80}},
      {"linear but declared sRGB",
       png_with(png_with(grey, "gAMA", gama(100000)), "sRGB", {0}),
       {0x80, 0x80, 0x80}},
      {"linear, half clear", png_with(clear_grey, "gAMA", gama(100000)), {0xba, 0xba, 0xba}},
      {"none", grey, {0x80, 0x80, 0x80}},
  };
  for (const auto& c : cases) {
    auto decoded = decode_for(c.file, {100, 100});
    ASSERT_TRUE(decoded) << c.what << ": " << decoded.error();
    ASSERT_TRUE(decoded.value().pixels) << c.what;
    const Pixels& p = *decoded.value().pixels;
    const std::uint8_t* mid =
        p.data.data() +
        (static_cast<std::size_t>(p.height / 2) * p.width + p.width / 2) * p.channels;
    EXPECT_TRUE(near({mid[0], mid[1], mid[2]}, c.want, 0)) << c.what;
    const bool half_clear = std::string(c.what).ends_with("half clear");
    EXPECT_EQ(p.channels == 4 ? mid[3] : 255, half_clear ? 0x80 : 255) << c.what << ": alpha kept";
  }
}

}  // namespace
}  // namespace pellory
