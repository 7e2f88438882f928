// Plain pixel buffers and the two operations a rendition needs after decoding: an area-average
// shrink to an exact size and the EXIF orientation. No allocation beyond the result.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lib/pictures/image_sniff.h"

namespace pellory {

// Rows top to bottom, `channels` bytes per pixel (3: RGB, 4: RGBA), no padding.
struct Pixels {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<std::uint8_t> data;
};

// Each result pixel is the average of the source area it covers (partial pixels weighted), so
// a large reduction does not alias. With alpha, colours are weighted by it, so that the colour
// of clear pixels does not bleed into their neighbours. `target` must be no larger than the
// source on either side.
Pixels shrink_to(const Pixels& source, ImageSize target);

// The same shrink fed one source row at a time, top to bottom, so a decoder that makes rows in
// order never needs the image at full size.
class RowShrinker {
 public:
  RowShrinker(ImageSize source, ImageSize target, int channels);
  ~RowShrinker();
  RowShrinker(const RowShrinker&) = delete;
  RowShrinker& operator=(const RowShrinker&) = delete;

  // The next source row: `source.width * channels` bytes. Rows past the last are ignored.
  void add_row(const std::uint8_t* row);
  int rows_added() const;
  // The result; rows never added count as all zeros (clear, or black without alpha).
  Pixels finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The image turned upright for EXIF orientation 1..8 (others leave it unchanged). 5..8 swap
// width and height.
Pixels apply_orientation(Pixels source, int orientation);

}  // namespace pellory
