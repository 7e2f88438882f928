// UTF-8 checks and repair of names and paths.
#include <gtest/gtest.h>

#include <string>

#include "lib/base/utf8.h"

namespace pellory {
namespace {

struct Case {
  std::string text;
  bool valid;
};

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
    EXPECT_EQ(valid_utf8(c.text), c.valid) << ::testing::PrintToString(c.text);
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
