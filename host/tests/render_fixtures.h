// Small image files for the rendition tests: encoded by GdkPixbuf's own encoders, JPEGs given an
// EXIF orientation, PNG headers patched.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <vector>

#include "png_chunks.h"

namespace pellory {

// Milliseconds of CPU this thread has used: what a decode costs, whatever else the machine runs
// (a refusal from the header costs next to nothing; filling the pixels a header claims, seconds).
inline double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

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

}  // namespace pellory
