// Every PNG of an outside corpus (tests/corpus/png: the basic PngSuite and the reference
// library's test images, copied unchanged with their licences) through the host's row decoder,
// against GdkPixbuf's loader (libpng) followed by the same shrink: pixel for pixel at natural size
// and in a shrunk box, straight (not premultiplied) RGBA compared byte for byte, but for the
// colour of fully clear pixels, which no compositing shows. Interlaced files take GdkPixbuf's road
// in the host and are counted apart. Every malformed file of crashers/ is refused, with no large
// allocation on the way. A binary of its own: it counts every allocation of the process to find the
// largest moment.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/pictures/pixel_ops.h"
#include "lib/pictures/rendition_geometry.h"
#include "render/png_decoder.h"
#include "render/render_image.h"

// Every allocation of the process, ours and the libraries' (zlib, GdkPixbuf, libpng), counted
// by standing in for malloc and its kin; not under the sanitizers, which stand in for them too.
#if PELLORY_COUNT_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* added(void* p) {
  if (!p) return p;
  const std::size_t now = live += malloc_usable_size(p);
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  return added(__libc_malloc(n));
}
void* calloc(std::size_t n, std::size_t size) {
  return added(__libc_calloc(n, size));
}
void* realloc(void* p, std::size_t n) {
  const std::size_t old = p ? malloc_usable_size(p) : 0;
  void* q = __libc_realloc(p, n);
  if (q || n == 0) live -= old;
  return added(q);
}
void free(void* p) {
  if (p) live -= malloc_usable_size(p);
  __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t n) {
  return added(__libc_memalign(alignment, n));
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
  return added(__libc_memalign(alignment, n));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  void* p = added(__libc_memalign(alignment, n));
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}
#endif

