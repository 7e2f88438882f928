#include "render/tile_png.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace pellory {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// A chunk of `type` whose `length` bytes of data are already in `out` after its header at
// `start` (the length and the type): the length is filled in and the CRC appended.
void close_chunk(std::vector<std::uint8_t>& out, std::size_t start) {
  const std::size_t length = out.size() - start - 8;
  for (int i = 0; i < 4; ++i) out[start + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  const uLong crc = crc32(0, out.data() + start + 4, static_cast<uInt>(length + 4));
  put32(out, static_cast<std::uint32_t>(crc));
}

std::size_t open_chunk(std::vector<std::uint8_t>& out, const char* type) {
  const std::size_t start = out.size();
  put32(out, 0);
  out.insert(out.end(), type, type + 4);
  return start;
}

}  // namespace

Result<std::vector<std::uint8_t>> tile_png(const Pixels& pixels, PngEffort effort) {
  if (pixels.width < 1 || pixels.height < 1 || (pixels.channels != 3 && pixels.channels != 4)) {
    return Error{"cannot encode PNG: no pixels"};
  }
  const std::size_t row = static_cast<std::size_t>(pixels.width) * pixels.channels;
  const std::size_t raw_size = (row + 1) * static_cast<std::size_t>(pixels.height);
  if (pixels.data.size() != row * static_cast<std::size_t>(pixels.height)) {
    return Error{"cannot encode PNG: the pixels do not match their size"};
  }
  // zlib takes its input in one piece, and one IDAT chunk holds at most 2^31 - 1 bytes: a tile
  // is far smaller.
  if (raw_size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / 2) {
    return Error{"cannot encode PNG: too large for one chunk"};
  }
  std::vector<std::uint8_t> out;
  out.reserve(raw_size + raw_size / 64 + 128);
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::size_t start = open_chunk(out, "IHDR");
  put32(out, static_cast<std::uint32_t>(pixels.width));
  put32(out, static_cast<std::uint32_t>(pixels.height));
  out.push_back(8);                             // bits per sample
  out.push_back(pixels.channels == 4 ? 6 : 2);  // RGBA or RGB
  out.insert(out.end(), {0, 0, 0});             // deflate, adaptive filters, not interlaced
  close_chunk(out, start);

  // The rows as PNG stores them, each after its filter type: 0, none.
  std::vector<std::uint8_t> raw(raw_size);
  for (int y = 0; y < pixels.height; ++y) {
    std::uint8_t* to = raw.data() + static_cast<std::size_t>(y) * (row + 1);
    to[0] = 0;
    std::memcpy(to + 1, pixels.data.data() + static_cast<std::size_t>(y) * row, row);
  }
  z_stream z{};
  if (deflateInit(&z, effort == PngEffort::Stored ? Z_NO_COMPRESSION : Z_BEST_SPEED) != Z_OK) {
    return Error{"cannot encode PNG: no deflate stream"};
  }
  const uLong bound = deflateBound(&z, static_cast<uLong>(raw_size));
  start = open_chunk(out, "IDAT");
  const std::size_t data_at = out.size();
  out.resize(data_at + bound);
  z.next_in = raw.data();
  z.avail_in = static_cast<uInt>(raw_size);
  z.next_out = out.data() + data_at;
  z.avail_out = static_cast<uInt>(bound);
  const int ret = deflate(&z, Z_FINISH);
  const std::size_t written = bound - z.avail_out;
  deflateEnd(&z);
  if (ret != Z_STREAM_END) return Error{"cannot encode PNG: deflate failed"};
  out.resize(data_at + written);
  close_chunk(out, start);
  close_chunk(out, open_chunk(out, "IEND"));
  return out;
}

}  // namespace pellory
