#include "images/decode_ahead.h"

#include <deque>
#include <utility>

#include "lib/rendition_geometry.h"

namespace pellory::images {

struct DecodeAhead::Ahead {
  std::string path;
  std::chrono::steady_clock::time_point started;

  // Guarded by `mutex`: the steps waiting, whether a job runs them, and what
  // may_have_picture() reads. Held only to take or leave a step, never while one runs.
  std::mutex mutex;
  std::deque<Step> steps;
  bool draining = false;
  bool done = false;
  bool has_pixels = false;

  // Touched by the steps only, one at a time.
  std::optional<FileStamp> stamp;
  std::optional<DecodedImage> decoded;
  std::optional<Pixels> shrunk;
};

namespace {

void drain(DecodeAhead::Ahead& ahead) {
  for (;;) {
    std::function<void(DecodeAhead::Ahead&)> step;
    {
      std::lock_guard lock(ahead.mutex);
      if (ahead.steps.empty()) {
        ahead.draining = false;
        return;
      }
      step = std::move(ahead.steps.front());
      ahead.steps.pop_front();
    }
    step(ahead);
  }
}

}  // namespace

DecodeAhead::DecodeAhead(ImageScheduler& scheduler, ImageFiles& files, ImageDecoder& decoder,
                         Clock clock, Trace trace)
    : scheduler_(scheduler),
      files_(files),
      decoder_(decoder),
      clock_(std::move(clock)),
      trace_(std::move(trace)) {}

void DecodeAhead::enqueue(const std::shared_ptr<Ahead>& ahead, Step step) {
  {
    std::lock_guard lock(ahead->mutex);
    ahead->steps.push_back(std::move(step));
    if (ahead->draining) return;
    ahead->draining = true;
  }
  scheduler_.post(ImageJob{Lane::Shown, 0, {}, [ahead] { drain(*ahead); }, {}});
}

void DecodeAhead::start(std::string path, ImageSize cover) {
  auto ahead = std::make_shared<Ahead>();
  ahead->path = std::move(path);
  ahead->started = clock_();
  std::optional<std::pair<ImageSize, PictureReply>> asked;
  {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    current_ = ahead;
    asked.swap(waiting_);
  }
  enqueue(ahead, [this, cover](Ahead& a) {
    if (trace_) trace_("decode-ahead", a.path);
    std::optional<DecodedImage> decoded;
    Opened opened = files_.open(a.path, kMaxImageFileBytes);
    if (opened.file) {
      a.stamp = opened.file->stamp();
      if (auto bytes = opened.file->read_whole()) {
        if (auto d = decoder_.decode_for(bytes.value(), cover)) decoded = std::move(d.value());
      }
    }
    if (trace_) trace_(decoded ? "decoded-ahead" : "decode-ahead-failed", a.path);
    const bool pixels = decoded && !decoded->keep_original && decoded->pixels;
    a.decoded = std::move(decoded);
    std::lock_guard lock(a.mutex);
    a.done = true;
    a.has_pixels = pixels;
  });
  if (asked) enqueue(ahead, picture_step(asked->first, std::move(asked->second)));
}

bool DecodeAhead::may_have_picture() {
  std::shared_ptr<Ahead> ahead;
  {
    std::lock_guard lock(mutex_);
    ahead = current_;
  }
  if (!ahead) return false;
  std::lock_guard lock(ahead->mutex);
  return !ahead->done || ahead->has_pixels;
}

DecodeAhead::Step DecodeAhead::picture_step(ImageSize box, PictureReply then) {
  return [this, box, then = std::move(then)](Ahead& a) {
    std::optional<AheadPicture> out;
    const std::optional<DecodedImage>& d = a.decoded;
    if (d && !d->keep_original && d->pixels && box.width > 0 && box.height > 0) {
      const ImageSize target = fit_inside(d->stored, d->stored_box(box));
      const Pixels& have = *d->pixels;
      if (have.width >= target.width && have.height >= target.height) {
        // Kept for the page's rendition of the same box, which then needs no second shrink.
        a.shrunk = shrink_to(have, target);
        out = AheadPicture{a.path, d->natural, apply_orientation(*a.shrunk, d->orientation)};
      }
    }
    if (trace_) trace_("picture-shrunk", "");
    scheduler_.post_to_ui()([then, out = std::move(out)]() mutable { then(std::move(out)); });
  };
}

void DecodeAhead::picture(ImageSize box, PictureReply then) {
  std::shared_ptr<Ahead> ahead;
  {
    std::lock_guard lock(mutex_);
    if (!started_) {
      waiting_.emplace(box, std::move(then));
      return;
    }
    ahead = current_;
  }
  if (!ahead) {
    scheduler_.post_to_ui()([then = std::move(then)] { then(std::nullopt); });
    return;
  }
  enqueue(ahead, picture_step(box, std::move(then)));
}

bool DecodeAhead::claim(const std::string& path,
                        std::function<void(std::optional<AheadDecode>)> then) {
  std::shared_ptr<Ahead> ahead;
  {
    std::lock_guard lock(mutex_);
    if (!current_ || current_->path != path) return false;
    ahead = std::move(current_);
  }
  enqueue(ahead, [then = std::move(then)](Ahead& a) {
    std::optional<AheadDecode> taken;
    if (a.decoded && a.stamp) {
      taken = AheadDecode{*a.stamp, std::move(*a.decoded), std::move(a.shrunk)};
    }
    a.decoded.reset();
    a.shrunk.reset();
    {
      std::lock_guard lock(a.mutex);
      a.has_pixels = false;
    }
    then(std::move(taken));
  });
  return true;
}

void DecodeAhead::expire() {
  std::lock_guard lock(mutex_);
  if (current_ && clock_() - current_->started >= kAheadKept) current_.reset();
}

}  // namespace pellory::images
