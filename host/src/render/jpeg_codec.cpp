/*
 * Wraps TurboJPEG's C calls so that a failure comes back as a Result error with the library's own
 * text. Each public function makes its own handle, freed on every return path, so calls share no
 * decoder or encoder state.
 */
#include "render/jpeg_codec.h"

#include <turbojpeg.h>

#include <memory>
#include <string>

namespace pellory {

namespace {

struct HandleFree {
  void operator()(void* h) const { tjDestroy(h); }
};
using Handle = std::unique_ptr<void, HandleFree>;

struct BufferFree {
  void operator()(unsigned char* p) const { tjFree(p); }
};

std::string why(void* handle) {
  // Copied into a string while the handle is still alive, as the text belongs to it.
  return tjGetErrorStr2(handle);
}

// The size the header of `jpeg` states, read with decoder `d`.
Result<ImageSize> read_header(void* d, std::span<const std::uint8_t> jpeg) {
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(d, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                          &subsampling, &colorspace) != 0) {
    return Error{"not a readable JPEG: " + why(d)};
  }
  return ImageSize{width, height};
}

}  // namespace

Result<ImageSize> jpeg_size(std::span<const std::uint8_t> jpeg) {
  Handle d(tjInitDecompress());
  if (!d) return Error{"cannot start the JPEG decoder"};
  return read_header(d.get(), jpeg);
}

Result<Pixels> jpeg_decode_scaled(std::span<const std::uint8_t> jpeg, int eighths) {
  Handle d(tjInitDecompress());
  if (!d) return Error{"cannot start the JPEG decoder"};
  const Result<ImageSize> size = read_header(d.get(), jpeg);
  if (!size.ok()) return Error{size.error()};
  const int width = size.value().width, height = size.value().height;
  const tjscalingfactor factor{eighths, 8};
  // TJSCALED rounds up: width 1001 at 3 eighths gives (3003 + 7) / 8 = 376. tjDecompress2 gets no
  // factor and infers it from these sizes.
  Pixels out{TJSCALED(width, factor), TJSCALED(height, factor), 3, {}};
  out.data.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  // A pitch of 0 means rows without padding, matching the buffer's size. A warning still leaves
  // recovered pixels, so only harder errors fail.
  if (tjDecompress2(d.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.data.data(),
                    out.width, 0, out.height, TJPF_RGB, 0) != 0 &&
      tjGetErrorCode(d.get()) != TJERR_WARNING) {
    return Error{"cannot decode the JPEG: " + why(d.get())};
  }
  return out;
}

Result<std::vector<std::uint8_t>> jpeg_encode(const Pixels& pixels, int quality) {
  Handle c(tjInitCompress());
  if (!c) return Error{"cannot start the JPEG encoder"};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int format = pixels.channels == 4 ? TJPF_RGBA : TJPF_RGB;
  const int status = tjCompress2(c.get(), pixels.data.data(), pixels.width, 0, pixels.height,
                                 format, &buffer, &size, TJSAMP_420, quality, 0);
  // Owned before the status check, so a failed encode frees its buffer too.
  std::unique_ptr<unsigned char, BufferFree> owned(buffer);
  if (status != 0) return Error{"cannot encode JPEG: " + why(c.get())};
  return std::vector<std::uint8_t>(buffer, buffer + size);
}

}  // namespace pellory
