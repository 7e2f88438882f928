// What a page asks of the image service, and what it gets back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "images/image_error.h"
#include "lib/folders/file_url.h"
#include "lib/pictures/image_sniff.h"
#include "lib/pictures/tile_grid.h"

namespace pellory::images {

class OpenImage;

enum class RequestKind {
  Original,   // the file's bytes as they are, with byte ranges
  Rendition,  // a still picture that fits `box` (a thumbnail when the box is that small)
  Tile,       // a square of the image at a level, past its fitted view (tile_grid.h)
};

struct ImageRequest {
  RequestKind kind = RequestKind::Original;
  std::string path;
  std::string range;         // Original: the Range header, if any
  ImageSize box;             // Rendition
  TileRequest tile;          // Tile
  std::uintptr_t owner = 0;  // the page that asked: its requests can be withdrawn, by it only
};

// Which source answered a rendition: the trace names it.
enum class AnswerSource { Original, Cache, Desktop, Embedded, Ahead, Decoded, Tile };

struct ImageAnswer {
  std::optional<ImageError> error;  // or all of the rest
  int status = 200;
  std::string media_type;
  Headers headers;                   // an original's range headers
  std::optional<ImageSize> natural;  // a rendition's: the image's size as shown
  AnswerSource source = AnswerSource::Original;
  // The body: bytes in memory, or `length` bytes of `file` from `start`.
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::shared_ptr<OpenImage> file;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

}  // namespace pellory::images
