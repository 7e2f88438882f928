// JPEGs of four inks (CMYK) in the colours the engine shows them: the engine takes each channel as
// stored inverted, as Adobe's applications write it, R = C·K/255 (and G, B from M and Y), whether
// or not the file has Adobe's marker, and applies no ink profile the file carries. The host's
// pictures of them must agree.
#include <gtest/gtest.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/render_image.h"

namespace pellory {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A small printer profile for ink (Ghostscript's, which ImageMagick pulls in), when installed.
constexpr const char* kInkProfile = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";

struct MemoryFree {
  void operator()(unsigned char* p) const { std::free(p); }
};

// A flat 64 x 48 JPEG of the stored samples `ink` (C, M, Y, K), written as plain CMYK (no
// colour transform), with or without Adobe's marker, with `profile` embedded when not empty.
Bytes ink_jpeg(const std::uint8_t (&ink)[4], bool adobe_marker, const Bytes& profile) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 64;
  c.image_height = 48;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, JCS_CMYK);
  jpeg_set_quality(&c, 95, TRUE);
  c.write_Adobe_marker = adobe_marker ? TRUE : FALSE;
  jpeg_start_compress(&c, TRUE);
  if (!profile.empty()) {
    jpeg_write_icc_profile(&c, profile.data(), static_cast<unsigned int>(profile.size()));
  }
  std::vector<std::uint8_t> row(64 * 4);
  for (std::size_t x = 0; x < 64; ++x) {
    for (std::size_t k = 0; k < 4; ++k) row[4 * x + k] = ink[k];
  }
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::unique_ptr<unsigned char, MemoryFree> owned(out);
  return Bytes(out, out + size);
}

bool has_adobe_marker(const Bytes& jpeg) {
  const std::string text(jpeg.begin(), jpeg.end());
  return text.find(std::string("\xFF\xEE", 2)) != std::string::npos &&
         text.find("Adobe") != std::string::npos;
}

Bytes read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CmykColours, ShrunkAsTheEngineShowsTheOriginal) {
  const Bytes profile = read_file(kInkProfile);
  struct Case {
    const char* name;
    std::uint8_t ink[4];
    bool adobe_marker;
    bool profiled;
  };
  const Case cases[] = {
      {"with Adobe's marker", {200, 100, 30, 220}, true, false},
      {"without Adobe's marker", {200, 100, 30, 220}, false, false},
      {"no ink stored inverted is white", {255, 255, 255, 255}, false, false},
      {"full black", {255, 255, 255, 0}, true, false},
      {"with an ink profile", {200, 100, 30, 220}, true, true},
  };
  for (const Case& c : cases) {
    if (c.profiled && profile.empty()) {
      std::printf("[ SKIPPED  ] %s: no ink profile at %s\n", c.name, kInkProfile);
      continue;
    }
    const Bytes file = ink_jpeg(c.ink, c.adobe_marker, c.profiled ? profile : Bytes{});
    ASSERT_EQ(has_adobe_marker(file), c.adobe_marker) << c.name;
    const auto decoded = decode_for(file, {32, 32});
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
    ASSERT_TRUE(decoded.value().pixels) << c.name;
    const Pixels& p = *decoded.value().pixels;
    ASSERT_EQ(p.channels, 3) << c.name;
    const std::size_t centre =
        (static_cast<std::size_t>(p.height / 2) * p.width + static_cast<std::size_t>(p.width / 2)) *
        3;
    for (int k = 0; k < 3; ++k) {
      // A flat colour comes through the DCT within a step of its samples.
      const int want = c.ink[k] * c.ink[3] / 255;
      EXPECT_NEAR(p.data[centre + k], want, 2) << c.name << ", channel " << k;
    }
  }
}

}  // namespace
}  // namespace pellory
