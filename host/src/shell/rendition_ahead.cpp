#include "shell/rendition_ahead.h"

#include <glib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "lib/pixel_ops.h"
#include "lib/rendition_geometry.h"
#include "shell/main_loop.h"
#include "shell/scheme_trace.h"

namespace pellory::shell {

namespace {

// How long an unclaimed decode is kept: the page asks within seconds of the window showing.
constexpr guint kKeepSeconds = 20;

// One decode ahead, shared by its thread, the requests and the timer that drops it: whichever
// ends last frees it, also when the program quits while it runs.
struct Ahead {
  std::string path;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::optional<DecodedImage> decoded;  // once done; none when it failed
  // The start-up picture's shrink, before its turn: the page asks its rendition for the same
  // box, and gets these pixels instead of a second shrink of the decode.
  std::optional<Pixels> shrunk;
};

using PictureReply = std::function<void(std::optional<AheadPicture>)>;

std::mutex current_mutex;  // guards current() and waiting()

std::shared_ptr<Ahead>& current() {
  static std::shared_ptr<Ahead> ahead;
  return ahead;
}

// A picture asked for before any decode ahead began: served when one begins.
struct WaitingPicture {
  ImageSize box;
  PictureReply then;
};
std::optional<WaitingPicture>& waiting() {
  static std::optional<WaitingPicture> w;
  return w;
}

// Takes `ahead` out of reach of later requests; its pixels go with the last holder.
void forget(const std::shared_ptr<Ahead>& ahead) {
  std::lock_guard lock(current_mutex);
  if (current() == ahead) current().reset();
}

void run(const std::shared_ptr<Ahead>& ahead, ImageSize cover) {
  scheme_trace("decode-ahead", ahead->path);
  std::optional<DecodedImage> decoded;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  OpenResult opened = open_image_file(ahead->path, kMaxImageFileBytes);
  if (opened.file) {
    size = opened.file->size;
    mtime_ns = opened.file->mtime_ns;
    if (auto bytes = read_whole(*opened.file, ahead->path)) {
      if (auto d = decode_for(bytes.value(), cover)) decoded = std::move(d.value());
    }
  }
  scheme_trace(decoded ? "decoded-ahead" : "decode-ahead-failed", ahead->path);
  std::lock_guard lock(ahead->mutex);
  ahead->done = true;
  ahead->size = size;
  ahead->mtime_ns = mtime_ns;
  ahead->decoded = std::move(decoded);
  ahead->finished.notify_all();
}

// On a thread of its own: waits for the decode, then shrinks a copy of it for `box`; the decode
// stays for the page's rendition.
void make_picture(const std::shared_ptr<Ahead>& ahead, ImageSize box, const PictureReply& then) {
  std::optional<AheadPicture> out;
  int orientation = 1;
  {
    std::unique_lock lock(ahead->mutex);
    ahead->finished.wait(lock, [&ahead] { return ahead->done; });
    const std::optional<DecodedImage>& d = ahead->decoded;
    if (d && !d->keep_original && d->pixels && box.width > 0 && box.height > 0) {
      const ImageSize target = fit_inside(d->stored, d->stored_box(box));
      const Pixels& have = *d->pixels;
      if (have.width >= target.width && have.height >= target.height) {
        ahead->shrunk = shrink_to(have, target);
        out = AheadPicture{ahead->path, d->natural, *ahead->shrunk};
        orientation = d->orientation;
      }
    }
  }
  if (out) out->pixels = apply_orientation(std::move(out->pixels), orientation);
  scheme_trace("picture-shrunk", "");
  on_ui_thread([then, out = std::move(out)]() mutable { then(std::move(out)); });
}

void start_picture(std::shared_ptr<Ahead> ahead, ImageSize box, PictureReply then) {
  std::thread([ahead = std::move(ahead), box, then = std::move(then)] {
    make_picture(ahead, box, then);
  }).detach();
}

}  // namespace

void picture_from_ahead(ImageSize box, PictureReply then) {
  std::shared_ptr<Ahead> ahead;
  {
    std::lock_guard lock(current_mutex);
    if (!current()) {
      waiting() = WaitingPicture{box, std::move(then)};
      return;
    }
    ahead = current();
  }
  start_picture(std::move(ahead), box, std::move(then));
}

void decode_ahead(std::string path, ImageSize cover) {
  auto ahead = std::make_shared<Ahead>();
  ahead->path = std::move(path);
  std::optional<WaitingPicture> asked;
  {
    std::lock_guard lock(current_mutex);
    if (current()) return;  // one at a time: the start-up image
    current() = ahead;
    asked.swap(waiting());
  }
  std::thread(run, ahead, cover).detach();
  if (asked) start_picture(ahead, asked->box, std::move(asked->then));
  // Unclaimed after a while (the page showed another file, or none): dropped.
  g_timeout_add_seconds_full(
      G_PRIORITY_LOW, kKeepSeconds,
      [](gpointer data) {
        if (auto held = static_cast<std::weak_ptr<Ahead>*>(data)->lock()) forget(held);
        return G_SOURCE_REMOVE;
      },
      std::make_unique<std::weak_ptr<Ahead>>(ahead).release(),  // the source owns it
      [](gpointer data) {
        std::unique_ptr<std::weak_ptr<Ahead>> drop(static_cast<std::weak_ptr<Ahead>*>(data));
      });
}

bool ahead_may_have_picture() {
  std::shared_ptr<Ahead> ahead;
  {
    std::lock_guard lock(current_mutex);
    ahead = current();
  }
  if (!ahead) return false;
  std::lock_guard lock(ahead->mutex);
  if (!ahead->done) return true;
  const std::optional<DecodedImage>& d = ahead->decoded;
  return d && !d->keep_original && d->pixels;
}

std::optional<Result<Rendition>> rendition_from_ahead(const std::string& path,
                                                      const ImageFile& file, ImageSize box) {
  std::shared_ptr<Ahead> ahead;
  {
    std::lock_guard lock(current_mutex);
    if (!current() || current()->path != path) return std::nullopt;
    ahead = std::move(current());  // claimed: a later request decodes for itself
  }
  std::unique_lock lock(ahead->mutex);
  ahead->finished.wait(lock, [&ahead] { return ahead->done; });
  std::optional<DecodedImage> decoded = std::move(ahead->decoded);
  ahead->decoded.reset();
  std::optional<Pixels> shrunk = std::move(ahead->shrunk);
  ahead->shrunk.reset();
  if (!decoded || ahead->size != file.size || ahead->mtime_ns != file.mtime_ns) {
    return std::nullopt;
  }
  lock.unlock();
  // Shrunk for this very box already (the start-up picture): finish_rendition only turns and
  // encodes it.
  const ImageSize target = fit_inside(decoded->stored, decoded->stored_box(box));
  if (decoded->pixels && shrunk && shrunk->width == target.width &&
      shrunk->height == target.height) {
    decoded->pixels = std::move(*shrunk);
  }
  return finish_rendition(std::move(*decoded), box);
}

}  // namespace pellory::shell
