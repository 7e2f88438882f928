/*
 * Converts text between the two encodings one code point at a time, by plain bit arithmetic. Each
 * direction reads a code point from its input, checks that it is well formed and appends it, or
 * U+FFFD in its place, in the other encoding. Bad input therefore never stops a conversion or
 * costs the text after it; only to_utf8 reports that it replaced something.
 */
#include "fs/win32_text.h"

#include <cstdint>

namespace pellory::fs::win32 {
namespace {

static_assert(sizeof(wchar_t) == 2, "the Win32 API's wide text is UTF-16");

constexpr char32_t kReplacement = 0xFFFD;

bool is_high(char32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low(char32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void append_utf16(std::wstring& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
  } else {
    // Taking off 0x10000 leaves 20 bits, ten for each surrogate: U+1F600 leaves 0xF600, so 0xD800
    // + 0x3D and 0xDC00 + 0x200, the pair D83D DE00.
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (c >> 10));
    out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

Utf8 to_utf8(std::wstring_view utf16) {
  Utf8 out;
  out.text.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char32_t u = static_cast<char16_t>(utf16[i]);
    if (is_high(u) && i + 1 < utf16.size() && is_low(static_cast<char16_t>(utf16[i + 1]))) {
      const char32_t low = static_cast<char16_t>(utf16[++i]);
      append_utf8(out.text, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
    } else if (is_high(u) || is_low(u)) {
      append_utf8(out.text, kReplacement);
      out.valid = false;
    } else {
      append_utf8(out.text, u);
    }
  }
  return out;
}

std::wstring to_utf16(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(utf8[i]); };
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::uint8_t b = byte(i);
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte (this excludes overlongs, surrogates and
    // code points past U+10FFFF, as the Unicode standard's table of well-formed sequences does).
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      append_utf16(out, kReplacement);
      ++i;
      continue;
    }
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. E2 82 AC starts as 0x2, becomes 0x82 and ends as U+20AC.
    char32_t c = b & (0x7F >> len);
    std::size_t k = 1;
    for (; k < len && i + k < utf8.size(); ++k) {
      const std::uint8_t cont = byte(i + k);
      const std::uint8_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
      if (cont < min || cont > max) break;
      c = (c << 6) | (cont & 0x3F);
    }
    append_utf16(out, k == len ? c : kReplacement);
    // k is the number of bytes accepted, at least the lead, so the loop moves on even when the
    // input is cut short. The byte that broke the sequence is not consumed: E2 82 41 gives U+FFFD
    // and then a plain A.
    i += k;
  }
  return out;
}

}  // namespace pellory::fs::win32
