// Rendition timings: the whole render_image call and its stages for a large JPEG and PNGs.
// Usage: pellory_bench_render <work folder> [runs]. The test images are made there once.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lib/pictures/pixel_ops.h"
#include "lib/pictures/rendition_geometry.h"
#include "png_chunks.h"
#include "render/colour_profile.h"
#include "render/jpeg_codec.h"
#include "render/pixbuf_codec.h"
#include "render/png_decoder.h"
#include "render/region_decode.h"
#include "render/render_image.h"
#include "render/tile_png.h"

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

// A 16-bit RGB PNG as ImageMagick writes bench/peers' photo (every row Paeth-filtered, zlib
// level 6), of the 8-bit picture with each sample's low byte from the grain: GdkPixbuf writes
// 8 bits only.
Bytes deep_png(const Pixels& p) {
  const std::size_t bpp = 6, row = static_cast<std::size_t>(p.width) * bpp;
  Bytes raw;
  raw.reserve((row + 1) * static_cast<std::size_t>(p.height));
  Bytes prior(row, 0), cur(row);
  for (int y = 0; y < p.height; ++y) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(p.width) * 3; ++i) {
      const std::uint8_t v = p.data[static_cast<std::size_t>(y) * p.width * 3 + i];
      cur[2 * i] = v;
      cur[2 * i + 1] = static_cast<std::uint8_t>(v * 37 + y);
    }
    raw.push_back(4);
    for (std::size_t i = 0; i < row; ++i) {
      const int a = i >= bpp ? cur[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
      const int q = a + b - c, pa = std::abs(q - a), pb = std::abs(q - b), pc = std::abs(q - c);
      raw.push_back(static_cast<std::uint8_t>(cur[i] - (pa <= pb && pa <= pc ? a
                                                        : pb <= pc           ? b
                                                                             : c)));
    }
    std::swap(prior, cur);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6);
  packed.resize(packed_size);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put32(ihdr, static_cast<std::uint32_t>(p.width));
  put32(ihdr, static_cast<std::uint32_t>(p.height));
  ihdr.insert(ihdr.end(), {16, 2, 0, 0, 0});
  chunk(png, "IHDR", ihdr);
  for (std::size_t at = 0; at < packed.size(); at += 1 << 16) {
    const std::size_t n = std::min<std::size_t>(1 << 16, packed.size() - at);
    chunk(
        png, "IDAT",
        Bytes(packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + n)));
  }
  chunk(png, "IEND", {});
  return png;
}

// libspng's decode of an 8-bit PNG, row by row into the same shrink as ours: the other decoder
// we could ship. Empty pixels when it refuses the file.
Pixels spng_decode_shrunk(const Bytes& png, ImageSize target, bool alpha) {
  Pixels out;
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return out;
  spng_ihdr ihdr{};
  const int fmt = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  if (spng_set_png_buffer(ctx, png.data(), png.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
      spng_decode_image(ctx, nullptr, 0, fmt, SPNG_DECODE_PROGRESSIVE | SPNG_DECODE_TRNS) == 0) {
    const int channels = alpha ? 4 : 3;
    const ImageSize size{static_cast<int>(ihdr.width), static_cast<int>(ihdr.height)};
    RowShrinker shrink(size, target, channels);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(size.width) * channels);
    int status = 0;
    while ((status = spng_decode_row(ctx, row.data(), row.size())) == 0) shrink.add_row(row.data());
    if (status == SPNG_EOI) {
      shrink.add_row(row.data());  // the last row comes with the end of the image
      out = shrink.finish();
    }
  }
  spng_ctx_free(ctx);
  return out;
}

struct Stat {
  double median, min, max;
  double cpu_median, cpu_min, cpu_max;  // this thread's CPU time: steadier on a busy machine
};

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Stat time_runs(int runs, const std::function<void()>& f) {
  std::vector<double> ms, cpu;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = thread_cpu_ms();
    f();
    cpu.push_back(thread_cpu_ms() - c0);
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  return {ms[ms.size() / 2], ms.front(), ms.back(), cpu[cpu.size() / 2], cpu.front(), cpu.back()};
}

