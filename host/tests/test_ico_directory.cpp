// The directory of an ICO or CUR file is checked against the bytes before any decoder sees it:
// every listed image must lie inside, whatever its offset and length say.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/pictures/image_sniff.h"

namespace pellory {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
  std::uint32_t size;
  std::uint32_t offset;
};

// Header and directory for `entries` (claiming `count` of them), then `tail` bytes of image data
// (zeros: a bitmap header with no colour table).
Bytes icon(std::vector<Entry> entries, std::size_t tail, int count = -1) {
  Bytes b = {0, 0, 1, 0, 0, 0};
  const std::size_t n = count < 0 ? entries.size() : static_cast<std::size_t>(count);
  b[4] = static_cast<std::uint8_t>(n), b[5] = static_cast<std::uint8_t>(n >> 8);
  for (const Entry& e : entries) {
    Bytes d = {16, 16, 0, 0, 1, 0, 32, 0};
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(e.size >> (8 * i)));
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(e.offset >> (8 * i)));
    b.insert(b.end(), d.begin(), d.end());
  }
  b.resize(b.size() + tail, 0);
  return b;
}

// The image at `offset` with `colours` in its bitmap header's colour count.
Bytes with_colours(Bytes b, std::size_t offset, std::uint32_t colours) {
  for (int i = 0; i < 4; ++i) b[offset + 32 + i] = static_cast<std::uint8_t>(colours >> (8 * i));
  return b;
}

TEST(IcoDirectory, EveryImageMustLieInsideTheBytes) {
  struct Case {
    std::string name;
    Bytes bytes;
    bool inside;
  };
  const Case cases[] = {
      {"one image right after the directory", icon({{100, 22}}, 100), true},
      {"two images, both inside", icon({{40, 38}, {60, 78}}, 100), true},
      {"an image ending exactly at the end", icon({{10, 112}}, 100), true},
      {"an offset far past the end", icon({{100, 0x70706100}}, 100), false},
      {"a length past the end", icon({{101, 22}}, 100), false},
      {"offset plus length wrapping around 32 bits", icon({{0x20, 0xFFFFFFF0}}, 100), false},
      {"the second image outside", icon({{40, 38}, {60, 79}}, 100), false},
      {"an empty image", icon({{0, 22}}, 100), false},
      {"more images claimed than the directory holds", icon({{10, 22}}, 4, 2), false},
      {"no image", icon({}, 100), false},
      {"cut in the directory", Bytes{0, 0, 1, 0, 1, 0, 16, 16, 0}, false},
      {"cut in the header", Bytes{0, 0, 1}, false},
      {"a bitmap claiming more colours than its bytes hold",
       with_colours(icon({{100, 22}}, 100), 22, 26), false},
      {"a bitmap whose colours fit", with_colours(icon({{100, 22}}, 100), 22, 10), true},
      {"a huge colour count", with_colours(icon({{100, 22}}, 100), 22, 0xD98E0800), false},
      {"a huge colour count behind a length too short for its header",
       with_colours(icon({{1, 22}}, 100), 22, 0x1A0A0D00), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ico_entries_inside(c.bytes), c.inside) << c.name;
  }
}

}  // namespace
}  // namespace pellory
