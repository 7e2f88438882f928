// Shared by the fuzz harnesses: a failed property aborts with its text, so libFuzzer keeps the
// input as a crash and the run fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(cond)                                                               \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

namespace pellory::fuzz {

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at each NUL byte: several texts from one input (the fields may hold anything
// else, and a NUL inside a field is what the callee never receives anyway).
inline std::vector<std::string> fields(std::string_view input) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = input.find('\0', start);
    out.emplace_back(input.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) return out;
    start = nul + 1;
  }
}

}  // namespace pellory::fuzz
