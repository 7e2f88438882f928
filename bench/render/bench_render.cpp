// Rendition timings: the whole render_image call and its stages for a large JPEG and PNG.
// Usage: pellory_bench_render <work folder> [runs]. The test images are made there once.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lib/pixel_ops.h"
#include "lib/rendition_geometry.h"
#include "render/jpeg_codec.h"
#include "render/render_image.h"

using namespace pellory;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A photo-like test picture: smooth colour fields with grain, so JPEG cannot shrink it to
// nothing (about 11 MB at quality 95 for 6000x4000).
Pixels picture(int w, int h, int channels) {
  Pixels p{w, h, channels, Bytes(static_cast<std::size_t>(w) * h * channels)};
  std::mt19937 random(7);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* q = p.data.data() + (static_cast<std::size_t>(y) * w + x) * channels;
      const int grain = static_cast<int>(random() % 48);
      q[0] = static_cast<std::uint8_t>((x * 255 / w + grain) % 256);
      q[1] = static_cast<std::uint8_t>((y * 255 / h + grain) % 256);
      q[2] = static_cast<std::uint8_t>(((x + y) * 255 / (w + h) + grain) % 256);
      if (channels == 4) q[3] = 255;
    }
  }
  return p;
}

struct Stat {
  double median, min, max;
};

Stat time_runs(int runs, const std::function<void()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void row(const std::string& what, Stat s, const std::string& note = "") {
  std::printf("| %s | %.1f | %.1f–%.1f | %s |\n", what.c_str(), s.median, s.min, s.max,
              note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <work folder> [runs]\n", argv[0]);
    return 2;
  }
  const std::string work = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::string jpeg_path = work + "/photo-6000x4000.jpg";
  const std::string png_path = work + "/picture-4000x3000.png";
  Bytes jpeg = read_file(jpeg_path);
  if (jpeg.empty()) {
    jpeg = jpeg_encode(picture(6000, 4000, 3), 95).value();
    write_file(jpeg_path, jpeg);
  }
  Bytes png = read_file(png_path);
  if (png.empty()) {
    Pixels p = picture(4000, 3000, 3);
    GdkPixbuf* pb = gdk_pixbuf_new_from_data(p.data.data(), GDK_COLORSPACE_RGB, FALSE, 8, 4000,
                                             3000, 4000 * 3, nullptr, nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pb, &buffer, &size, "png", nullptr, nullptr);
    png.assign(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(pb);
    write_file(png_path, png);
  }
  std::printf("JPEG %s: %.1f MB; PNG %s: %.1f MB; %d runs\n\n", jpeg_path.c_str(),
              jpeg.size() / 1e6, png_path.c_str(), png.size() / 1e6, runs);
  std::printf("| step | median ms | min–max ms | result |\n|---|---|---|---|\n");

  const ImageSize screen{1920, 1080};
  std::size_t out_bytes = 0;
  for (const ImageSize box : {screen, ImageSize{256, 256}}) {
    const std::string b = std::to_string(box.width) + "x" + std::to_string(box.height);
    row("JPEG 6000x4000 → " + b + ", whole call",
        time_runs(runs, [&] { out_bytes = render_image(jpeg, box).value().bytes.size(); }),
        std::to_string(out_bytes / 1024) + " KiB JPEG");
  }
  // The JPEG call's stages for the screen box.
  const ImageSize target = fit_inside({6000, 4000}, screen);
  const int eighths = jpeg_scale_eighths({6000, 4000}, target);
  Pixels scaled;
  row("  DCT-scaled decode at " + std::to_string(eighths) + "/8",
      time_runs(runs, [&] { scaled = jpeg_decode_scaled(jpeg, eighths).value(); }),
      std::to_string(scaled.width) + "x" + std::to_string(scaled.height));
  Pixels shrunk;
  row("  exact shrink to " + std::to_string(target.width) + "x" + std::to_string(target.height),
      time_runs(runs, [&] { shrunk = shrink_to(scaled, target); }));
  row("  encode q90", time_runs(runs, [&] { out_bytes = jpeg_encode(shrunk, 90).value().size(); }),
      std::to_string(out_bytes / 1024) + " KiB");
  row("  (full-size decode, for comparison)",
      time_runs(runs, [&] { scaled = jpeg_decode_scaled(jpeg, 8).value(); }));
  for (const ImageSize box : {screen, ImageSize{256, 256}}) {
    const std::string b = std::to_string(box.width) + "x" + std::to_string(box.height);
    row("PNG 4000x3000 → " + b + ", whole call",
        time_runs(runs, [&] { out_bytes = render_image(png, box).value().bytes.size(); }),
        std::to_string(out_bytes / 1024) + " KiB JPEG");
  }
  return 0;
}
