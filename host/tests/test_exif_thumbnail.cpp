// The thumbnail a camera stores in a JPEG's EXIF block: found through IFD1 in either byte order,
// refused whenever a tag, an offset or a length does not hold; and the list's thumbnail made
// from it only when it stands for the photo (its shape, or its shape between dark bars; its
// size; its orientation).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/pictures/exif_thumbnail.h"
#include "render/render_image.h"
#include "render_fixtures.h"

namespace pellory {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint32_t v, bool little) {
  const std::uint8_t lo = v & 0xFF, hi = (v >> 8) & 0xFF;
  b.push_back(little ? lo : hi);
  b.push_back(little ? hi : lo);
}

void put32(Bytes& b, std::uint32_t v, bool little) {
  put16(b, little ? v & 0xFFFF : v >> 16, little);
  put16(b, little ? v >> 16 : v & 0xFFFF, little);
}

void entry(Bytes& b, std::uint32_t tag, std::uint32_t type, std::uint32_t value, bool little) {
  put16(b, tag, little);
  put16(b, type, little);
  put32(b, 1, little);
  if (type == 3) {  // a SHORT sits first in the value field
    put16(b, value, little);
    put16(b, 0, little);
  } else {
    put32(b, value, little);
  }
}

// A TIFF structure: IFD0 with the orientation, IFD1 with the thumbnail's tags, then the
// thumbnail. Each field can be made to lie.
struct Tiff {
  bool little = true;
  int orientation = 1;
  std::optional<std::uint32_t> next_ifd;  // where IFD0 says IFD1 is (default: right after it)
  std::optional<std::uint32_t> offset;    // the thumbnail's stated offset (default: the truth)
  std::optional<std::uint32_t> length;    // its stated length (default: the truth)
  std::uint32_t compression = 6;
  std::uint32_t offset_type = 4;  // LONG
};

// A TIFF as `change` leaves the default one.
template <typename F>
Tiff tiff_where(F change) {
  Tiff t;
  change(t);
  return t;
}

constexpr std::uint32_t kIfd1 = 8 + 2 + 12 + 4;
constexpr std::uint32_t kThumbAt = kIfd1 + 2 + 3 * 12 + 4;

Bytes tiff(const Tiff& t, const Bytes& thumb) {
  Bytes b{static_cast<std::uint8_t>(t.little ? 'I' : 'M'),
          static_cast<std::uint8_t>(t.little ? 'I' : 'M')};
  put16(b, 42, t.little);
  put32(b, 8, t.little);
  put16(b, 1, t.little);
  entry(b, 0x0112, 3, static_cast<std::uint32_t>(t.orientation), t.little);
  put32(b, t.next_ifd.value_or(kIfd1), t.little);
  put16(b, 3, t.little);
  entry(b, 0x0103, 3, t.compression, t.little);
  entry(b, 0x0201, t.offset_type, t.offset.value_or(kThumbAt), t.little);
  entry(b, 0x0202, 4, t.length.value_or(static_cast<std::uint32_t>(thumb.size())), t.little);
  put32(b, 0, t.little);
  b.insert(b.end(), thumb.begin(), thumb.end());
  return b;
}

// `jpeg` with an APP1 "Exif" segment holding `t`, right after its start marker.
Bytes with_exif(const Bytes& jpeg, const Tiff& t, const Bytes& thumb) {
  const Bytes body = tiff(t, thumb);
  const std::size_t length = 2 + 6 + body.size();
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  const Bytes head{0xFF,
                   0xE1,
                   static_cast<std::uint8_t>(length >> 8),
                   static_cast<std::uint8_t>(length & 0xFF),
                   'E',
                   'x',
                   'i',
                   'f',
                   0,
                   0};
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST(ExifThumbnail, FoundOnlyWhereEveryTagAndBoundHolds) {
  const Bytes thumb{0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 3, 4, 0xFF, 0xD9};
  const auto size = static_cast<std::uint32_t>(thumb.size());
  struct Case {
    const char* name;
    Tiff t;
    bool found;
  };
  const Case cases[] = {
      {"little-endian", {}, true},
      {"big-endian", tiff_where([](Tiff& t) { t.little = false; }), true},
      {"offset as a SHORT", tiff_where([](Tiff& t) { t.offset_type = 3; }), true},
      {"no IFD1", tiff_where([](Tiff& t) { t.next_ifd = 0; }), false},
      {"IFD1 is IFD0 again", tiff_where([](Tiff& t) { t.next_ifd = 8; }), false},
      {"IFD1 past the end", tiff_where([](Tiff& t) { t.next_ifd = 100000; }), false},
      {"thumbnail past the end", tiff_where([](Tiff& t) { t.offset = kThumbAt + 1; }), false},
      {"length past the end", tiff_where([size](Tiff& t) { t.length = size + 1; }), false},
      {"length wraps around", tiff_where([](Tiff& t) { t.offset = 0xFFFFFFF0u, t.length = 0x20; }),
       false},
      {"not JPEG-compressed", tiff_where([](Tiff& t) { t.compression = 1; }), false},
      {"not a JPEG's first bytes",
       tiff_where([size](Tiff& t) { t.offset = kThumbAt + 2, t.length = size - 2; }), false},
  };
  for (const Case& c : cases) {
    const Bytes b = tiff(c.t, thumb);
    const auto found = tiff_thumbnail(b);
    EXPECT_EQ(!found.empty(), c.found) << c.name;
    if (c.found && !found.empty()) {
      EXPECT_EQ(Bytes(found.begin(), found.end()), thumb) << c.name;
    }
  }
  // Cut anywhere, the structure never reads past its end.
  const Bytes whole = tiff({}, thumb);
  for (std::size_t n = 0; n < whole.size(); ++n) {
    EXPECT_TRUE(tiff_thumbnail(std::span(whole).first(n)).empty()) << n;
  }
}

struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

Bytes solid_jpeg(int w, int h, guint32 rgba) {
  Pixbuf p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h));
  gdk_pixbuf_fill(p.get(), rgba);
  return encode_with_pixbuf(p.get(), "jpeg");
}

