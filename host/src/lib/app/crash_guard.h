// What a window does when the web process behind its page ends abnormally: it comes back on the
// image it showed, unless that very image keeps taking the process down. No GTK, no clock of its
// own: the shell passes the time in.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace pellory {

using CrashClock = std::chrono::steady_clock;

// How the window comes back after one crash.
struct Recovery {
  bool reload = true;  // false: leave the page as it is, reloading would not help
  std::string reopen;  // the image to open again; empty: come back without one
};

class CrashGuard {
 public:
  // A crash counts as a repeat when it comes this soon after the page showed the image again (or
  // after the previous crash, when the page did not get that far).
  static constexpr std::chrono::seconds kRepeatWithin{10};

  // The page now shows `path` (empty: nothing).
  void shown(std::string path, CrashClock::time_point now);

  // The page took `path` as the file to open first. Until it shows an image, a crash brings the
  // page back on that file: the host has handed it over and holds it nowhere else.
  void handed(std::string path) { handed_ = std::move(path); }

  // The web process ended abnormally at `now`. The first crash on an image reopens it; the second
  // in a row refuses that image from then on and reopens it, so the page lists its folder and
  // marks it as failed; a third means the cause is elsewhere: the page comes back empty. A page
  // that has shown nothing yet counts as showing the file it was handed; one that goes down twice
  // in a row with neither is left alone.
  Recovery crashed(CrashClock::time_point now);

  // Whether the window must not load `path` any more: it crashed the page twice in a row.
  bool refused(std::string_view path) const { return refused_.contains(path); }

  const std::string& current() const { return shown_; }

 private:
  std::string shown_;
  std::string handed_;      // taken by the page and not shown yet
  std::string crashed_on_;  // the image of the last crash; crashes_ counts them in a row
  int crashes_ = 0;
  CrashClock::time_point last_{};  // the last time the page showed crashed_on_ or crashed on it
  std::set<std::string, std::less<>> refused_;
};

}  // namespace pellory
