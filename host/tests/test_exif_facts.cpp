// The camera facts of a photo's EXIF block, on small made-up blocks in both byte orders: each
// tag read where it is sound, and left out alone (the others still read) where its type, count,
// offset or value does not hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/pictures/exif_facts.h"

namespace pellory {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint32_t v, bool little) {
  const std::uint8_t lo = v & 0xFF, hi = (v >> 8) & 0xFF;
  b.push_back(little ? lo : hi);
  b.push_back(little ? hi : lo);
}

void put32(Bytes& b, std::uint32_t v, bool little) {
  put16(b, little ? v & 0xFFFF : v >> 16, little);
  put16(b, little ? v >> 16 : v & 0xFFFF, little);
}

void put16_at(Bytes& b, std::size_t at, std::uint32_t v, bool little) {
  Bytes tmp;
  put16(tmp, v, little);
  b[at] = tmp[0];
  b[at + 1] = tmp[1];
}

// One directory entry as written: its values are encoded in the block's byte order; `count` and
// `offset`, when set, replace the true ones so that the entry can lie.
struct Tag {
  std::uint32_t tag = 0;
  std::uint32_t type = 2;
  std::string text;                    // ASCII: written as given (add "\0" yourself)
  std::vector<std::uint32_t> numbers;  // SHORT, LONG; RATIONAL as numerator, denominator pairs
  std::optional<std::uint32_t> count;
  std::optional<std::uint32_t> offset;
};

Tag ascii(std::uint32_t tag, std::string text) {
  return Tag{tag, 2, std::move(text), {}, {}, {}};
}
Tag shorts(std::uint32_t tag, std::vector<std::uint32_t> v) {
  return Tag{tag, 3, {}, std::move(v), {}, {}};
}
Tag longs(std::uint32_t tag, std::vector<std::uint32_t> v) {
  return Tag{tag, 4, {}, std::move(v), {}, {}};
}
Tag rational(std::uint32_t tag, std::uint32_t num, std::uint32_t den) {
  return Tag{tag, 5, {}, {num, den}, {}, {}};
}
template <typename F>
Tag changed(Tag t, F change) {
  change(t);
  return t;
}

Bytes values_of(const Tag& t, bool little) {
  Bytes b;
  if (t.type == 2) {
    b.assign(t.text.begin(), t.text.end());
  } else {
    for (std::uint32_t v : t.numbers) {
      if (t.type == 3) {
        put16(b, v, little);
      } else {
        put32(b, v, little);
      }
    }
  }
  return b;
}

std::uint32_t count_of(const Tag& t) {
  if (t.count) return *t.count;
  if (t.type == 2) return static_cast<std::uint32_t>(t.text.size());
  if (t.type == 5) return static_cast<std::uint32_t>(t.numbers.size() / 2);
  return static_cast<std::uint32_t>(t.numbers.size());
}

// Header, IFD0 (with the pointer to the Exif IFD when there is one), the Exif IFD, then every
// value longer than four bytes.
struct Block {
  bool little = true;
  std::vector<Tag> ifd0;
  std::vector<Tag> exif;
  std::optional<std::uint32_t> exif_pointer;  // replaces the true one
};

Bytes tiff(const Block& block) {
  const bool le = block.little;
  std::vector<Tag> ifd0 = block.ifd0;
  if (!block.exif.empty() || block.exif_pointer) ifd0.push_back(longs(0x8769, {0}));
  const std::uint32_t ifd0_at = 8;
  const std::uint32_t exif_at = ifd0_at + 2 + 12 * static_cast<std::uint32_t>(ifd0.size()) + 4;
  std::uint32_t data_at = exif_at + 2 + 12 * static_cast<std::uint32_t>(block.exif.size()) + 4;
  if (!block.exif.empty() || block.exif_pointer) {
    ifd0.back().numbers = {block.exif_pointer.value_or(exif_at)};
  }
  Bytes head{static_cast<std::uint8_t>(le ? 'I' : 'M'), static_cast<std::uint8_t>(le ? 'I' : 'M')};
  put16(head, 42, le);
  put32(head, ifd0_at, le);
  Bytes data;
  auto write_ifd = [&](const std::vector<Tag>& tags) {
    put16(head, static_cast<std::uint32_t>(tags.size()), le);
    for (const Tag& t : tags) {
      put16(head, t.tag, le);
      put16(head, t.type, le);
      put32(head, count_of(t), le);
      Bytes v = values_of(t, le);
      if (v.size() <= 4 && !t.offset) {
        v.resize(4, 0);
        head.insert(head.end(), v.begin(), v.end());
      } else {
        put32(head, t.offset.value_or(data_at + static_cast<std::uint32_t>(data.size())), le);
        data.insert(data.end(), v.begin(), v.end());
      }
    }
    put32(head, 0, le);
  };
  write_ifd(ifd0);
  if (!block.exif.empty()) write_ifd(block.exif);
  head.insert(head.end(), data.begin(), data.end());
  return head;
}

