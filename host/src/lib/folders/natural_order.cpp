#include "lib/folders/natural_order.h"

#include <array>

namespace pellory {

namespace {

// ASCII punctuation and symbols in the root collation's order (checked against Node's ICU);
// digits come after them, then the letters, then everything beyond ASCII.
constexpr std::string_view kSymbols = " _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";
constexpr int kDigitWeight = 200;
constexpr int kLetterBase = 300;
constexpr int kBeyondAscii = 400;

constexpr std::array<int, 128> make_weights() {
  std::array<int, 128> w{};
  for (int c = 0; c < 128; ++c) w[c] = c;  // control characters: first, in code order
  for (std::size_t k = 0; k < kSymbols.size(); ++k)
    w[static_cast<unsigned char>(kSymbols[k])] = 32 + static_cast<int>(k);
  for (int c = '0'; c <= '9'; ++c) w[c] = kDigitWeight;
  for (int c = 'a'; c <= 'z'; ++c) w[c] = w[c - 'a' + 'A'] = kLetterBase + (c - 'a');
  return w;
}
constexpr std::array<int, 128> kWeights = make_weights();

int weight(unsigned char c) {
  return c < 128 ? kWeights[c] : kBeyondAscii + c;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

int natural_compare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      // Digit runs by value: leading zeros dropped, then the longer is larger, then digit by digit.
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      std::size_t ei = i;
      std::size_t ej = j;
      while (ei < a.size() && is_digit(a[ei])) ++ei;
      while (ej < b.size() && is_digit(b[ej])) ++ej;
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      const int c = a.substr(i, ei - i).compare(b.substr(j, ej - j));
      if (c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const int wa = weight(static_cast<unsigned char>(a[i]));
    const int wb = weight(static_cast<unsigned char>(b[j]));
    if (wa != wb) return wa < wb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace pellory