// The stat comes first so that the note (filled by the timed runs) is read after them.
void row(
    const std::string& what, Stat s,
    const std::function<std::string()>& note = [] { return std::string(); }) {
  const std::string n = note();
  std::printf("| %s | %.1f | %.1f–%.1f | %.1f | %.1f–%.1f | %s |\n", what.c_str(), s.median, s.min,
              s.max, s.cpu_median, s.cpu_min, s.cpu_max, n.c_str());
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
  const std::string deep_path = work + "/deep-4240x2832.png";
  Bytes deep = read_file(deep_path);
  if (deep.empty()) {
    deep = deep_png(picture(4240, 2832, 3));
    write_file(deep_path, deep);
  }
  std::printf("JPEG %s: %.1f MB; PNG %s: %.1f MB; 16-bit PNG %s: %.1f MB; %d runs\n\n",
              jpeg_path.c_str(), jpeg.size() / 1e6, png_path.c_str(), png.size() / 1e6,
              deep_path.c_str(), deep.size() / 1e6, runs);
  std::printf(
      "| step | median ms | min–max ms | CPU median ms | CPU min–max ms | result |\n"
      "|---|---|---|---|---|---|\n");

  const ImageSize screen{1920, 1080};
  std::size_t out_bytes = 0;
  for (const ImageSize box : {screen, ImageSize{256, 256}}) {
    const std::string b = std::to_string(box.width) + "x" + std::to_string(box.height);
    row("JPEG 6000x4000 → " + b + ", whole call",
        time_runs(runs, [&] { out_bytes = render_image(jpeg, box).value().bytes.size(); }),
        [&] { return std::to_string(out_bytes / 1024) + " KiB JPEG"; });
  }
  // The JPEG call's stages for the screen box.
  const ImageSize target = fit_inside({6000, 4000}, screen);
  const int eighths = jpeg_scale_eighths({6000, 4000}, target);
  Pixels scaled;
  row("  DCT-scaled decode at " + std::to_string(eighths) + "/8",
      time_runs(runs, [&] { scaled = jpeg_decode_scaled(jpeg, eighths).value(); }),
      [&] { return std::to_string(scaled.width) + "x" + std::to_string(scaled.height); });
  Pixels shrunk;
  row("  exact shrink to " + std::to_string(target.width) + "x" + std::to_string(target.height),
      time_runs(runs, [&] { shrunk = shrink_to(scaled, target); }));
  row("  encode q90", time_runs(runs, [&] { out_bytes = jpeg_encode(shrunk, 90).value().size(); }),
      [&] { return std::to_string(out_bytes / 1024) + " KiB"; });
  row("  (full-size decode, for comparison)",
      time_runs(runs, [&] { scaled = jpeg_decode_scaled(jpeg, 8).value(); }));
  // The same photo tagged with a wide-gamut profile (icc-profiles-free): what the colour
  // conversion adds, and the conversion alone on the decoded pixels.
  const Bytes profile = read_file("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
  if (!profile.empty()) {
    Bytes tagged(jpeg.begin(), jpeg.begin() + 2);
    const std::size_t length = 2 + 14 + profile.size();
    tagged.insert(tagged.end(), {0xFF, 0xE2, std::uint8_t(length >> 8), std::uint8_t(length)});
    const char tag[] = "ICC_PROFILE";
    tagged.insert(tagged.end(), tag, tag + sizeof tag);
    tagged.insert(tagged.end(), {1, 1});
    tagged.insert(tagged.end(), profile.begin(), profile.end());
    tagged.insert(tagged.end(), jpeg.begin() + 2, jpeg.end());
    row("JPEG 6000x4000 wide-gamut → 1920x1080, whole call",
        time_runs(runs, [&] { out_bytes = render_image(tagged, screen).value().bytes.size(); }),
        [&] { return std::to_string(out_bytes / 1024) + " KiB JPEG"; });
    Pixels decoded = jpeg_decode_scaled(jpeg, eighths).value();
    row("  conversion to sRGB of the " + std::to_string(decoded.width) + "x" +
            std::to_string(decoded.height) + " decode",
        time_runs(runs, [&] {
          Pixels copy = decoded;
          convert_to_srgb(ImageKind::Jpeg, tagged, copy);
        }));
  }
  // Tiles past the fitted view: the band under the centre (every scanline above it is read
  // to get there) and one at the top, then the centre tile cut from it and encoded each way.
  // Of the bench's photo, and of a JPEG given as the third argument (say, bench/peers' noise).
  auto tiles = [&](const std::string& name, const Bytes& file) {
    const ImageSize size = jpeg_size(file).value();
    const TileRequest centre{size.width / 2 / kTileSide, size.height / 2 / kTileSide, 0};
    Tile band;
    row(name + " band of 4 tiles at the centre's row, level 0",
        time_runs(
            runs,
            [&] { band = decode_band(file, 0, centre.row, centre.col / kBandTiles).value(); }),
        [&] {
          return std::to_string(band.pixels.width) + "x" + std::to_string(band.pixels.height);
        });
    row("  the same at row 0 (nothing above it)",
        time_runs(runs, [&] { (void)decode_band(file, 0, 0, centre.col / kBandTiles).value(); }));
    const Pixels tile = cut_tile(band, centre).value();
    struct Encoding {
      const char* name;
      std::function<Bytes()> encode;
    };
    const Encoding encodings[] = {
        {"  centre tile as PNG by GdkPixbuf (zlib 1, filters chosen per row)",
         [&] { return png_encode(tile).value(); }},
        {"  tile as PNG, rows unfiltered, zlib 1",
         [&] { return tile_png(tile, PngEffort::Fast).value(); }},
        {"  tile as PNG, rows unfiltered, stored",
         [&] { return tile_png(tile, PngEffort::Stored).value(); }},
        {"  tile as JPEG q95 (lossy: for scale only)",
         [&] { return jpeg_encode(tile, 95).value(); }},
    };
    for (const Encoding& e : encodings) {
      row(e.name, time_runs(runs, [&] { out_bytes = e.encode().size(); }),
          [&] { return std::to_string(out_bytes / 1024) + " KiB"; });
    }
  };
  tiles("JPEG 6000x4000", jpeg);
  if (argc > 3) tiles(argv[3], read_file(argv[3]));
  struct PngCase {
    const char* name;
    const Bytes& file;
    ImageSize size;
  };
  for (const PngCase& c : {PngCase{"PNG 4000x3000 8-bit RGB", png, {4000, 3000}},
                           PngCase{"PNG 4240x2832 16-bit RGB", deep, {4240, 2832}}}) {
    for (const ImageSize box : {screen, ImageSize{256, 256}}) {
      const std::string b = std::to_string(box.width) + "x" + std::to_string(box.height);
      row(std::string(c.name) + " → " + b + ", whole call",
          time_runs(runs, [&] { out_bytes = render_image(c.file, box).value().bytes.size(); }),
          [&] { return std::to_string(out_bytes / 1024) + " KiB JPEG"; });
    }
    // The screen box's decode both ways: rows into the shrink (what the call does), and
    // GdkPixbuf's loader at scale (what it did before), which holds the image whole.
    const ImageSize fit = fit_inside(c.size, screen);
    row("  rows into the shrink to " + std::to_string(fit.width) + "x" + std::to_string(fit.height),
        time_runs(runs, [&] { scaled = png_decode_shrunk(c.file, fit)->value(); }));
    row("  GdkPixbuf's loader at scale (before)",
        time_runs(runs, [&] { (void)pixbuf_decode(c.file, screen).value(); }));
    Pixels ours = png_decode_shrunk(c.file, fit)->value();
    Pixels theirs;
    row("  libspng rows into the same shrink",
        time_runs(runs, [&] { theirs = spng_decode_shrunk(c.file, fit, false); }), [&] {
          return theirs.data == ours.data ? std::string("same pixels")
                                          : std::string("DIFFERENT pixels");
        });
  }
  return 0;
}
