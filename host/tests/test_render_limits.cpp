// Headers that claim an absurd size, for every kind the host decodes: refused from the header,
// before the decoder allocates for the pixels. A tiny file that says 30000x30000 would otherwise
// make a loader ask for 3.6 GB. In the sanitizer build every allocation is watched, so the test
// also shows that nothing large was asked for; elsewhere the refusal and its time are checked.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "render/render_image.h"
#include "render_fixtures.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELLORY_WATCH_ALLOCATIONS 1
#endif
#endif
#if defined(PELLORY_WATCH_ALLOCATIONS) && __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
#undef PELLORY_WATCH_ALLOCATIONS
#endif

namespace pellory {
namespace {

using Bytes = std::vector<std::uint8_t>;

#ifdef PELLORY_WATCH_ALLOCATIONS
std::atomic<std::size_t> g_largest{0};

void on_malloc(const volatile void*, std::size_t size) {
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
}
void on_free(const volatile void*) {}

// The largest single allocation of any thread since the last reset.
std::size_t largest_allocation_reset() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
  EXPECT_TRUE(installed);
  return g_largest.exchange(0);
}
#endif

// A small opaque image of `format`, through GdkPixbuf's own encoder.
Bytes small_image(const char* format) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 12);
  gdk_pixbuf_fill(p, 0x3c64d2ff);
  Bytes out = encode_with_pixbuf(p, format);
  g_object_unref(p);
  return out;
}

void put_be(Bytes& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
}
void put_le(Bytes& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes jpeg_of(ImageSize s) {
  Bytes b = small_image("jpeg");
  for (std::size_t i = 2; i + 9 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {  // frame header: height, then width
      put_be(b, i + 5, static_cast<std::uint32_t>(s.height), 2);
      put_be(b, i + 7, static_cast<std::uint32_t>(s.width), 2);
      return b;
    }
  }
  ADD_FAILURE() << "no baseline frame header";
  return b;
}

Bytes png_of(ImageSize s) {
  Bytes b = small_image("png");
  put_be(b, 16, static_cast<std::uint32_t>(s.width), 4);
  put_be(b, 20, static_cast<std::uint32_t>(s.height), 4);
  put_be(b, 29, png_chunk_crc(b.data() + 12, 17), 4);  // the header's checksum still holds
  return b;
}

Bytes bmp_of(ImageSize s) {
  Bytes b = small_image("bmp");
  put_le(b, 18, static_cast<std::uint32_t>(s.width), 4);
  put_le(b, 22, static_cast<std::uint32_t>(s.height), 4);
  return b;
}

// A GIF whose logical screen is `s`, with 1x1 frames: one is a still image, two animate.
Bytes gif_of(ImageSize s, int frames) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  put_le(b, 6, static_cast<std::uint32_t>(s.width), 2);
  put_le(b, 8, static_cast<std::uint32_t>(s.height), 2);
  for (int i = 0; i < frames; ++i) {
    const Bytes frame = {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00,           // control
                         0x2C, 0,    0,    0,    0,    1,    0,    1,    0, 0x00,  // descriptor
                         0x02, 0x02, 0x44, 0x01, 0x00};                            // data
    b.insert(b.end(), frame.begin(), frame.end());
  }
  b.push_back(0x3B);
  return b;
}

// A WebP with an extended header (VP8X) whose canvas is `s`, before a real small image's chunk;
// with the animation flag it is what an animated WebP starts with.
Bytes webp_of(ImageSize s, bool animated) {
  Bytes vp8x = {'V', 'P', '8', 'X', 10, 0, 0, 0, static_cast<std::uint8_t>(animated ? 0x02 : 0),
                0,   0,   0,   0,   0,  0, 0, 0, 0};
  put_le(vp8x, 12, static_cast<std::uint32_t>(s.width - 1), 3);
  put_le(vp8x, 15, static_cast<std::uint32_t>(s.height - 1), 3);
  Bytes b = small_image("webp");
  if (b.size() < 12) return b;                         // the encoder's failure is reported already
  b.insert(b.begin() + 12, vp8x.begin(), vp8x.end());  // after RIFF, its size and WEBP
  put_le(b, 4, static_cast<std::uint32_t>(b.size() - 8), 4);
  return b;
}

