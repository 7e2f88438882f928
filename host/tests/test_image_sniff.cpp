// Image kinds from first bytes, and the header facts read without decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/image_sniff.h"

namespace pellory {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

ImageKind sniff(std::string_view text) {
  return sniff_image(bytes(text));
}

struct Case {
  std::string name;
  std::string head;
  ImageKind kind;
};

TEST(ImageSniff, KindsFromFirstBytes) {
  using std::string_literals::operator""s;
  const Case cases[] = {
      {"jpeg", "\xFF\xD8\xFF\xE0rest"s, ImageKind::Jpeg},
      {"jpeg cut before the third byte", "\xFF\xD8"s, ImageKind::Unknown},
      {"png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, ImageKind::Png},
      {"png signature cut", "\x89PNG\r\n"s, ImageKind::Unknown},
      {"gif87a", "GIF87a\x01\0\x01\0"s, ImageKind::Gif},
      {"gif89a", "GIF89a\x01\0\x01\0"s, ImageKind::Gif},
      {"gif of another version", "GIF90a\x01\0\x01\0"s, ImageKind::Unknown},
      {"webp", "RIFF\x10\0\0\0WEBPVP8 "s, ImageKind::Webp},
      {"riff of another kind", "RIFF\x10\0\0\0WAVEfmt "s, ImageKind::Unknown},
      {"avif major brand",
       "\0\0\0\x18"
       "ftypavif\0\0\0\0mif1miaf"s,
       ImageKind::Avif},
      {"avif as compatible brand",
       "\0\0\0\x1C"
       "ftypheix\0\0\0\0heicmif1avif"s,
       ImageKind::Avif},
      {"heic only",
       "\0\0\0\x18"
       "ftypheic\0\0\0\0heicheix"s,
       ImageKind::Unknown},
      {"mp4",
       "\0\0\0\x18"
       "ftypisom\0\0\0\0isomavc1"s,
       ImageKind::Unknown},
      {"brand past the box end",
       "\0\0\0\x10"
       "ftypisom\0\0\0\0avif"s,
       ImageKind::Unknown},
      {"bmp", "BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0"s, ImageKind::Bmp},
      {"text starting with BM", "BMW is a car maker, not an image file at all"s,
       ImageKind::Unknown},
      {"ico", "\0\0\x01\0\x01\0\x10\x10"s, ImageKind::Ico},
      {"cur", "\0\0\x02\0\x01\0\x10\x10"s, ImageKind::Ico},
      {"ico with no images", "\0\0\x01\0\0\0"s, ImageKind::Unknown},
      {"zeros", std::string(64, '\0'), ImageKind::Unknown},
      {"empty", "", ImageKind::Unknown},
      {"plain text", "hello, world", ImageKind::Unknown},
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", ImageKind::Svg},
      {"svg closing at once", "<svg>", ImageKind::Svg},
      {"svg after BOM and blank lines", "\xEF\xBB\xBF\n\n  <svg width=\"1\"/>"s, ImageKind::Svg},
      {"svg after xml declaration and comment",
       "<?xml version=\"1.0\"?>\n<!-- drawn > by hand -->\n<svg/>", ImageKind::Svg},
      {"svg after doctype with internal subset",
       "<?xml version=\"1.0\"?><!DOCTYPE svg [ <!ENTITY a \"<b>\"> ]><svg/>", ImageKind::Svg},
      {"svg with namespace prefix", "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"/>",
       ImageKind::Svg},
      {"html", "<!DOCTYPE html><html><svg/></html>", ImageKind::Unknown},
      {"element that only starts with svg", "<svgfoo/>", ImageKind::Unknown},
      {"unterminated comment", "<!-- <svg/>", ImageKind::Unknown},
      {"unterminated declaration", "<?xml <svg/>", ImageKind::Unknown},
      {"text before the root", "x<svg/>", ImageKind::Unknown},
      {"root element cut", "<sv", ImageKind::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff(c.head), c.kind) << c.name;
}

TEST(ImageSniff, SvgRootMustBeWithinTheSniffedBytes) {
  const std::string late = "<!--" + std::string(kSniffBytes, ' ') + "--><svg/>";
  EXPECT_EQ(sniff(late), ImageKind::Unknown);
  const std::string early = "<!--" + std::string(kSniffBytes / 2, ' ') + "--><svg/>";
  EXPECT_EQ(sniff(early), ImageKind::Svg);
}

TEST(ImageSniff, KindOfExtension) {
  EXPECT_EQ(kind_of_extension("/a/b.JPG"), ImageKind::Jpeg);
  EXPECT_EQ(kind_of_extension("x.jfif"), ImageKind::Jpeg);
  EXPECT_EQ(kind_of_extension("x.svg"), ImageKind::Svg);
  EXPECT_EQ(kind_of_extension("x.ico"), ImageKind::Ico);
  EXPECT_EQ(kind_of_extension("x.txt"), ImageKind::Unknown);
  EXPECT_EQ(media_type_of_kind(ImageKind::Svg), "image/svg+xml");
  EXPECT_EQ(media_type_of_kind(ImageKind::Unknown), "application/octet-stream");
}

// A GIF of `frames` 1x1 images (each: descriptor, LZW code size, one data sub-block), with an
// extension block before each and optionally a global colour table.
std::vector<std::uint8_t> gif(int frames, bool colour_table) {
  std::vector<std::uint8_t> b = bytes("GIF89a");
  b.insert(b.end(), {0x2C, 0x01, 0x90, 0x00, std::uint8_t(colour_table ? 0x80 : 0), 0, 0});
  if (colour_table) b.insert(b.end(), 6, 0x00);  // 2 colours
  for (int i = 0; i < frames; ++i) {
    b.insert(b.end(), {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00});  // graphic control
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00});              // descriptor
    b.insert(b.end(), {0x02, 0x02, 0x44, 0x01, 0x00});                    // image data
  }
  b.push_back(0x3B);
  return b;
}

TEST(ImageSniff, GifFramesAndSize) {
  EXPECT_FALSE(gif_is_animated(gif(1, false)));
  EXPECT_FALSE(gif_is_animated(gif(1, true)));
  EXPECT_TRUE(gif_is_animated(gif(2, false)));
  EXPECT_TRUE(gif_is_animated(gif(3, true)));
  EXPECT_EQ(gif_size(gif(1, false)), (ImageSize{300, 144}));
  // Every cut of a two-frame GIF is read without going past its end; only cuts that keep the
  // second descriptor can say "animated".
  const auto two = gif(2, true);
  for (std::size_t n = 0; n < two.size(); ++n) {
    const std::vector<std::uint8_t> cut(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < two.size() - 15) {
      EXPECT_FALSE(gif_is_animated(cut)) << n;
    }
  }
  EXPECT_EQ(gif_size(bytes("GIF89a\x01")), std::nullopt);
}

TEST(ImageSniff, WebpAndPngHeaders) {
  using std::string_literals::operator""s;
  // VP8X: flags byte 20 (0x02 = animation), canvas size minus one in 24 bits at 24 and 27.
  auto vp8x = bytes("RIFF\0\0\0\0WEBPVP8X\x0A\0\0\0\x02\0\0\0\x1F\x03\0\xDF\x01\0"s);
  const auto animated = webp_header(vp8x);
  ASSERT_TRUE(animated);
  EXPECT_TRUE(animated->animated);
  EXPECT_EQ(animated->size, (ImageSize{800, 480}));
  vp8x[20] = 0x10;  // alpha only
  EXPECT_FALSE(webp_header(vp8x)->animated);
  // VP8L: signature 0x2F, then 14 bits of width-1 and 14 of height-1.
  const auto lossless =
      webp_header(bytes("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2F\x63\xC0\x31\0\0\0\0\0\0\0\0"s));
  ASSERT_TRUE(lossless);
  EXPECT_EQ(lossless->size, (ImageSize{100, 200}));
  EXPECT_EQ(webp_header(bytes("RIFF\0\0\0\0WEBPVP8X\x0A\0\0")), std::nullopt);
  EXPECT_EQ(webp_header(bytes("RIFF\0\0\0\0WEBPJUNK\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s)),
            std::nullopt);
  EXPECT_EQ(png_size(bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x17\x70\0\0\x0F\xA0"s)),
            (ImageSize{6000, 4000}));
  EXPECT_EQ(png_size(bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\x80\0\0\0\0\0\0\x01"s)), std::nullopt);
  EXPECT_EQ(png_size(bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0")), std::nullopt);
}

}  // namespace
}  // namespace pellory
