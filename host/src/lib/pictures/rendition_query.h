// The rendition a local-file URL asks for: "?w=<W>&h=<H>" after the encoded path, W and H whole
// numbers 1..16384 (device pixels).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/base/result.h"
#include "lib/pictures/image_sniff.h"

namespace pellory {

inline constexpr int kMaxBoxSide = 16384;

// nullopt when the URL asks for no rendition (no query, or a query with neither w nor h: the
// original bytes), the box when it names both, an error when it names one only or a value that
// is not a whole number in range. Other parameters are ignored; a fragment ends the query.
Result<std::optional<ImageSize>> rendition_box(std::string_view url);

// Boxes up to this side on their longer side are thumbnails.
inline constexpr int kThumbnailBox = 256;

// What a request for `path` at `box` asks for, as a page names it when it withdraws it.
std::string image_request_key(std::string_view path, ImageSize box);

// What a thumbnail request asks for, the same for every spelling of its URL: the path and the
// box. nullopt for a URL that is no local-file thumbnail request.
std::optional<std::string> thumbnail_request_key(std::string_view url);

}  // namespace pellory
