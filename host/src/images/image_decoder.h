// The decoding seam of the image service: what it asks of the decoders in render/. The program
// passes render_decoder(); tests give fakes that count, fail or wait.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "images/image_files.h"
#include "images/image_request.h"
#include "lib/base/result.h"
#include "render/region_decode.h"
#include "render/render_image.h"

namespace pellory::images {

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  using Span = std::span<const std::uint8_t>;
  // The rendition of a whole file for `box` (render_image).
  virtual Result<Rendition> render(Span file, ImageSize box) = 0;
  // A thumbnail from the small copy a camera JPEG carries; nullopt: decode the file.
  virtual std::optional<Rendition> embedded_thumbnail(Span head, ImageSize box) = 0;
  // The costly half of a rendition, done ahead; and the rest of it for a box.
  virtual Result<DecodedImage> decode_for(Span file, ImageSize cover) = 0;
  virtual std::optional<Result<Rendition>> finish(DecodedImage decoded, ImageSize box) = 0;
  // Whether the file's colours are changed to be shown (a colour profile, PNG gamma): the
  // desktop's thumbnailers ignore that, so their thumbnail of it is not taken.
  virtual bool changes_colours(ImageKind kind, Span head) = 0;
  // The size an image is shown at, from its first bytes.
  virtual Result<ImageSize> natural_size(Span head) = 0;
  // Tile `t` of the file `identity` names, cut from its band in `bands`, decoded from the bytes
  // `read` gives only when the band is not there.
  virtual Result<EncodedTile> render_tile(TileRequest t, TileBands& bands,
                                          const std::string& identity,
                                          const std::function<Result<Bytes>()>& read) = 0;
  // The full-size bands `reach` pixels around the image's centre, into `bands` (tiles of 1:1
  // are then cut from memory); the number added.
  virtual Result<int> decode_centre_bands(TileBands& bands, const std::string& identity,
                                          ImageSize reach,
                                          const std::function<Result<Bytes>()>& read) = 0;
};

// The program's decoders (render/).
std::unique_ptr<ImageDecoder> render_decoder();

}  // namespace pellory::images
