#include "render/pixbuf_codec.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <memory>
#include <string>

#include "lib/pictures/exif_orientation.h"
#include "lib/pictures/rendition_geometry.h"

namespace pellory {

namespace {

struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref>;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

// What the size-prepared handler learnt and decided.
struct Header {
  ImageSize box;
  int orientation = 0;       // the caller's, 0 when only the loader can tell
  bool header_only = false;  // stop after the header whatever the size
  std::optional<ImageSize> size;
  bool refused = false;
  bool fits = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* h = static_cast<Header*>(data);
  h->size = ImageSize{width, height};
  if (h->header_only || !acceptable_size(*h->size)) {
    h->refused = !h->header_only;
    // A size of 0x0 makes the loaders stop before they allocate the image.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  // The loader works on the image as stored: a quarter turn swaps the sides of the box it fills.
  const ImageSize box =
      orientation_swaps_axes(h->orientation) ? ImageSize{h->box.height, h->box.width} : h->box;
  const ImageSize target = fit_inside(*h->size, box);
  if (target == *h->size && h->orientation <= 1) {
    h->fits = true;  // served as it is: no need to decode
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  gdk_pixbuf_loader_set_size(loader, target.width, target.height);
}

// Feeds the loader in pieces so that a refusal at the header stops the rest.
Ref<GdkPixbufLoader> run_loader(std::span<const std::uint8_t> file, Header& header,
                                std::string& error_text, ImageKind kind = ImageKind::Unknown) {
  // GdkPixbuf guesses the kind from the first bytes; an SVG whose root comes after a long
  // prologue is named, or the guess fails.
  Ref<GdkPixbufLoader> loader(kind == ImageKind::Svg
                                  ? gdk_pixbuf_loader_new_with_mime_type("image/svg+xml", nullptr)
                                  : gdk_pixbuf_loader_new());
  if (!loader) {
    error_text = "no loader for the image";
    return {};
  }
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &header);
  constexpr std::size_t kPiece = 64 * 1024;
  GError* raw = nullptr;
  bool ok = true;
  for (std::size_t at = 0; at < file.size() && ok; at += kPiece) {
    const std::size_t n = std::min(kPiece, file.size() - at);
    ok = gdk_pixbuf_loader_write(loader.get(), file.data() + at, n, &raw);
    if (header.size && (header.refused || header.header_only || header.fits)) break;
  }
  GError* close_error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), ok ? &close_error : nullptr);
  std::unique_ptr<GError, ErrorFree> first(raw ? raw : close_error);
  if (raw && close_error) g_error_free(close_error);
  if ((!ok || !closed) && first) error_text = first->message;
  if (!ok || !closed) {
    if (error_text.empty()) error_text = "the image cannot be decoded";
    return {};
  }
  return loader;
}

int pixbuf_orientation(GdkPixbuf* pixbuf) {
  const char* value = gdk_pixbuf_get_option(pixbuf, "orientation");
  if (!value || value[0] < '1' || value[0] > '8' || value[1] != 0) return 1;
  return value[0] - '0';
}

Pixels to_pixels(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* in = gdk_pixbuf_read_pixels(pixbuf);
  // Fully opaque RGBA is stored as RGB, so that it is served as JPEG.
  bool opaque = channels == 4;
  for (int y = 0; y < height && opaque; ++y) {
    const guint8* row = in + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      if (row[x * 4 + 3] != 255) {
        opaque = false;
        break;
      }
    }
  }
  const int out_channels = channels == 4 && !opaque ? 4 : 3;
  Pixels out{width, height, out_channels, {}};
  out.data.resize(static_cast<std::size_t>(width) * height * out_channels);
  for (int y = 0; y < height; ++y) {
    const guint8* row = in + static_cast<std::size_t>(y) * stride;
    std::uint8_t* o = out.data.data() + static_cast<std::size_t>(y) * width * out_channels;
    if (channels == out_channels) {
      std::copy(row, row + static_cast<std::size_t>(width) * channels, o);
      continue;
    }
    for (int x = 0; x < width; ++x)
      std::copy(row + x * channels, row + x * channels + 3, o + x * 3);
  }
  return out;
}

}  // namespace

Result<PixbufDecoded> pixbuf_decode(std::span<const std::uint8_t> file, ImageSize box,
                                    int orientation) {
  Header header;
  header.box = box;
  header.orientation = orientation;
  std::string error_text;
  Ref<GdkPixbufLoader> loader = run_loader(file, header, error_text);
  if (header.refused) {
    return image_too_large(*header.size);
  }
  // Fits as it is: the engine shows the original (and turns it, as it would any image).
  if (header.fits) return PixbufDecoded{*header.size, std::nullopt};
  if (!loader) return Error{error_text};
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf || !header.size) return Error{"the image cannot be decoded"};
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) {
    return Error{"unexpected pixel format"};
  }
  if (orientation == 0) orientation = pixbuf_orientation(pixbuf);
  ImageSize natural = *header.size;
  if (orientation_swaps_axes(orientation)) std::swap(natural.width, natural.height);
  Pixels pixels = apply_orientation(to_pixels(pixbuf), orientation);
  const ImageSize target = fit_inside({pixels.width, pixels.height}, box);
  if (target.width != pixels.width || target.height != pixels.height) {
    pixels = shrink_to(pixels, target);
  }
  return PixbufDecoded{natural, std::move(pixels)};
}

Result<ImageSize> pixbuf_size(std::span<const std::uint8_t> file, ImageKind kind) {
  Header header;
  header.box = {1, 1};
  header.header_only = true;
  std::string error_text;
  run_loader(file, header, error_text, kind);
  if (!header.size)
    return Error{error_text.empty() ? "the image has no readable size" : error_text};
  return *header.size;
}

Result<std::vector<std::uint8_t>> png_encode(const Pixels& pixels) {
  Ref<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(
      pixels.data.data(), GDK_COLORSPACE_RGB, pixels.channels == 4, 8, pixels.width, pixels.height,
      pixels.width * pixels.channels, nullptr, nullptr));
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* raw = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &raw, "compression", "1",
                                 nullptr)) {
    std::unique_ptr<GError, ErrorFree> error(raw);
    return Error{std::string("cannot encode PNG: ") + (error ? error->message : "")};
  }
  std::vector<std::uint8_t> out(buffer, buffer + size);
  g_free(buffer);
  return out;
}

}  // namespace pellory
