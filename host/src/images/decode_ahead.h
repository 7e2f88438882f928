// The start-up image decoded while the window, the web process and the page are still being
// made: by the time the page asks for its rendition, only the shrink to the stage and the
// encoding are left. One image, and after it the next one in its folder, which a key pressed the
// moment the window shows asks for before the page could preload it. Its steps (the decode, the
// start-up picture's shrink, the page's claim) run one after another as jobs of the shown picture's
// priority, so no lock is held while pixels are worked on and the UI thread never waits for them.
// Kept until the page takes it, or for a while when it does not.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "images/image_decoder.h"
#include "images/image_files.h"
#include "images/image_scheduler.h"
#include "lib/pictures/pixel_ops.h"

namespace pellory::images {

using Clock = std::function<std::chrono::steady_clock::time_point()>;
// A line of the program's trace: what happened, and to what.
using Trace = std::function<void(std::string_view event, std::string_view detail)>;

// The start-up picture as the page will show it on a stage whose rendition box was asked for.
struct AheadPicture {
  std::string path;
  ImageSize natural;  // as shown, after its orientation
  Pixels pixels;      // fits the box, upright
};
using PictureReply = std::function<void(std::optional<AheadPicture>)>;

// What the page's rendition request takes over: the decode and the file it was made from.
struct AheadDecode {
  FileStamp stamp;
  DecodedImage decoded;
  std::optional<Pixels> shrunk;  // the start-up picture's pixels, before their turn
};

// How long an unclaimed decode is kept: the page asks within seconds of the window showing.
inline constexpr std::chrono::seconds kAheadKept{20};

class DecodeAhead {
 public:
  // The parts outlive this; `scheduler` drops or finishes its jobs before they go.
  DecodeAhead(ImageScheduler& scheduler, ImageFiles& files, ImageDecoder& decoder, Clock clock,
              Trace trace);

  // Any thread: starts decoding `path` for `cover` (a box no smaller than any stage the page can
  // have: the screen in device pixels). Only the first call does: one image, the start-up one.
  void start(std::string path, ImageSize cover);

  // Any thread: decodes `path`, the start-up image's next in its folder, for `cover`, once the
  // start-up image's decode is over (its picture comes first), as a neighbour the page preloads.
  // Only the first call does, and only after start(). Claimed like the start-up image.
  void next(std::string path, ImageSize cover);

  // Any thread: begun, not taken, and still running or done with pixels of its own (an image
  // that fits the screen as it is, or failed, has none). Never waits for the decode.
  bool may_have_picture();

  // The start-up picture for a stage whose rendition box is `box`, shrunk from the decode, which
  // stays for the page. `then` runs on the UI thread, with nothing when the decode failed, the
  // page took it first or it has no pixels of its own; a request made before start() waits.
  void picture(ImageSize box, PictureReply then);

  // The same for the start-up image's next, for a key that steps to it before the page is up:
  // `then` runs once its decode (behind the start-up image's) and the shrink are done. Asked
  // before the folder's listing told which file is next, it waits for that; it never runs when
  // there is none or the page took it.
  void next_picture(ImageSize box, PictureReply then);

  // Takes the decode of `path` for the page's rendition: `then` runs on a worker once the decode
  // is done, with nothing when it failed. False (and `then` dropped) when there is none for
  // `path`: decode as usual. Once taken, later requests decode for themselves.
  bool claim(const std::string& path, std::function<void(std::optional<AheadDecode>)> then);

  // Drops decodes nobody claimed for kAheadKept: their memory goes with the last step holding it.
  void expire();

  struct Ahead;  // one decode and its steps

 private:
  using Step = std::function<void(Ahead&)>;
  void enqueue(const std::shared_ptr<Ahead>& ahead, Step step);
  Step decode_step(ImageSize cover, bool neighbour);
  Step picture_step(ImageSize box, PictureReply then);

  ImageScheduler& scheduler_;
  ImageFiles& files_;
  ImageDecoder& decoder_;
  Clock clock_;
  Trace trace_;
  std::mutex mutex_;  // guards the six below
  bool started_ = false;
  std::shared_ptr<Ahead> current_;
  bool next_started_ = false;
  std::shared_ptr<Ahead> next_;
  std::optional<std::pair<ImageSize, PictureReply>> waiting_;  // a picture asked before start()
  std::optional<std::pair<ImageSize, PictureReply>> next_waiting_;  // ... before next()
};

}  // namespace pellory::images
