#include "lib/app/crash_guard.h"

#include <utility>

namespace pellory {

void CrashGuard::shown(std::string path, CrashClock::time_point now) {
  // Whatever the page was handed is on screen or was left for something else.
  if (!path.empty()) handed_.clear();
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
  // Down before it showed its first image: the page comes back on the file it was given, which
  // is not in the pending registry any more.
  if (shown_.empty() && !handed_.empty()) shown_ = handed_;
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
  handed_.clear();
  crashed_on_.clear();
  crashes_ = 1;
  return Recovery{true, {}};
}

}  // namespace pellory
