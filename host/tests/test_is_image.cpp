// The image filter: the extension of the last component, ASCII letters only folded.
#include <gtest/gtest.h>

#include <string>

#include "lib/folders/is_image.h"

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

}  // namespace
}  // namespace pellory
