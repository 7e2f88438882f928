// The local-file URL scheme without GTK: "pellory-file://localhost/" followed by the whole path
// percent-encoded as one component. Decoding, media types, byte ranges and response headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pellory {

// The scheme's name (registered by the shell, admitted by the page's security policy) and the
// start of every URL of it (the page interface's convertFileSrc builds the same).
inline constexpr std::string_view kFileScheme = "pellory-file";
inline constexpr std::string_view kFileUrlPrefix = "pellory-file://localhost/";
static_assert(kFileUrlPrefix.starts_with(kFileScheme) &&
              kFileUrlPrefix.substr(kFileScheme.size()).starts_with("://"));

// The URL of an absolute path, encoded exactly like the page's encodeURIComponent: every byte
// but ASCII letters, digits and - _ . ! ~ * ' ( ) becomes %XX.
std::string file_url(std::string_view path);

// The path a local-file URL names. nullopt for another origin, a broken escape, a NUL byte or a
// path that is not absolute. A query or fragment ends the path (the page escapes "?" and "#").
std::optional<std::string> file_url_path(std::string_view url);

// The media type for the path's extension (ASCII case ignored); application/octet-stream when
// the extension is not an image's.
std::string_view media_type(std::string_view path);

// The answer to a Range header for a file of `size` bytes.
struct WholeFile {};  // no usable Range: 200 with every byte
struct ByteRange {    // 206 with these bytes
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  bool operator==(const ByteRange&) const = default;
};
struct RangeNotSatisfiable {};  // 416
using RangeAnswer = std::variant<WholeFile, ByteRange, RangeNotSatisfiable>;

// Parses one "bytes=a-b", "bytes=a-" or "bytes=-n" range. A missing or malformed header, another
// unit or a list of several ranges is ignored (the whole file is served, as HTTP allows).
RangeAnswer parse_range(std::string_view header, std::uint64_t size);

using Headers = std::vector<std::pair<std::string, std::string>>;

// Status and headers of the answer for a file of `size` bytes with media type `type`.
struct ResponseHead {
  int status = 200;
  Headers headers;
  std::uint64_t body_start = 0;   // first byte of the file to send
  std::uint64_t body_length = 0;  // bytes to send
};
ResponseHead response_head(std::string_view type, std::uint64_t size, const RangeAnswer& range);

}  // namespace pellory