// A 3:2 picture in blue between black bars, in a 4:3 thumbnail, as many cameras store one.
Bytes barred_jpeg() {
  Pixbuf p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 160, 120));
  gdk_pixbuf_fill(p.get(), 0x000000ff);
  Pixbuf inside(gdk_pixbuf_new_subpixbuf(p.get(), 0, 7, 160, 106));
  gdk_pixbuf_fill(inside.get(), 0x0000ffff);
  return encode_with_pixbuf(p.get(), "jpeg");
}

// The rendition's size and the colour at its centre.
struct Seen {
  int width = 0, height = 0;
  int r = 0, g = 0, b = 0;
  int top_b = 0, bottom_b = 0;  // blue at the middle of the first and the last row
};
Seen look(const Rendition& r) {
  Pixbuf loader_result;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, r.bytes.data(), r.bytes.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader);
  Seen s;
  if (p != nullptr) {
    s.width = gdk_pixbuf_get_width(p);
    s.height = gdk_pixbuf_get_height(p);
    const guint8* px = gdk_pixbuf_get_pixels(p) + (s.height / 2) * gdk_pixbuf_get_rowstride(p) +
                       (s.width / 2) * gdk_pixbuf_get_n_channels(p);
    s.r = px[0], s.g = px[1], s.b = px[2];
    const int n = gdk_pixbuf_get_n_channels(p), stride = gdk_pixbuf_get_rowstride(p);
    const guint8* top = gdk_pixbuf_get_pixels(p) + (s.width / 2) * n;
    s.top_b = top[2];
    s.bottom_b = top[(s.height - 1) * stride + 2];
  }
  g_object_unref(loader);
  return s;
}

// The photo is red, its stored thumbnail blue: the colour tells which one the rendition shows.
TEST(ExifThumbnail, TheListsThumbnailComesFromItWhenItStandsForThePhoto) {
  const Bytes photo = solid_jpeg(600, 400, 0xff0000ff);
  const ImageSize box{64, 64};
  struct Case {
    const char* name;
    Bytes file;
    bool embedded;
    ImageSize natural;
    ImageSize shown;
  };
  const Case cases[] = {
      {"same shape, large enough",
       with_exif(photo, {}, solid_jpeg(150, 100, 0x0000ffff)),
       true,
       {600, 400},
       {64, 43}},
      {"big-endian, turned a quarter",
       with_exif(photo, tiff_where([](Tiff& t) { t.little = false, t.orientation = 6; }),
                 solid_jpeg(150, 100, 0x0000ffff)),
       true,
       {400, 600},
       {43, 64}},
      {"between black bars", with_exif(photo, {}, barred_jpeg()), true, {600, 400}, {64, 43}},
      {"squeezed to 4:3", with_exif(photo, {}, solid_jpeg(160, 120, 0x0000ffff)), false, {}, {}},
      {"smaller than the box needs",
       with_exif(photo, {}, solid_jpeg(48, 32, 0x0000ffff)),
       false,
       {},
       {}},
      {"no thumbnail", photo, false, {}, {}},
  };
  for (const Case& c : cases) {
    const auto r = render_embedded_thumbnail(c.file, {box.width, box.height});
    ASSERT_EQ(r.has_value(), c.embedded) << c.name;
    if (!r) continue;
    EXPECT_EQ(r->natural, c.natural) << c.name;
    const Seen s = look(*r);
    EXPECT_EQ((ImageSize{s.width, s.height}), c.shown) << c.name;
    EXPECT_LT(s.r, 60) << c.name;
    EXPECT_GT(s.b, 200) << c.name;
    // No bar left at the edges.
    EXPECT_GT(s.top_b, 180) << c.name;
    EXPECT_GT(s.bottom_b, 180) << c.name;
  }
  // Only the file's first bytes are needed: the EXIF block and the frame header.
  const Bytes file = with_exif(photo, {}, solid_jpeg(150, 100, 0x0000ffff));
  const std::size_t head = file.size() - 100;
  EXPECT_TRUE(render_embedded_thumbnail(std::span(file).first(head), {64, 64}).has_value());
}

}  // namespace
}  // namespace pellory
