// Small image files for the rendition tests: encoded by GdkPixbuf's own encoders, JPEGs given an
// EXIF orientation, PNG headers patched.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pellory {

// `p` in `format` ("png", "jpeg", "bmp", ...); empty, with a test failure, when it cannot be.
inline std::vector<std::uint8_t> encode_with_pixbuf(GdkPixbuf* p, const char* format) {
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_save_to_buffer(p, &buffer, &size, format, &error, nullptr);
  if (!ok) {
    ADD_FAILURE() << format << ": " << (error ? error->message : "?");
    if (error) g_error_free(error);
    return {};
  }
  std::vector<std::uint8_t> out(buffer, buffer + size);
  g_free(buffer);
  return out;
}

// The JPEG with an APP1 segment holding only an orientation, right after its start marker.
inline std::vector<std::uint8_t> jpeg_with_orientation(const std::vector<std::uint8_t>& jpeg,
                                                       int orientation) {
  const std::vector<std::uint8_t> app1 = {
      0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
      'M',  'M',  0,    42,   0,   0,   0,   8,  // TIFF header
      0,    1,                                   // one entry
      0x01, 0x12, 0,    3,    0,   0,   0,   1,   0, static_cast<std::uint8_t>(orientation),
      0,    0,    0,    0,    0,   0};  // no next IFD
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// The CRC of a PNG chunk (type and data), so that a patched header still passes the decoder's
// check.
inline std::uint32_t png_chunk_crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

}  // namespace pellory
