#include "render/render_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "lib/pictures/exif_orientation.h"
#include "lib/pictures/exif_thumbnail.h"
#include "lib/pictures/pixel_ops.h"
#include "lib/pictures/rendition_geometry.h"
#include "render/colour_profile.h"
#include "render/jpeg_codec.h"
#include "render/pixbuf_codec.h"
#include "render/png_decoder.h"

namespace pellory {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr int kJpegQuality = 90;

Rendition original(ImageKind kind, ImageSize natural) {
  return Rendition{natural, true, std::string(media_type_of_kind(kind)), {}};
}

Result<Rendition> encoded(ImageSize natural, const Pixels& pixels) {
  auto bytes = pixels.channels == 4 ? png_encode(pixels) : jpeg_encode(pixels, kJpegQuality);
  if (!bytes) return Error{bytes.error()};
  return Rendition{natural, false, pixels.channels == 4 ? "image/png" : "image/jpeg",
                   std::move(bytes.value())};
}

// `orientation`: the turn read from the file, 0 when only the loader knows it.
Result<DecodedImage> decode_with_pixbuf(Bytes file, ImageKind kind, ImageSize box,
                                        int orientation = 0) {
  auto decoded = pixbuf_decode(file, box, orientation);
  if (!decoded) return Error{decoded.error()};
  // The loader turned the pixels upright already.
  return DecodedImage{kind, decoded.value().natural, decoded.value().natural, 1,
                      std::move(decoded.value().pixels)};
}

Result<DecodedImage> decode_jpeg(Bytes file, ImageSize box) {
  auto stored = jpeg_size(file);
  if (!stored) return Error{stored.error()};
  if (!acceptable_streamed_size(stored.value())) {
    return image_too_large(stored.value());
  }
  const int orientation = jpeg_exif_orientation(file);
  const ImageSize natural = orientation_swaps_axes(orientation)
                                ? ImageSize{stored.value().height, stored.value().width}
                                : stored.value();
  DecodedImage out{ImageKind::Jpeg, natural, stored.value(), orientation, std::nullopt};
  // Decoded and shrunk in the stored orientation; the small result is turned at the end.
  const ImageSize target = fit_inside(stored.value(), out.stored_box(box));
  if (target == stored.value() && orientation == 1) return out;
  auto pixels = jpeg_decode_scaled(file, jpeg_scale_eighths(stored.value(), target));
  if (!pixels) return Error{pixels.error()};
  out.pixels = std::move(pixels.value());
  return out;
}

// Row by row into the shrink; interlaced ones through GdkPixbuf, which holds them whole.
Result<DecodedImage> decode_png(Bytes file, ImageSize box) {
  const auto size = png_size(file);
  if (!size) return Error{"not a PNG: no image header"};
  // Interlaced ones go to GdkPixbuf below, which holds the image whole and has its own limit.
  if (!acceptable_streamed_size(*size)) {
    return image_too_large(*size);
  }
  DecodedImage out{ImageKind::Png, *size, *size, 1, std::nullopt};
  const ImageSize target = fit_inside(*size, box);
  if (target == *size) return out;  // served as it is
  auto pixels = png_decode_shrunk(file, target);
  if (!pixels) return decode_with_pixbuf(file, ImageKind::Png, box);
  if (!*pixels) return Error{pixels->error()};
  out.pixels = std::move(pixels->value());
  return out;
}

Result<DecodedImage> decode_any(Bytes file, ImageSize box) {
  if (file.size() > kMaxImageFileBytes) {
    return Error{"the file is too large for an image", ErrorKind::TooLarge};
  }
  if (box.width < 1 || box.height < 1) return Error{"an empty box"};
  const ImageKind kind = sniff_image(file);
  switch (kind) {
    case ImageKind::Unknown:
      return Error{"not an image of a known kind"};
    case ImageKind::Svg: {
      // Drawn by the engine at any size; only the intrinsic size is needed here.
      auto size = pixbuf_size(file, kind);
      if (!size) return Error{size.error()};
      // Nothing is allocated for it here, but the page lays out and zooms by this size; a
      // viewBox can stretch one side to millions of pixels.
      if (!acceptable_size(size.value())) {
        return image_too_large(size.value());
      }
      return DecodedImage{kind, size.value(), size.value(), 1, std::nullopt, true};
    }
    case ImageKind::Gif:
      if (gif_is_animated(file)) {
        const auto size = gif_size(file);
        if (!size || !acceptable_size(*size)) return Error{"not a GIF of a usable size"};
        return DecodedImage{kind, *size, *size, 1, std::nullopt, true};
      }
      break;
    case ImageKind::Webp:
      if (const auto header = webp_header(file); header && header->animated) {
        if (!acceptable_size(header->size)) return Error{"not a WebP of a usable size"};
        return DecodedImage{kind, header->size, header->size, 1, std::nullopt, true};
      }
      break;
    case ImageKind::Png:
      if (png_is_animated(file)) {
        // Left to the engine, which plays it; a rendition would hold the first frame only.
        const auto size = png_size(file);
        if (!size || !acceptable_size(*size)) return Error{"not a PNG of a usable size"};
        return DecodedImage{kind, *size, *size, 1, std::nullopt, true};
      }
      return decode_png(file, box);
    case ImageKind::Avif:
      if (avif_is_sequence(file)) {
        auto size = pixbuf_size(file);
        if (!size) return Error{size.error()};
        if (!acceptable_size(size.value())) return Error{"not an AVIF of a usable size"};
        return DecodedImage{kind, size.value(), size.value(), 1, std::nullopt, true};
      }
      break;
    case ImageKind::Ico:
      if (!ico_entries_inside(file)) return Error{"not an icon: its images lie outside the file"};
      break;
    case ImageKind::Bmp:
      if (!bmp_parts_inside(file)) return Error{"not a bitmap: its parts lie outside the file"};
      break;
    case ImageKind::Jpeg: {
      auto jpeg = decode_jpeg(file, box);
      if (jpeg) return jpeg;
      // TurboJPEG declines some colour spaces (CMYK, YCCK) that GdkPixbuf's loader converts;
      // a size refusal stands.
      if (jpeg.error_kind() == ErrorKind::TooLarge) return jpeg;
      // Turned by the same EXIF reading as the JPEGs TurboJPEG decodes, and sized for it.
      auto fallback = decode_with_pixbuf(file, kind, box, jpeg_exif_orientation(file));
      return fallback ? std::move(fallback) : std::move(jpeg);
    }
    default:
      break;
  }
  return decode_with_pixbuf(file, kind, box);
}

}  // namespace

