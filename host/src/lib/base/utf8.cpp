#include "lib/base/utf8.h"

#include <cstdint>
#include <cstring>

namespace pellory {
namespace {

// Bounds of the second byte of a sequence led by `lead`, and the sequence's length; 0 when
// `lead` starts none (overlongs, surrogates and code points past U+10FFFF are ruled out here).
struct Lead {
  std::size_t length;
  unsigned char lo, hi;
};

Lead lead_of(unsigned char c) {
  if (c < 0x80) return {1, 0, 0};
  if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
  if (c == 0xE0) return {3, 0xA0, 0xBF};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// The length of the well-formed sequence at `i`, or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const Lead lead = lead_of(s[i]);
  if (lead.length <= 1) return lead.length;
  if (text.size() - i < lead.length) return 0;
  if (s[i + 1] < lead.lo || s[i + 1] > lead.hi) return 0;
  for (std::size_t k = 2; k < lead.length; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
  }
  return lead.length;
}

// How many bytes at `i` one U+FFFD stands for: the longest start of a sequence that could still
// have become well-formed, at least one byte (the usual practice of decoders).
std::size_t ill_formed_length(std::string_view text, std::size_t i) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const Lead lead = lead_of(s[i]);
  if (lead.length <= 1 || i + 1 >= text.size()) return 1;
  if (s[i + 1] < lead.lo || s[i + 1] > lead.hi) return 1;
  std::size_t n = 2;
  while (n < lead.length && i + n < text.size() && (s[i + n] & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

bool valid_utf8(std::string_view text) {
  // Names and paths are mostly ASCII, checked eight bytes at a time.
  for (std::size_t i = 0; i < text.size();) {
    if (text.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t n = utf8_sequence(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  if (valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_sequence(text, i);
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += ill_formed_length(text, i);
    }
  }
  return out;
}

}  // namespace pellory
