// UTF-16 <-> UTF-8 as the Win32 backend converts names, paths and system messages.
#include <gtest/gtest.h>

#include <string>

#include "fs/win32_text.h"

namespace pellory::fs::win32 {
namespace {

TEST(Win32Text, Utf16ToUtf8ReplacesUnpairedSurrogates) {
  struct Case {
    std::wstring in;
    std::string out;
    bool valid;
  };
  const Case cases[] = {
      {L"", "", true},
      {L"photo.jpg", "photo.jpg", true},
      {L"caf\u00e9 \u5199\u771f.png", "caf\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F.png", true},
      {std::wstring{0xD83D, 0xDE00, L'.', L'g', L'i', L'f'}, "\xF0\x9F\x98\x80.gif", true},
      {std::wstring{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", true},  // the last code point
      {std::wstring{L'a', 0xD800}, "a\xEF\xBF\xBD", false},      // high surrogate at the end
      {std::wstring{0xDC00, L'b'},
       "\xEF\xBF\xBD"
       "b",
       false},  // low surrogate alone
      {std::wstring{0xD800, L'x', 0xDC00}, "\xEF\xBF\xBDx\xEF\xBF\xBD", false},
      {std::wstring{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},  // reversed pair
      {std::wstring{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80", false},
  };
  for (const Case& c : cases) {
    const Utf8 got = to_utf8(c.in);
    EXPECT_EQ(got.text, c.out) << "case of " << c.in.size() << " units, expected " << c.out;
    EXPECT_EQ(got.valid, c.valid) << c.out;
  }
}

TEST(Win32Text, Utf8ToUtf16ReplacesIllFormedBytes) {
  struct Case {
    std::string in;
    std::wstring out;
  };
  const Case cases[] = {
      {"", L""},
      {"C:\\Pictures\\a.png", L"C:\\Pictures\\a.png"},
      {"caf\xC3\xA9", L"caf\u00e9"},
      {"\xF0\x9F\x98\x80", std::wstring{0xD83D, 0xDE00}},
      {"a\xFF"
       "b",
       L"a\uFFFDb"},                                      // a byte that never starts a sequence
      {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong "/"
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE5\x86", L"\uFFFD"},                            // truncated at the end
      {"\xE5\x86x", L"\uFFFDx"},                          // truncated before ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_utf16(c.in), c.out) << "input " << c.in;
  }
}

TEST(Win32Text, RoundTripsEveryPlane) {
  // One code point from each range that needs a different encoding length.
  const std::wstring text{L'A', 0x07FF, 0x0800, 0xFFFD, 0xD800, 0xDC00, 0xDBFF, 0xDFFF};
  const Utf8 utf8 = to_utf8(text);
  ASSERT_TRUE(utf8.valid);
  EXPECT_EQ(to_utf16(utf8.text), text);
}

}  // namespace
}  // namespace pellory::fs::win32
