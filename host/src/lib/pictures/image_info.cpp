/*
 * Builds the JSON object for one image, writing null for width and height together when pixels is
 * unset, and for exif when it equals a default-constructed ExifFacts.
 */
#include "lib/pictures/image_info.h"

namespace pellory {

std::string image_info_json(const ImageInfo& info) {
  std::string out = "{\"bytes\":" + std::to_string(info.bytes);
  out += ",\"modified\":" + std::to_string(info.modified_ms);
  out += ",\"width\":" + (info.pixels ? std::to_string(info.pixels->width) : "null");
  out += ",\"height\":" + (info.pixels ? std::to_string(info.pixels->height) : "null");
  out +=
      ",\"exif\":" + (info.exif == ExifFacts{} ? std::string("null") : exif_facts_json(info.exif));
  out += '}';
  return out;
}

}  // namespace pellory