TEST(RenderLimits, AbsurdHeadersOfEveryKindAreRefusedBeforeAllocating) {
  struct Case {
    std::string name;
    Bytes file;
  };
  std::vector<Case> cases;
  // The longest side allowed, but 900 megapixels; and a side one past the limit.
  for (const ImageSize s : {ImageSize{30000, 30000}, ImageSize{30001, 8}}) {
    const std::string at = " " + std::to_string(s.width) + "x" + std::to_string(s.height);
    cases.push_back({"bmp" + at, bmp_of(s)});
    cases.push_back({"still gif" + at, gif_of(s, 1)});
    cases.push_back({"animated gif" + at, gif_of(s, 2)});
    cases.push_back({"still webp" + at, webp_of(s, false)});
    cases.push_back({"animated webp" + at, webp_of(s, true)});
  }
  // JPEG and PNG stream their rows and go further: a side past 65535 (PNG), or past a billion
  // pixels with sides a JPEG can state.
  for (const ImageSize s : {ImageSize{65500, 65500}, ImageSize{40000, 30000}}) {
    const std::string at = " " + std::to_string(s.width) + "x" + std::to_string(s.height);
    cases.push_back({"jpeg" + at, jpeg_of(s)});
    cases.push_back({"png" + at, png_of(s)});
  }
  cases.push_back({"png 65536x8", png_of({65536, 8})});
  for (const Case& c : cases) {
#ifdef PELLORY_WATCH_ALLOCATIONS
    largest_allocation_reset();
#endif
    const double start = thread_cpu_ms();
    const auto rendition = render_image(c.file, {1920, 1080});
    const auto thumbnail = render_image(c.file, {256, 256});
    const auto natural = image_natural_size(c.file);
    const double ms = thread_cpu_ms() - start;
    ASSERT_FALSE(rendition) << c.name;
    ASSERT_FALSE(thumbnail) << c.name;
    // Refused for its size, not failed somewhere later in the decoder. A still WebP cannot state
    // such a size in its image chunk (14 bits), and the loader rejects a canvas that disagrees
    // with it while reading the header.
    for (const std::string& why : {rendition.error(), thumbnail.error()}) {
      if (c.name.starts_with("still webp")) break;
      EXPECT_TRUE(why.find("too large") != std::string::npos ||
                  why.find("usable size") != std::string::npos)
          << c.name << ": " << why;
    }
    EXPECT_FALSE(natural) << c.name;
    EXPECT_LT(ms, 1000) << c.name;
#ifdef PELLORY_WATCH_ALLOCATIONS
    // The decoders' own tables fit in far less; the claimed pixels would take gigabytes.
    EXPECT_LT(largest_allocation_reset(), std::size_t{64} << 20) << c.name;
#endif
  }
}

// Files whose headers point 1.7–1.9 GB past the end of a file of a few hundred bytes (both found
// by the image_decode fuzzer): GdkPixbuf's icon and bitmap loaders grow a buffer up to such an
// offset before they can tell the file is short, so such a file must never reach them.
TEST(RenderLimits, PartsPointingPastTheEndAreRefusedBeforeTheLoaderReadsOn) {
  struct Case {
    std::string name;
    const char* format;
    std::size_t at;  // the little-endian 32-bit field that is changed
    std::uint32_t value;
  };
  const Case cases[] = {
      {"icon: the first image's offset", "ico", 18, 0x70706100},
      {"bitmap: the pixels' offset", "bmp", 10, 0x6970782D},
  };
  for (const Case& c : cases) {
    Bytes file = small_image(c.format);
    ASSERT_GE(file.size(), c.at + 4) << c.name;
    put_le(file, c.at, c.value, 4);
#ifdef PELLORY_WATCH_ALLOCATIONS
    largest_allocation_reset();
#endif
    const auto rendition = render_image(file, {64, 64});
    const auto natural = image_natural_size(file);
    ASSERT_FALSE(rendition) << c.name;
    EXPECT_NE(rendition.error().find("outside"), std::string::npos)
        << c.name << ": " << rendition.error();
    EXPECT_FALSE(natural) << c.name;
#ifdef PELLORY_WATCH_ALLOCATIONS
    EXPECT_LT(largest_allocation_reset(), std::size_t{64} << 20) << c.name;
#endif
    // The same file as written is still drawn, and its size read from its first bytes.
    EXPECT_TRUE(render_image(small_image(c.format), {8, 8})) << c.name;
    EXPECT_TRUE(image_natural_size(small_image(c.format))) << c.name;
  }
}

}  // namespace
}  // namespace pellory
