/*
 * Turns a URL's query into a rendition box and builds the text keys that identify such requests.
 * rendition_box tells three outcomes apart: no box asked for, a valid box, or an error.
 * thumbnail_request_key folds the first and last into nullopt and formats the rest through
 * image_request_key.
 */
#include "lib/pictures/rendition_query.h"

#include <algorithm>
#include <string>

#include "lib/folders/file_url.h"
#include "lib/pictures/url_query.h"

namespace pellory {

namespace {

// A side of a box: 1..kMaxBoxSide in plain digits; nullopt otherwise.
std::optional<int> box_side(std::optional<std::string_view> text) {
  const auto value = text ? plain_number(*text, 5) : std::nullopt;
  if (!value || *value < 1 || *value > kMaxBoxSide) return std::nullopt;
  return value;
}

}  // namespace

Result<std::optional<ImageSize>> rendition_box(std::string_view url) {
  const auto query = query_values(url);
  const auto w = query.get("w");
  const auto h = query.get("h");
  if (!w && !h) return std::optional<ImageSize>{};
  const auto width = box_side(w);
  const auto height = box_side(h);
  // box_side gives nullopt for a missing value too, so one side alone fails here like a bad
  // number.
  if (!width || !height) {
    return Error{"a rendition needs w and h, whole numbers from 1 to " +
                 std::to_string(kMaxBoxSide)};
  }
  return std::optional<ImageSize>{ImageSize{*width, *height}};
}

std::string image_request_key(std::string_view path, ImageSize box) {
  // The box holds no space, so the first space ends it even when the path has some: "256x128 /a
  // b.png".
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