namespace pellory {
namespace {

namespace fsys = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fsys::path kCorpus = PELLORY_PNG_CORPUS;

Bytes read_all(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files under `folder` ending in .png, sorted, leaving out crashers/ unless asked for.
std::vector<fsys::path> pngs(const fsys::path& folder) {
  std::vector<fsys::path> out;
  for (const auto& e : fsys::recursive_directory_iterator(folder)) {
    if (e.is_regular_file() && e.path().extension() == ".png") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// GdkPixbuf's whole decode, as RGBA.
std::optional<Pixels> reference(const Bytes& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
  if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* p = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::optional<Pixels> out;
  if (p) {
    const int n = gdk_pixbuf_get_n_channels(p);
    Pixels full{gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p), 4, {}};
    for (int y = 0; y < full.height; ++y) {
      const guint8* row = gdk_pixbuf_read_pixels(p) + y * gdk_pixbuf_get_rowstride(p);
      for (int x = 0; x < full.width; ++x) {
        full.data.insert(full.data.end(), row + x * n, row + x * n + 3);
        full.data.push_back(n == 4 ? row[x * n + 3] : 255);
      }
    }
    out = std::move(full);
  }
  g_object_unref(loader);
  return out;
}

// Straight RGBA, with the colour of fully clear pixels (which no compositing shows) as zeros:
// the row decoder leaves them so, libpng keeps what the file stored.
Pixels as_rgba(const Pixels& p) {
  Pixels out{p.width, p.height, 4, {}};
  out.data.reserve(static_cast<std::size_t>(p.width) * p.height * 4);
  for (std::size_t i = 0; i < p.data.size(); i += static_cast<std::size_t>(p.channels)) {
    const bool clear = p.channels == 4 && p.data[i + 3] == 0;
    for (std::size_t c = 0; c < 3; ++c) out.data.push_back(clear ? 0 : p.data[i + c]);
    out.data.push_back(p.channels == 4 ? p.data[i + 3] : 255);
  }
  return out;
}

// The largest difference of any byte; -1 when the sizes differ.
int max_difference(const Pixels& a, const Pixels& b) {
  if (a.width != b.width || a.height != b.height || a.data.size() != b.data.size()) return -1;
  int most = 0;
  for (std::size_t i = 0; i < a.data.size(); ++i)
    most = std::max(most, std::abs(a.data[i] - b.data[i]));
  return most;
}

// Where two pictures of one size first differ, for the failure message.
std::string first_difference(const Pixels& a, const Pixels& b) {
  if (a.data.size() != b.data.size()) return ": sizes differ";
  for (std::size_t i = 0; i < a.data.size(); i += 4) {
    if (!std::equal(a.data.begin() + i, a.data.begin() + i + 4, b.data.begin() + i)) {
      char text[96];
      std::snprintf(text, sizeof text, ": pixel %zu is %d,%d,%d,%d, not %d,%d,%d,%d", i / 4,
                    a.data[i], a.data[i + 1], a.data[i + 2], a.data[i + 3], b.data[i],
                    b.data[i + 1], b.data[i + 2], b.data[i + 3]);
      return text;
    }
  }
  return "";
}

TEST(PngCorpus, EveryValidFileDecodesAsGdkPixbufDoes) {
  ASSERT_TRUE(fsys::is_directory(kCorpus / "pngsuite") && fsys::is_directory(kCorpus / "testpngs"))
      << "the PNG corpus is missing: " << kCorpus;
  int files = 0, matches = 0, interlaced = 0, worst = 0, worst_shrunk = 0;
  for (const fsys::path& path : pngs(kCorpus)) {
    if (path.parent_path().filename() == "crashers") continue;
    ++files;
    const Bytes png = read_all(path);
    const auto want = reference(png);
    ASSERT_TRUE(want) << path << ": GdkPixbuf cannot read it";
    const ImageSize natural{want->width, want->height};
    bool all_match = true;
    const ImageSize small =
        fit_inside(natural, {std::max(1, natural.width / 3), std::max(1, natural.height / 3)});
    for (const ImageSize target : {natural, small}) {
      const auto got = png_decode_shrunk(png, target);
      if (!got) {  // interlaced: the host decodes it with GdkPixbuf, the reference itself
        all_match = false;
        continue;
      }
      ASSERT_TRUE(*got) << path << " to " << target.width << ": " << got->error();
      const Pixels expected = as_rgba(target == natural ? *want : shrink_to(*want, target));
      const Pixels mine = as_rgba(got->value());
      const int d = max_difference(mine, expected);
      // At natural size exact; shrunk, the row shrink rounds its sums in another order than the
      // shrink of a whole picture: within 1.
      EXPECT_TRUE(d == 0 || (d == 1 && target != natural))
          << path << " to " << target.width << "x" << target.height << ": " << d
          << first_difference(mine, expected);
      int& most = target == natural ? worst : worst_shrunk;
      most = std::max(most, d);
      if (d < 0 || d > 1 || (d == 1 && target == natural)) all_match = false;
    }
    if (all_match) ++matches;
    if (!all_match && !png_decode_shrunk(png, natural)) ++interlaced;
  }
  // The whole corpus, not a folder that happens to be nearly empty.
  EXPECT_GE(files, 170);
  std::printf(
      "PNG corpus: %d files, %d match (natural size: max difference %d; shrunk to a third: max "
      "difference %d), %d interlaced (decoded by GdkPixbuf in the host)\n",
      files, matches, worst, worst_shrunk, interlaced);
  EXPECT_EQ(matches + interlaced, files);
}

// The reference library's malformed files: chunks that claim gigabytes, bad checksums, damaged
// profiles. Each is refused, or, where libpng shows it after all (an empty or huge chunk it need
// not read), decoded to libpng's very pixels; never with a large allocation on the way.
TEST(PngCorpus, EveryMalformedFileIsRefusedWithoutALargeAllocation) {
  const fsys::path folder = kCorpus / "testpngs" / "crashers";
  ASSERT_TRUE(fsys::is_directory(folder)) << "the PNG corpus is missing: " << folder;
  int files = 0, refused = 0, decoded = 0;
  std::size_t most = 0;
  for (const fsys::path& path : pngs(folder)) {
    ++files;
    const Bytes png = read_all(path);
#if PELLORY_COUNT_ALLOCATIONS
    const std::size_t before = live.load();
    peak = before;
#endif
    // At the size the header states, and as the host gets it for a small box.
    const auto size = png_size(png);
    const auto ours = png_decode_shrunk(png, size ? *size : ImageSize{1, 1});
    const auto thumb = render_image(png, {16, 16});
#if PELLORY_COUNT_ALLOCATIONS
    const std::size_t used = peak.load() - before;
    most = std::max(most, used);
    EXPECT_LT(used, 16u << 20) << path << ": " << used << " bytes at once";
#endif
    ASSERT_TRUE(ours) << path << ": not one for the row decoder";
    if (!*ours) {
      ++refused;
      continue;
    }
    ++decoded;
    const auto want = reference(png);
    ASSERT_TRUE(want) << path << ": decoded here, refused by libpng";
    EXPECT_EQ(max_difference(as_rgba(ours->value()), as_rgba(*want)), 0) << path;
    EXPECT_TRUE(thumb) << path << ": " << thumb.error();
  }
  EXPECT_GE(files, 20);
#if PELLORY_COUNT_ALLOCATIONS
  std::printf(
      "PNG crashers: %d files, %d refused, %d decoded as libpng decodes them, "
      "at most %.1f MB allocated at once\n",
      files, refused, decoded, static_cast<double>(most) / 1e6);
#else
  std::printf(
      "PNG crashers: %d files, %d refused, %d decoded as libpng decodes them "
      "(allocations not counted under the sanitizers)\n",
      files, refused, decoded);
  (void)most;
#endif
}

}  // namespace
}  // namespace pellory
