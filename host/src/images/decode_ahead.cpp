#include "images/decode_ahead.h"

#include <deque>
#include <utility>

#include "lib/pictures/rendition_geometry.h"

namespace pellory::images {

struct DecodeAhead::Ahead {
  std::string path;
  std::chrono::steady_clock::time_point started;

  // Guarded by `mutex`: the steps waiting, whether a job runs them, and what
  // may_have_picture() reads. Held only to take or leave a step, never while one runs.
  std::mutex mutex;
  std::deque<Step> steps;
  Lane lane = Lane::Shown;  // of the job that runs them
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
  Lane lane = Lane::Shown;
  {
    std::lock_guard lock(ahead->mutex);
    ahead->steps.push_back(std::move(step));
    if (ahead->draining) return;
    ahead->draining = true;
    lane = ahead->lane;
  }
  scheduler_.post(ImageJob{lane, 0, {}, [ahead] { drain(*ahead); }, {}});
}

DecodeAhead::Step DecodeAhead::decode_step(ImageSize cover, bool neighbour) {
  return [this, cover, neighbour](Ahead& a) {
    if (trace_) trace_(neighbour ? "decode-next" : "decode-ahead", a.path);
    std::optional<DecodedImage> decoded;
    Opened opened = files_.open(a.path, kMaxImageFileBytes);
    if (opened.file) {
      a.stamp = opened.file->stamp();
      if (auto bytes = opened.file->read_whole()) {
        if (auto d = decoder_.decode_for(bytes.value(), cover)) decoded = std::move(d.value());
      }
    }
    if (trace_) {
      trace_(decoded ? (neighbour ? "decoded-next" : "decoded-ahead")
                     : (neighbour ? "decode-next-failed" : "decode-ahead-failed"),
             a.path);
    }
    const bool pixels = decoded && !decoded->keep_original && decoded->pixels;
    a.decoded = std::move(decoded);
    std::lock_guard lock(a.mutex);
    a.done = true;
    a.has_pixels = pixels;
  };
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
  enqueue(ahead, decode_step(cover, false));
  if (asked) enqueue(ahead, picture_step(asked->first, std::move(asked->second)));
}

void DecodeAhead::next(std::string path, ImageSize cover) {
  auto ahead = std::make_shared<Ahead>();
  ahead->path = std::move(path);
  ahead->started = clock_();
  ahead->lane = Lane::Neighbour;  // alone still, no lock needed
  std::shared_ptr<Ahead> first;
  std::optional<std::pair<ImageSize, PictureReply>> asked;
  {
    std::lock_guard lock(mutex_);
    if (!started_ || next_started_) return;
    next_started_ = true;
    // The start-up image alone in its folder is its own next.
    if (current_ && current_->path == ahead->path) return;
    if (next_waiting_) {
      asked.swap(next_waiting_);
      ahead->lane = Lane::Shown;  // a key waits for it; set before anyone else can see it
    }
    next_ = ahead;
    first = current_;
  }
  if (!first) {
    // Taken already: the start-up image holds nothing up any more.
    enqueue(ahead, decode_step(cover, true));
    if (asked) enqueue(ahead, picture_step(asked->first, std::move(asked->second)));
    return;
  }
  // Behind the start-up image's decode: the two never share the cores while the first picture
  // is awaited. Its chain is held until then, so a claim made meanwhile waits behind the decode.
  {
    std::lock_guard lock(ahead->mutex);
    ahead->steps.push_back(decode_step(cover, true));
    if (asked) ahead->steps.push_back(picture_step(asked->first, std::move(asked->second)));
    ahead->draining = true;
  }
  enqueue(first, [this, ahead](Ahead&) {
    Lane lane = Lane::Neighbour;
    {
      std::lock_guard lock(ahead->mutex);
      lane = ahead->lane;  // the picture's, when claimed meanwhile
    }
    scheduler_.post(ImageJob{lane, 0, {}, [ahead] { drain(*ahead); }, {}});
  });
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

void DecodeAhead::next_picture(ImageSize box, PictureReply then) {
  std::shared_ptr<Ahead> ahead;
  {
    std::lock_guard lock(mutex_);
    if (!next_started_) {
      next_waiting_.emplace(box, std::move(then));
      return;
    }
    ahead = next_;
  }
  if (!ahead) return;  // none, or the page has it: the page shows it soon
  {
    // A key waits for it now: no longer a neighbour's errand.
    std::lock_guard lock(ahead->mutex);
    ahead->lane = Lane::Shown;
  }
  enqueue(ahead, picture_step(box, std::move(then)));
}

bool DecodeAhead::claim(const std::string& path,
                        std::function<void(std::optional<AheadDecode>)> then) {
  std::shared_ptr<Ahead> ahead;
  {
    std::lock_guard lock(mutex_);
    if (current_ && current_->path == path) {
      ahead = std::move(current_);
    } else if (next_ && next_->path == path) {
      ahead = std::move(next_);
    } else {
      return false;
    }
  }
  {
    // Asked for now: what is left of it is the picture's business, not a neighbour's.
    std::lock_guard lock(ahead->mutex);
    ahead->lane = Lane::Shown;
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
  const auto now = clock_();
  if (current_ && now - current_->started >= kAheadKept) current_.reset();
  if (next_ && now - next_->started >= kAheadKept) next_.reset();
}

}  // namespace pellory::images
