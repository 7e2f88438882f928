// Looks up a thumbnail that the desktop (a file manager, another viewer) already made, in the
// shared freedesktop thumbnail cache. Only reads: nothing is ever written there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellory {

// A fresh freedesktop thumbnail for `path`, of at least `box` pixels on its longer side: the PNG
// file's path in <cache_home>/thumbnails/{normal,large,x-large,xx-large} (128, 256, 512 and 1024
// pixels). The smallest size class >= box is tried first, then the larger ones. A thumbnail is
// fresh when its Thumb::URI equals the file URI of `path` and its Thumb::MTime equals
// `mtime_seconds`, its Thumb::Size (when it has one, and `size` is given) equals `size`, and its
// chunk structure is whole. nullopt otherwise, also for a relative path, an empty cache_home or
// a box below 1 or above 1024. The size catches a file saved over within the same second, or
// with its old time put back; the cache's keys cannot tell more.
std::optional<std::string> thumbnail_cache_lookup(std::string_view path, std::int64_t mtime_seconds,
                                                  int box, std::string_view cache_home,
                                                  std::optional<std::uint64_t> size = std::nullopt);

// "file://" and the absolute path with every byte escaped as %XX (upper-case hex) except ASCII
// letters, digits and ! $ & ' ( ) * + , - . / : = @ _ ~ — the form the desktop's thumbnailers
// hash, so the cache's file names match theirs.
std::string thumbnail_file_uri(std::string_view path);

// The two text chunks the cache keys on, read from a PNG held in memory. Walks the chunks from
// the signature to IEND and fails (nullopt) on anything out of bounds or missing: a bad
// signature, a length past the end, no IHDR first, no IEND.
struct ThumbnailKeys {
  std::optional<std::string> uri;
  std::optional<std::string> mtime;
  std::optional<std::string> size;  // Thumb::Size, which the standard leaves optional
};
std::optional<ThumbnailKeys> read_thumbnail_keys(std::string_view png);

}  // namespace pellory
