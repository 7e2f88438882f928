// The start-up image decoded while the window, the web process and the page are still being
// made: by the time the page asks for its rendition, only the shrink to the stage and the
// encoding are left. One image at a time; held until the page takes it or for a short while.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "lib/image_sniff.h"
#include "lib/result.h"
#include "render/render_image.h"
#include "shell/image_file.h"

namespace pellory::shell {

// Starts decoding `path` for `cover` (a box no smaller than any stage the page can have: the
// screen in device pixels) on a thread of its own. Any thread.
void decode_ahead(std::string path, ImageSize cover);

// Whether the decode ahead may give a start-up picture: begun, not taken, and still running or
// done with pixels of its own (an image that fits the screen as it is, or failed, has none).
bool ahead_may_have_picture();

// On a rendition worker: the rendition of `file` (opened from `path`) for `box` made from the
// decode started ahead, waiting for it to end when it is still running; nullopt when there is
// none for this file or it does not cover `box` (decode as usual). Used once: the memory goes.
std::optional<Result<Rendition>> rendition_from_ahead(const std::string& path,
                                                      const ImageFile& file, ImageSize box);

// The start-up picture as the page will show it on a stage whose rendition box is `box`: the
// decode started ahead, shrunk to fit `box` and turned upright, made on a thread of its own.
// `then` runs on the UI thread, with nothing when there is no decode ahead (yet: a request made
// before the start-up file is known waits for it), it failed, the page took it first, or it
// has no pixels of its own (the page shows such a file as it is). The decode is not used up.
struct AheadPicture {
  std::string path;
  ImageSize natural;  // as shown, after its orientation
  Pixels pixels;      // fits `box`, upright
};
void picture_from_ahead(ImageSize box, std::function<void(std::optional<AheadPicture>)> then);

}  // namespace pellory::shell