std::vector<Tag> camera_ifd0() {
  return {ascii(0x010F, std::string("Canon\0", 6)),
          ascii(0x0110, std::string("Canon EOS R5\0", 13))};
}

std::vector<Tag> camera_exif() {
  return {rational(0x829A, 1, 250), rational(0x829D, 28, 10),
          shorts(0x8827, {400}),    ascii(0x9003, std::string("2024:05:01 10:20:30\0", 20)),
          rational(0x920A, 50, 1),  shorts(0xA002, {8192}),
          longs(0xA003, {5464}),    ascii(0xA434, std::string("RF24-70mm F2.8 L IS USM\0", 24))};
}

ExifFacts camera_facts() {
  ExifFacts f;
  f.make = "Canon";
  f.model = "Canon EOS R5";
  f.lens = "RF24-70mm F2.8 L IS USM";
  f.taken = "2024:05:01 10:20:30";
  f.exposure = Fraction{1, 250};
  f.f_number = Fraction{28, 10};
  f.focal_length = Fraction{50, 1};
  f.iso = 400;
  f.pixels = ImageSize{8192, 5464};
  return f;
}

TEST(ExifFacts, ACameraBlockReadsTheSameInBothByteOrders) {
  for (const bool little : {true, false}) {
    SCOPED_TRACE(little ? "II" : "MM");
    EXPECT_EQ(tiff_facts(tiff(Block{little, camera_ifd0(), camera_exif(), {}})), camera_facts());
  }
}

