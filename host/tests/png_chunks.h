// Writing PNG files chunk by chunk, for tests and benches that need kinds of PNG the encoders at
// hand do not write (every row filter, 16-bit, split image data). No test framework: the render
// bench uses it too.
#pragma once

#include <cstdint>
#include <vector>

namespace pellory {

// The CRC of a PNG chunk (type and data), so that a written or patched chunk passes the decoder's
// check.
inline std::uint32_t png_chunk_crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// `v` big-endian, as every number in a PNG is stored.
inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// Appends a chunk of `type` (four letters) holding `data`, with its length and CRC.
inline void chunk(std::vector<std::uint8_t>& png, const char* type,
                  const std::vector<std::uint8_t>& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(png, png_chunk_crc(png.data() + start, png.size() - start));
}

}  // namespace pellory
