// EXIF orientation from a JPEG's APP1 segment: the values, and every way the file can lie.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lib/pictures/exif_orientation.h"

namespace pellory {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint32_t v, bool little) {
  if (little) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
  } else {
    b.push_back((v >> 8) & 0xFF);
    b.push_back(v & 0xFF);
  }
}

void put32(Bytes& b, std::uint32_t v, bool little) {
  if (little) {
    put16(b, v & 0xFFFF, true);
    put16(b, v >> 16, true);
  } else {
    put16(b, v >> 16, false);
    put16(b, v & 0xFFFF, false);
  }
}

struct Tiff {
  bool little = true;
  std::uint32_t orientation = 6;
  std::uint32_t type = 3;     // SHORT
  std::uint32_t entries = 3;  // the orientation is the last of them
  std::uint32_t ifd_offset = 8;
};

Bytes tiff(const Tiff& t) {
  Bytes b;
  b.push_back(t.little ? 'I' : 'M');
  b.push_back(t.little ? 'I' : 'M');
  put16(b, 42, t.little);
  put32(b, t.ifd_offset, t.little);
  put16(b, t.entries, t.little);
  for (std::uint32_t i = 0; i + 1 < t.entries; ++i) {  // other tags first (make, model...)
    put16(b, 0x010F + i, t.little);
    put16(b, 2, t.little);
    put32(b, 4, t.little);
    put32(b, 0, t.little);
  }
  put16(b, 0x0112, t.little);
  put16(b, t.type, t.little);
  put32(b, 1, t.little);
  put16(b, t.orientation, t.little);
  put16(b, 0, t.little);
  put32(b, 0, t.little);  // next IFD
  return b;
}

Bytes segment(std::uint8_t marker, const Bytes& body) {
  Bytes b = {0xFF, marker};
  put16(b, static_cast<std::uint32_t>(body.size() + 2), false);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes app1(const Bytes& tiff_bytes) {
  Bytes body = {'E', 'x', 'i', 'f', 0, 0};
  body.insert(body.end(), tiff_bytes.begin(), tiff_bytes.end());
  return segment(0xE1, body);
}

Bytes jpeg(std::initializer_list<Bytes> segments) {
  Bytes b = {0xFF, 0xD8};
  for (const auto& s : segments) b.insert(b.end(), s.begin(), s.end());
  const Bytes scan = {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9};
  b.insert(b.end(), scan.begin(), scan.end());
  return b;
}

const Bytes app0 = segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});

TEST(ExifOrientation, EveryValueInBothByteOrders) {
  for (bool little : {true, false}) {
    for (std::uint32_t v = 1; v <= 8; ++v) {
      Tiff t;
      t.little = little;
      t.orientation = v;
      EXPECT_EQ(jpeg_exif_orientation(jpeg({app0, app1(tiff(t))})), static_cast<int>(v))
          << (little ? "II " : "MM ") << v;
      EXPECT_EQ(tiff_orientation(tiff(t)), static_cast<int>(v));
    }
  }
}

struct Case {
  std::string name;
  Bytes file;
  int orientation;
};

Bytes with(const Tiff& t) {
  return jpeg({app1(tiff(t))});
}

TEST(ExifOrientation, MalformedOrMissingIsAsStored) {
  Tiff zero;
  zero.orientation = 0;
  Tiff nine;
  nine.orientation = 9;
  Tiff long_type;
  long_type.type = 4;
  Tiff no_entries;
  no_entries.entries = 0;
  Tiff far_ifd;
  far_ifd.ifd_offset = 0xFFFFFFF0;
  // Claims more entries than the segment holds, none of them the orientation.
  Bytes many_bytes = tiff(Tiff{});
  many_bytes[9] = 0x7F;   // count (little endian at 8) becomes 0x7F03
  many_bytes[34] = 0x13;  // the third entry's tag: 0x0113

  Bytes cut_app1 = app1(tiff(Tiff{}));
  cut_app1[3] = static_cast<std::uint8_t>(cut_app1[3] + 40);  // length runs past the file

  Bytes exif_after_scan = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02};
  const Bytes after = app1(tiff(Tiff{}));
  exif_after_scan.insert(exif_after_scan.end(), after.begin(), after.end());

  Bytes fill = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF};  // fill bytes before a marker are allowed
  fill.insert(fill.end(), after.begin() + 1, after.end());

  const Case cases[] = {
      {"no APP1", jpeg({app0}), 1},
      {"orientation 0", with(zero), 1},
      {"orientation 9", with(nine), 1},
      {"orientation not a SHORT", with(long_type), 1},
      {"IFD without entries", with(no_entries), 1},
      {"IFD offset past the end", with(far_ifd), 1},
      {"more entries than bytes", jpeg({app1(many_bytes)}), 1},
      {"APP1 longer than the file", jpeg({cut_app1}), 1},
      {"APP1 that is not Exif", jpeg({segment(0xE1, {'h', 't', 't', 'p', ':', '/'})}), 1},
      {"bad TIFF magic", jpeg({app1({'I', 'I', 43, 0, 8, 0, 0, 0})}), 1},
      {"EXIF after the start of scan", exif_after_scan, 1},
      {"fill bytes before APP1", fill, 6},
      {"not a JPEG", tiff(Tiff{}), 1},
      {"empty", {}, 1},
      {"segment length below two", jpeg({Bytes{0xFF, 0xE1, 0x00, 0x01}}), 1},
      {"garbage where a marker must be", Bytes{0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(jpeg_exif_orientation(c.file), c.orientation) << c.name;
}

// Every cut and a few thousand random changes of a valid file: stays in 1..8 and within bounds
// (the sanitizer build of the fuzzing branch turns a stray read into a failure).
TEST(ExifOrientation, CutsAndMutationsStayInRange) {
  const Bytes good = jpeg({app0, app1(tiff(Tiff{}))});
  for (std::size_t n = 0; n <= good.size(); ++n) {
    const int o = jpeg_exif_orientation({good.data(), n});
    EXPECT_TRUE(o == 1 || (o == 6 && n >= good.size() - 8)) << n << " -> " << o;
  }
  std::mt19937 random(12345);
  for (int i = 0; i < 5000; ++i) {
    Bytes b = good;
    for (int k = 0; k < 3; ++k) b[random() % b.size()] = static_cast<std::uint8_t>(random());
    const int o = jpeg_exif_orientation(b);
    EXPECT_GE(o, 1);
    EXPECT_LE(o, 8);
  }
}

}  // namespace
}  // namespace pellory
