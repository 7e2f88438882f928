// What the information panel shows of one image file: its size on disk, when it was last
// changed, its pixel size as shown, and the camera's facts for a photo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/pictures/exif_facts.h"
#include "lib/pictures/image_sniff.h"

namespace pellory {

struct ImageInfo {
  std::uint64_t bytes = 0;
  std::int64_t modified_ms = 0;     // milliseconds since 1970 (UTC)
  std::optional<ImageSize> pixels;  // as shown, after the EXIF orientation
  ExifFacts exif;
};

// {"bytes":N,"modified":ms,"width":w|null,"height":h|null,"exif":{...}|null}: "exif" is null
// when the file holds none of the facts (exif_facts_json otherwise).
std::string image_info_json(const ImageInfo& info);

}  // namespace pellory
