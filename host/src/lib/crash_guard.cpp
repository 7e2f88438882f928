#include "lib/crash_guard.h"

#include <utility>

namespace pellory {

void CrashGuard::shown(std::string path, CrashClock::time_point now) {
  if (path == crashed_on_) {
    last_ = now;
  } else {
    // Another image on screen ends a run of crashes.
    crashed_on_.clear();
    crashes_ = 0;
  }
  shown_ = std::move(path);
}

Recovery CrashGuard::crashed(CrashClock::time_point now) {
  const bool repeat = crashes_ > 0 && shown_ == crashed_on_ && now - last_ <= kRepeatWithin;
  crashes_ = repeat ? crashes_ + 1 : 1;
  crashed_on_ = shown_;
  last_ = now;

  if (shown_.empty()) return Recovery{crashes_ < 2, {}};
  if (crashes_ == 1) return Recovery{true, shown_};
  if (crashes_ == 2) {
    refused_.insert(shown_);
    return Recovery{true, shown_};
  }
  // Refusing the image did not help: something else on the page brings the process down.
  shown_.clear();
  crashed_on_.clear();
  crashes_ = 1;
  return Recovery{true, {}};
}

}  // namespace pellory