ImageSize DecodedImage::stored_box(ImageSize box) const {
  return orientation_swaps_axes(orientation) ? ImageSize{box.height, box.width} : box;
}

Result<DecodedImage> decode_for(Bytes file, ImageSize box) {
  auto decoded = decode_any(file, box);
  // In the colours the engine shows the original in.
  if (decoded && decoded.value().pixels) {
    convert_to_srgb(decoded.value().kind, file, *decoded.value().pixels);
  }
  return decoded;
}

std::optional<Result<Rendition>> finish_rendition(DecodedImage decoded, ImageSize box) {
  if (box.width < 1 || box.height < 1) return Result<Rendition>{Error{"an empty box"}};
  if (decoded.keep_original) return original(decoded.kind, decoded.natural);
  const ImageSize target = fit_inside(decoded.stored, decoded.stored_box(box));
  if (!decoded.pixels) {
    // Nothing was decoded because the image fitted the box it was decoded for as it is: it
    // fits this one too only if it is no smaller.
    if (target == decoded.stored && decoded.orientation == 1) {
      return original(decoded.kind, decoded.natural);
    }
    return std::nullopt;
  }
  Pixels& have = *decoded.pixels;
  if (have.width < target.width || have.height < target.height) return std::nullopt;
  Pixels p = have.width == target.width && have.height == target.height ? std::move(have)
                                                                        : shrink_to(have, target);
  return encoded(decoded.natural, apply_orientation(std::move(p), decoded.orientation));
}

namespace {

// `thumb` holds a picture of `shape`'s proportions centred between dark bars, as many cameras
// pad a 3:2 photo's thumbnail to 4:3: that picture, cut out; nullopt when the bars are missing
// or not dark (a squeezed thumbnail, or another picture).
std::optional<Pixels> cut_out_of_bars(const Pixels& thumb, ImageSize shape) {
  const double wide = static_cast<double>(shape.width) / shape.height;
  const double have = static_cast<double>(thumb.width) / thumb.height;
  const bool rows = wide > have;  // bars above and below
  const int side = rows ? thumb.height : thumb.width;
  const double content = rows ? thumb.width / wide : thumb.height * wide;
  const double bar = (side - content) / 2;
  // Rows (or columns) partly in a bar are left out: a dark line would show at the edge.
  const int inner = static_cast<int>(std::ceil(bar));
  const int length = static_cast<int>(std::floor(side - bar)) - inner;
  if (bar < 1 || length < 1) return std::nullopt;
  // Every pixel wholly inside a bar must be dark.
  const int whole_bar = static_cast<int>(bar);
  const int across = rows ? thumb.width : thumb.height;
  for (int k = 0; k < side; ++k) {
    if (k >= whole_bar && k < side - whole_bar) continue;
    for (int i = 0; i < across; ++i) {
      const int x = rows ? i : k, y = rows ? k : i;
      const std::uint8_t* p =
          thumb.data.data() + (static_cast<std::size_t>(y) * thumb.width + x) * thumb.channels;
      if (p[0] > 32 || p[1] > 32 || p[2] > 32) return std::nullopt;
    }
  }
  const int w = rows ? thumb.width : length, h = rows ? length : thumb.height;
  const int x0 = rows ? 0 : inner, y0 = rows ? inner : 0;
  Pixels out{w, h, thumb.channels, {}};
  const std::size_t row = static_cast<std::size_t>(w) * thumb.channels;
  out.data.resize(row * h);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* from =
        thumb.data.data() + (static_cast<std::size_t>(y0 + y) * thumb.width + x0) * thumb.channels;
    std::copy(from, from + row, out.data.data() + static_cast<std::size_t>(y) * row);
  }
  return out;
}

}  // namespace

