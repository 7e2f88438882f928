// Image kinds from first bytes, and the header facts read without decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/pictures/image_sniff.h"
#include "png_chunks.h"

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

// Long prologues: a licence in a comment, a document type with many entities, an editor's
// processing instructions. The root is looked for up to the bound, not beyond.
TEST(ImageSniff, SvgRootAfterALongPrologue) {
  const std::string root = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  const std::string entities = [] {
    std::string e;
    while (e.size() < 3 * kSniffBytes) e += "<!ENTITY ns_x \"http://example.org/x\">\n";
    return e;
  }();
  const Case cases[] = {
      {"comment past the first read", "<!--" + std::string(kSniffBytes, ' ') + "-->" + root,
       ImageKind::Svg},
      {"doctype subset past the first read",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n" + entities + "]>\n" + root, ImageKind::Svg},
      {"processing instructions past the first read",
       std::string(kSniffBytes / 8, ' ') + "<?pi " + std::string(kSniffBytes, 'x') + "?>" + root,
       ImageKind::Svg},
      {"root just inside the bound",
       "<!--" + std::string(kSvgPrologueBytes - 7 - 5, ' ') + "--><svg/>", ImageKind::Svg},
      {"root just past the bound",
       "<!--" + std::string(kSvgPrologueBytes - 7 - 4, ' ') + "--><svg/>", ImageKind::Unknown},
      {"html after a long comment", "<!--" + std::string(kSniffBytes, ' ') + "--><html/>",
       ImageKind::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sniff(c.head), c.kind) << c.name;
    // What the host reads first decides nothing on its own for these, but asks for more.
    if (c.head.size() > kSniffBytes && c.kind == ImageKind::Svg) {
      const auto head = bytes(std::string_view(c.head).substr(0, kSniffBytes));
      EXPECT_EQ(sniff_image(head), ImageKind::Unknown) << c.name;
      EXPECT_TRUE(svg_prologue_open(head)) << c.name;
    }
  }
}

// Whether the first bytes of a longer file may still run on into an SVG root.
TEST(ImageSniff, SvgPrologueOpenAtTheEndOfTheBytes) {
  const struct {
    std::string head;
    bool open;
  } cases[] = {
      {"<!-- cut inside a comment", true},
      {"<?xml version=\"1.0\"?><!DOCTYPE svg [ <!ENTITY a \"b\">", true},
      {"<?xml version=\"1.0\"?>\n   ", true},
      {"<?xml version=\"1.0\"?><!-", true},
      {"<?xml version=\"1.0\"?><!DOC", true},
      {"<!-- a -->\n<", true},
      {"<!-- a -->\n<sv", true},
      {"<?xml vers", true},
      {"<!-- a --><svg/>", false},  // settled: an SVG
      {"<!-- a --><html>", false},  // settled: not one
      {"<!-- a -->x", false},       // text before the root
      {"<!DOCUMENT", false},        // neither a comment nor a document type
      {"\xFF\xD8\xFF\xE0", false},  // a JPEG
      {"plain text", false},
  };
  for (const auto& c : cases) EXPECT_EQ(svg_prologue_open(bytes(c.head)), c.open) << c.head;
  EXPECT_FALSE(svg_prologue_open(bytes("<!--" + std::string(kSvgPrologueBytes, ' '))))
      << "a prologue as long as the bound is not read on";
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

// A PNG's chunks as named: "acTL", "IDAT" and so on, each with a few bytes of data after IHDR.
std::vector<std::uint8_t> png_of(std::initializer_list<const char*> types) {
  std::vector<std::uint8_t> b = bytes("\x89PNG\r\n\x1A\n");
  chunk(b, "IHDR", {0, 0, 1, 0, 0, 0, 0, 1, 8, 6, 0, 0, 0});
  for (const char* type : types) chunk(b, type, std::vector<std::uint8_t>(8, 0));
  return b;
}

TEST(ImageSniff, AnimatedPngHasItsControlChunkBeforeTheImageData) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> png;
    bool animated;
  } cases[] = {
      {"acTL first", png_of({"acTL", "fcTL", "IDAT", "IEND"}), true},
      {"acTL after other chunks", png_of({"sRGB", "tEXt", "acTL", "IDAT", "IEND"}), true},
      {"still", png_of({"sRGB", "IDAT", "IEND"}), false},
      {"acTL after the image data", png_of({"IDAT", "acTL", "IEND"}), false},
      {"acTL in a chunk's data only",
       [] {
         auto b = png_of({});
         chunk(b, "tEXt", {'a', 'c', 'T', 'L', 0, 0, 0, 0});
         chunk(b, "IDAT", {0});
         return b;
       }(),
       false},
      {"not a PNG", bytes("GIF89a...acTL"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(png_is_animated(c.png), c.animated) << c.what;
    // Cut anywhere: read without going past the end, and "animated" only once acTL's type is in.
    const auto full = c.png;
    for (std::size_t n = 0; n < full.size(); ++n) {
      const std::span<const std::uint8_t> cut(full.data(), n);
      EXPECT_TRUE(!png_is_animated(cut) || c.animated) << c.what << " cut at " << n;
    }
  }
  // A chunk length that runs past the end (or wraps) ends the walk.
  auto huge = png_of({});
  put32(huge, 0xFFFFFFF0u);
  huge.insert(huge.end(), {'t', 'E', 'X', 't'});
  chunk(huge, "acTL", std::vector<std::uint8_t>(8, 0));
  EXPECT_FALSE(png_is_animated(huge));
}

TEST(ImageSniff, AvifSequenceByBrand) {
  using std::string_literals::operator""s;
  const struct {
    const char* what;
    std::string head;
    bool sequence;
  } cases[] = {
      {"avis major",
       "\0\0\0\x18"
       "ftypavis\0\0\0\0avifmsf1"s,
       true},
      {"avif major, avis compatible: the still image is shown",
       "\0\0\0\x18"
       "ftypavif\0\0\0\0avismif1"s,
       false},
      {"another major, avis compatible",
       "\0\0\0\x18"
       "ftypmif1\0\0\0\0avifavis"s,
       true},
      {"still",
       "\0\0\0\x18"
       "ftypavif\0\0\0\0mif1miaf"s,
       false},
      {"avis past the box end",
       "\0\0\0\x10"
       "ftypmif1\0\0\0\0avis"s,
       false},
      {"minor version spelling avis",
       "\0\0\0\x14"
       "ftypmif1avismiaf"s,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sniff(c.head), ImageKind::Avif) << c.what;
    EXPECT_EQ(avif_is_sequence(bytes(c.head)), c.sequence) << c.what;
  }
}

}  // namespace
}  // namespace pellory
