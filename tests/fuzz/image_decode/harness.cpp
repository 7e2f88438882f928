// Image files as the host decodes them for renditions and thumbnails: any bytes give a rendition
// or an error text, never a crash, a read past the bytes or an allocation beyond the pixel limit
// (libFuzzer's memory limits fail the run on that). A rendition is one the page can use: its
// natural size is acceptable, an original is served with its own kind's type, and a decoded one
// is a PNG or JPEG exactly the size that fits the box. The box is smaller than every seed, so
// each seed is decoded, turned and shrunk, not passed through. The same for the thumbnail made
// from a camera's embedded copy.
#include <cstdint>
#include <span>
#include <string>

#include "../fuzz_check.h"
#include "lib/pictures/image_sniff.h"
#include "lib/pictures/rendition_geometry.h"
#include "render/jpeg_codec.h"
#include "render/render_image.h"

using namespace pellory;

namespace {

constexpr ImageSize kBox{7, 5};

// The size an encoded rendition states in its own header.
ImageSize encoded_size(const Rendition& r) {
  const std::span<const std::uint8_t> bytes(r.bytes);
  if (r.media_type == "image/png") {
    FUZZ_CHECK(sniff_image(bytes) == ImageKind::Png);
    const auto size = png_size(bytes);
    FUZZ_CHECK(size.has_value());
    return *size;
  }
  FUZZ_CHECK(r.media_type == "image/jpeg");
  FUZZ_CHECK(sniff_image(bytes) == ImageKind::Jpeg);
  const auto size = jpeg_size(bytes);
  FUZZ_CHECK(size.ok());
  return size.value();
}

// The sizes a decoder may take on: JPEG and PNG stream their rows, so their limit is the larger
// one.
bool acceptable_for(ImageKind kind, ImageSize size) {
  const bool streamed = kind == ImageKind::Jpeg || kind == ImageKind::Png;
  return streamed ? acceptable_streamed_size(size) : acceptable_size(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const ImageKind kind = sniff_image(file);

  const auto rendition = render_image(file, kBox);
  if (!rendition) {
    FUZZ_CHECK(!rendition.error().empty());
  } else {
    const Rendition& r = rendition.value();
    FUZZ_CHECK(kind != ImageKind::Unknown);
    FUZZ_CHECK(acceptable_for(kind, r.natural));
    if (r.original) {
      FUZZ_CHECK(r.bytes.empty());
      FUZZ_CHECK(r.media_type == media_type_of_kind(kind));
    } else {
      FUZZ_CHECK(!r.bytes.empty());
      FUZZ_CHECK(encoded_size(r) == fit_inside(r.natural, kBox));
    }
  }

  // A list thumbnail from the copy a camera stores in the EXIF block: a JPEG that fits the box,
  // for an image of acceptable size, or nothing.
  if (const auto small = render_embedded_thumbnail(file, kBox)) {
    FUZZ_CHECK(kind == ImageKind::Jpeg);
    FUZZ_CHECK(acceptable_for(kind, small->natural));
    FUZZ_CHECK(!small->original && !small->bytes.empty());
    FUZZ_CHECK(encoded_size(*small) == fit_inside(small->natural, kBox));
  }

  // The size served beside a thumbnail made elsewhere, from the first bytes only.
  const auto natural = image_natural_size(file.first(std::min(size, kSniffBytes)));
  if (natural) FUZZ_CHECK(acceptable_for(kind, natural.value()));
  return 0;
}