// Each case breaks one tag of the camera block; that fact goes, all others stay.
TEST(ExifFacts, ABrokenTagIsLeftOutAndTheOthersStillRead) {
  struct Case {
    const char* what;
    std::size_t exif_index;  // which tag of camera_exif() to replace
    Tag replacement;
    void (*expect)(ExifFacts&);  // the camera facts less what this case breaks
  };
  const Case cases[] = {
      {"exposure with a zero denominator", 0, rational(0x829A, 1, 0),
       [](ExifFacts& f) { f.exposure.reset(); }},
      {"f-number of the wrong type", 1, shorts(0x829D, {28}),
       [](ExifFacts& f) { f.f_number.reset(); }},
      {"f-number whose value lies past the end", 1,
       changed(rational(0x829D, 28, 10), [](Tag& t) { t.offset = 0xFFFFFFF0; }),
       [](ExifFacts& f) { f.f_number.reset(); }},
      {"ISO zero (unknown)", 2, shorts(0x8827, {0}), [](ExifFacts& f) { f.iso.reset(); }},
      {"ISO as a LONG", 2, longs(0x8827, {102400}), [](ExifFacts& f) { f.iso = 102400; }},
      {"ISO with no values", 2, changed(shorts(0x8827, {400}), [](Tag& t) { t.count = 0; }),
       [](ExifFacts& f) { f.iso.reset(); }},
      {"capture date whose count runs past the end", 3,
       changed(ascii(0x9003, std::string("2024:05:01 10:20:30\0", 20)),
               [](Tag& t) { t.count = 0x7FFFFFFF; }),
       [](ExifFacts& f) { f.taken.reset(); }},
      {"capture date only as digitized", 3, ascii(0x9004, std::string("2023:12:24 18:00:00\0", 20)),
       [](ExifFacts& f) { f.taken = "2023:12:24 18:00:00"; }},
      {"focal length as text", 4, ascii(0x920A, "50mm"),
       [](ExifFacts& f) { f.focal_length.reset(); }},
      {"pixel width zero: no pixel size at all", 5, shorts(0xA002, {0}),
       [](ExifFacts& f) { f.pixels.reset(); }},
      {"lens model of blanks and NULs", 7, ascii(0xA434, std::string("    \0\0\0\0", 8)),
       [](ExifFacts& f) { f.lens.reset(); }},
      {"lens model padded with blanks", 7, ascii(0xA434, std::string("  EF 50mm   \0", 13)),
       [](ExifFacts& f) { f.lens = "EF 50mm"; }},
      {"lens model that is not UTF-8", 7, ascii(0xA434, std::string("Objektiv \xFF\xFE\0", 12)),
       [](ExifFacts& f) { f.lens = "Objektiv \xEF\xBF\xBD\xEF\xBF\xBD"; }},
      {"lens model of four bytes or fewer, held in the entry", 7,
       ascii(0xA434, std::string("XF\0", 3)), [](ExifFacts& f) { f.lens = "XF"; }},
      {"lens model far too long: cut at a character", 7,
       ascii(0xA434, std::string(127, 'a') + "\xC3\xA9" + std::string(100, 'b')),
       [](ExifFacts& f) { f.lens = std::string(127, 'a'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Tag> exif = camera_exif();
    exif[c.exif_index] = c.replacement;
    for (const bool little : {true, false}) {
      ExifFacts expected = camera_facts();
      c.expect(expected);
      EXPECT_EQ(tiff_facts(tiff(Block{little, camera_ifd0(), exif, {}})), expected);
    }
  }
}

TEST(ExifFacts, AnExifPointerThatDoesNotHoldKeepsOnlyTheCamerasName) {
  ExifFacts name_only;
  name_only.make = "Canon";
  name_only.model = "Canon EOS R5";
  for (const std::uint32_t pointer : {0xFFFFFFF0u, 8u /* back to IFD0 */, 3u}) {
    SCOPED_TRACE(pointer);
    Block block{true, camera_ifd0(), camera_exif(), pointer};
    const ExifFacts facts = tiff_facts(tiff(block));
    // A pointer into the header reads nonsense entries: no fact from them may appear where the
    // block holds none.
    EXPECT_EQ(facts.make, name_only.make);
    EXPECT_EQ(facts.model, name_only.model);
    if (pointer != 3u) {
      EXPECT_EQ(facts, name_only);
    }
  }
}

TEST(ExifFacts, CutShortBlocksGiveWhatLiesInsideAndNeverMore) {
  const Bytes whole = tiff(Block{true, camera_ifd0(), camera_exif(), {}});
  // Every prefix: never a fact the whole block does not hold, and the whole block all of them.
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    const ExifFacts facts = tiff_facts(Bytes(whole.begin(), whole.begin() + n));
    const ExifFacts all = camera_facts();
    if (facts.make) {
      EXPECT_EQ(facts.make, all.make);
    }
    if (facts.lens) {
      EXPECT_EQ(facts.lens, all.lens);
    }
    if (facts.exposure) {
      EXPECT_EQ(facts.exposure, all.exposure);
    }
    if (facts.pixels) {
      EXPECT_EQ(facts.pixels, all.pixels);
    }
  }
  EXPECT_EQ(tiff_facts(Bytes(whole.begin(), whole.begin() + 7)), ExifFacts{});
  // A directory that claims 65535 entries: the true ones are read, the walk ends at the end.
  Bytes many = whole;
  put16_at(many, 8, 0xFFFF, true);
  EXPECT_EQ(tiff_facts(many), camera_facts());
}

TEST(ExifFacts, FoundInAJpegsApp1Segment) {
  const Bytes block = tiff(Block{false, camera_ifd0(), camera_exif(), {}});
  Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};  // a short APP0 first
  const std::size_t length = block.size() + 8;
  jpeg.insert(jpeg.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length & 0xFF), 'E', 'x', 'i', 'f', 0, 0});
  jpeg.insert(jpeg.end(), block.begin(), block.end());
  jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x02});
  EXPECT_EQ(jpeg_exif_facts(jpeg), camera_facts());
  EXPECT_EQ(jpeg_exif_facts(block), ExifFacts{});  // a bare block is no JPEG
}

TEST(ExifFacts, JsonHoldsEveryMemberNullWhereAFactIsMissing) {
  EXPECT_EQ(exif_facts_json(camera_facts()),
            R"({"make":"Canon","model":"Canon EOS R5","lens":"RF24-70mm F2.8 L IS USM",)"
            R"("taken":"2024:05:01 10:20:30","exposure":[1,250],"fNumber":[28,10],)"
            R"("focalLength":[50,1],"iso":400,"width":8192,"height":5464})");
  ExifFacts quoted;
  quoted.model = "\"X\"\n<b>";
  EXPECT_EQ(exif_facts_json(quoted),
            R"({"make":null,"model":"\"X\"\n<b>","lens":null,"taken":null,"exposure":null,)"
            R"("fNumber":null,"focalLength":null,"iso":null,"width":null,"height":null})");
}

}  // namespace
}  // namespace pellory
