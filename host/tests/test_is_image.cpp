// The image filter: the extension of the last component, ASCII letters only folded.
#include <gtest/gtest.h>

#include <string>

#include "lib/is_image.h"

namespace pellory {
namespace {

struct Case {
  std::string path;
  bool image;
};

TEST(IsImage, ExtensionOfTheLastComponent) {
  const Case cases[] = {
      {"photo.jpg", true},
      {"PHOTO.JPG", true},
      {"x.Jpeg", true},
      {"scan.Jfif", true},
      {"/home/me/Pictures/a.webp", true},
      {"/a/b/c.AVIF", true},
      {"many.dots.in.name.svg", true},
      {".hidden.png", true},          // a dot first, another before the extension
      {"/photos/.hidden.ico", true},  //
      {"\xff\xfe.png", true},  // only the extension must be UTF-8; the listing drops the name
      {"notes.txt", false},
      {"x.tif", false},
      {"archive.jpg.zip", false},
      {"x.jpg.txt", false},
      {"x.jpg ", false},  // a trailing space is part of the extension
      {" x.jpg", true},
      {"x.j pg", false},
      {".png", false},  // the only dot is the first character: no extension at all
      {"/photos/.png", false},
      {"..", false},
      {"/photos/..", false},
      {"x.", false},  // empty extension
      {"x", false},
      {"", false},
      {"jpg", false},
      {"/photos.png/readme", false},  // the folder's extension does not count
      {"/photos/album.png/", true},   // a trailing separator ends no component
      {"x.ſvg", false},               // U+017F folds to "s" under Unicode rules, not under ASCII
      {"x.ＰＮＧ", false},            // full-width letters are not ASCII
      {"x.p\xc3", false},             // extension not valid UTF-8
      {"x.\xffpng", false},
      {"x.pngg", false},
      {"x.pn", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_image(c.path), c.image) << '"' << c.path << '"';
  }
}

TEST(IsImage, EveryListedExtensionInAnyAsciiCase) {
  ASSERT_EQ(IMAGE_EXTENSIONS.size(), 10u);
  for (const auto ext : IMAGE_EXTENSIONS) {
    std::string upper(ext);
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    std::string mixed(ext);
    mixed[0] = upper[0];
    for (const std::string& e : {std::string(ext), upper, mixed}) {
      EXPECT_TRUE(is_image("/f/name." + e)) << e;
      EXPECT_FALSE(is_image("/f/name." + e + "x")) << e;
    }
  }
}

TEST(ValidUtf8, AcceptsWellFormedAndRejectsTheRest) {
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xc3\xa9", true},        // é
      {"\xe2\x82\xac", true},       // €
      {"\xf0\x9f\x98\x80", true},   // an emoji, 4 bytes
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF, the last code point
      {"\xff", false},              // never a UTF-8 byte
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong, 3 bytes
      {"\xed\xa0\x80", false},      // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xe2\x82", false},          // cut short
      {"a\x80", false},             // continuation byte alone
      {"\xc3\x28", false},          // lead byte without its continuation
      // Longer texts go through the eight-byte ASCII step: faults before, inside and after it.
      {"/home/someone/Pictures/2024/holiday.jpg", true},
      {"abcdefgh\xff", false},
      {"abcdefg\xc3\xa9hijklmnop", true},
      {"abcdefg\xc3hijklmnop", false},
      {"0123456789abcdef\xe2\x82", false},
      {"\xff"
       "abcdefghijklmnop",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_utf8(c.path), c.image) << ::testing::PrintToString(c.path);
  }
}

TEST(ValidUtf8, IllFormedPartsBecomeReplacementCharacters) {
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  struct Repair {
    std::string in, out;
  };
  const Repair cases[] = {
      {"/photos/caf\xc3\xa9", "/photos/caf\xc3\xa9"},  // already well-formed: unchanged
      {"/a\xff/b", "/a" + r + "/b"},
      {"\xff\xfe", r + r},                           // one each: neither starts a sequence
      {"x\xe2\x82/y", "x" + r + "/y"},               // a cut-short sequence is one replacement
      {"\xe2\x82\xe2\x82\xac", r + "\xe2\x82\xac"},  // and the next sequence survives
      {"\xed\xa0\x80", r + r + r},                   // a surrogate: its second byte is out of range
      {"\xf0\x9f\x98", r},                           // a 4-byte sequence cut at the end
      {"\xc0\xaf", r + r},                           // overlong
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    const std::string got = to_valid_utf8(c.in);
    EXPECT_EQ(got, c.out) << ::testing::PrintToString(c.in);
    EXPECT_TRUE(valid_utf8(got));
  }
}

}  // namespace
}  // namespace pellory
