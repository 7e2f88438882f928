// What identifies a file's content without reading it: its size, modification time (with its
// nanoseconds), change time and inode. A file saved over in place changes its size or times; one
// replaced by another (a new file renamed over it) changes its inode and change time, even when
// the new one was given the old modification time and size. Anything made from the file is made
// again once this changes.
#pragma once

#include <cstdint>
#include <string>

namespace pellory {

struct ContentFacts {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;  // status change; 0 where the system has none to give
  std::uint64_t inode = 0;      // 0 where the system has none to give

  bool operator==(const ContentFacts&) const = default;
};

// The facts mixed into 64 bits (FNV-1a over their bytes): equal facts give equal versions, and
// a change of any of them gives another one but for a 2^-64 chance.
inline std::uint64_t content_version(const ContentFacts& f) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto mix = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ULL;
    }
  };
  mix(f.size);
  mix(static_cast<std::uint64_t>(f.modified_ns));
  mix(static_cast<std::uint64_t>(f.changed_ns));
  mix(f.inode);
  return h;
}

// The version as the page receives it: 16 lower-case hex digits, safe in a URL as it is.
inline std::string content_version_text(std::uint64_t version) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, version >>= 4)
    out[static_cast<std::size_t>(i)] = kDigits[version & 0xF];
  return out;
}

}  // namespace pellory