std::optional<Rendition> render_embedded_thumbnail(Bytes head, ImageSize box) {
  if (box.width < 1 || box.height < 1) return std::nullopt;
  const Bytes thumb = jpeg_exif_thumbnail(head);
  if (thumb.empty()) return std::nullopt;
  const auto stored = jpeg_size(head);
  const auto small = jpeg_size(thumb);
  if (!stored || !small || !acceptable_streamed_size(stored.value())) return std::nullopt;
  const ImageSize s = stored.value(), t = small.value();
  if (t.width < 1 || t.height < 1) return std::nullopt;
  const int orientation = jpeg_exif_orientation(head);
  const ImageSize natural = orientation_swaps_axes(orientation) ? ImageSize{s.height, s.width} : s;
  DecodedImage decoded{ImageKind::Jpeg, natural, s, orientation, std::nullopt};
  const ImageSize target = fit_inside(s, decoded.stored_box(box));
  const long long across = static_cast<long long>(t.width) * s.height;
  const long long down = static_cast<long long>(t.height) * s.width;
  if (std::llabs(across - down) * 100 <= down) {
    // The photo's own shape (to within 1 %): its pixels, stretched to the photo's stored size,
    // must cover the target as a decode of the photo would.
    if (t.width < target.width || t.height < target.height) return std::nullopt;
    auto pixels = jpeg_decode_scaled(thumb, jpeg_scale_eighths(t, target));
    if (!pixels) return std::nullopt;
    decoded.pixels = std::move(pixels.value());
  } else {
    // Another shape: the photo between dark bars, or nothing usable.
    auto pixels = jpeg_decode_scaled(thumb, 8);
    if (!pixels) return std::nullopt;
    auto inside = cut_out_of_bars(pixels.value(), s);
    if (!inside || inside->width < target.width || inside->height < target.height) {
      return std::nullopt;
    }
    decoded.pixels = std::move(*inside);
  }
  // A camera writes its thumbnail in the photo's colour space.
  convert_to_srgb(ImageKind::Jpeg, head, *decoded.pixels);
  auto done = finish_rendition(std::move(decoded), box);
  if (!done || !*done) return std::nullopt;
  return std::move(done->value());
}

Result<Rendition> render_image(Bytes file, ImageSize box) {
  auto decoded = decode_for(file, box);
  if (!decoded) return Error{decoded.error()};
  // Decoded for this very box: the pixels cover it.
  auto done = finish_rendition(std::move(decoded.value()), box);
  if (!done) return Error{"the decoded image does not cover the box"};
  return std::move(*done);
}

namespace {

Result<ImageSize> size_by_loader(Bytes head, ImageKind kind) {
  auto read = pixbuf_size(head, kind);
  if (!read) return Error{read.error()};
  if (!acceptable_size(read.value())) return Error{"no usable size in the header"};
  return read.value();
}

}  // namespace

Result<ImageSize> image_natural_size(Bytes head) {
  std::optional<ImageSize> size;
  const ImageKind kind = sniff_image(head);
  switch (kind) {
    case ImageKind::Unknown:
      return Error{"not an image of a known kind"};
    case ImageKind::Jpeg: {
      auto stored = jpeg_size(head);
      if (!stored) return Error{stored.error()};
      size = stored.value();
      if (orientation_swaps_axes(jpeg_exif_orientation(head))) {
        size = ImageSize{size->height, size->width};
      }
      break;
    }
    case ImageKind::Png:
      size = png_size(head);
      break;
    case ImageKind::Gif:
      size = gif_size(head);
      break;
    case ImageKind::Webp:
      if (const auto header = webp_header(head)) size = header->size;
      break;
    case ImageKind::Ico:
      // Only with the images inside the bytes given; else the caller decodes the whole file.
      if (!ico_entries_inside(head)) return Error{"not an icon: its images lie outside the bytes"};
      return size_by_loader(head, kind);
    case ImageKind::Bmp:
      // Likewise: a palette can put the pixels past the bytes given.
      if (!bmp_parts_inside(head)) return Error{"not a bitmap: its parts lie outside the bytes"};
      return size_by_loader(head, kind);
    default:
      return size_by_loader(head, kind);
  }
  const bool streamed = kind == ImageKind::Jpeg || kind == ImageKind::Png;
  if (!size || !(streamed ? acceptable_streamed_size(*size) : acceptable_size(*size))) {
    return Error{"no usable size in the header"};
  }
  return *size;
}

}  // namespace pellory
