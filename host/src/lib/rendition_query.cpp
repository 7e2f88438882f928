/*
 * Reads the box a rendition must fit from a URL's query and builds the keys that name such a
 * request. A URL with neither w nor h is no rendition request and gives an empty optional, while a
 * half-given or malformed box is an error. The thumbnail key is built on that result and treats
 * both cases alike: no key.
 */
#include "lib/rendition_query.h"

#include <algorithm>
#include <string>

#include "lib/file_url.h"

namespace pellory {

namespace {

// A decimal whole number 1..kMaxBoxSide with no sign, spaces or leading zeros' tricks beyond
// plain digits; nullopt otherwise.
std::optional<int> box_side(std::string_view text) {
  // Five digits cannot overflow an int, so the range is checked after the loop. "00640" is read as
  // 640, but "000640" is refused for its length.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxBoxSide) return std::nullopt;
  return value;
}

}  // namespace

Result<std::optional<ImageSize>> rendition_box(std::string_view url) {
  const auto hash = url.find('#');
  if (hash != std::string_view::npos) url = url.substr(0, hash);
  const auto question = url.find('?');
  if (question == std::string_view::npos) return std::optional<ImageSize>{};
  std::string_view query = url.substr(question + 1);
  std::optional<std::string_view> w;
  std::optional<std::string_view> h;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    // A repeated key overwrites the earlier value, even with a malformed one.
    if (key == "w") w = value;
    if (key == "h") h = value;
  }
  if (!w && !h) return std::optional<ImageSize>{};
  const auto width = w ? box_side(*w) : std::nullopt;
  const auto height = h ? box_side(*h) : std::nullopt;
  if (!width || !height) {
    return Error{"a rendition needs w and h, whole numbers from 1 to " +
                 std::to_string(kMaxBoxSide)};
  }
  return std::optional<ImageSize>{ImageSize{*width, *height}};
}

std::string image_request_key(std::string_view path, ImageSize box) {
  // The numbers are printed afresh, so w=0320 and w=320 share a key such as "320x240 /a/b.png".
  // The path comes last, so spaces in it cannot blur the fields.
  return std::to_string(box.width) + 'x' + std::to_string(box.height) + ' ' + std::string(path);
}

std::optional<std::string> thumbnail_request_key(std::string_view url) {
  const auto path = file_url_path(url);
  if (!path) return std::nullopt;
  const auto box = rendition_box(url);
  if (!box || !box.value()) return std::nullopt;
  const ImageSize size = *box.value();
  if (std::max(size.width, size.height) > kThumbnailBox) return std::nullopt;
  return image_request_key(*path, size);
}

}  // namespace pellory
