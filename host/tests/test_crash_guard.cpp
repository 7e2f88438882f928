// How a window comes back after its web process died: on the image it showed, and out of a crash
// loop with that image refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/app/crash_guard.h"

namespace pellory {
namespace {

using namespace std::chrono_literals;

// One step of a window's life: the page takes its start-up file, shows an image (or nothing), or
// the process dies and the window is expected to come back so.
struct Step {
  enum { Hand, Show, Crash } what;
  // Counted from the start of the run, not from the step before. A Hand step's time is not used.
  std::chrono::milliseconds at;
  std::string path;      // Hand: the file; Show: the image; Crash: the expected image to reopen
  bool reload = true;    // Crash: whether the window reloads at all
  bool refused = false;  // Crash: whether `path` is refused from then on
};

// Plays the steps on a single guard, so each crash is judged by all that came before it. Times are
// passed in as offsets from a fixed zero point, so a gap of 30 seconds costs no waiting.
void run(const char* name, const std::vector<Step>& steps) {
  SCOPED_TRACE(name);
  CrashGuard guard;
  const CrashClock::time_point t0{};
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    if (s.what == Step::Hand) {
      guard.handed(s.path);
      continue;
    }
    if (s.what == Step::Show) {
      guard.shown(s.path, t0 + s.at);
      continue;
    }
    // Called once per Crash step, because the call itself counts as a crash and changes what the
    // next one answers.
    const Recovery r = guard.crashed(t0 + s.at);
    EXPECT_EQ(r.reload, s.reload);
    // A refused image is still expected here: the window returns to its path, and the refusal is
    // checked separately below.
    EXPECT_EQ(r.reopen, s.path);
    // An empty path names no image, so there is nothing to ask about. For any other path the
    // default also checks that a first crash refuses nothing.
    if (!s.path.empty()) {
      EXPECT_EQ(guard.refused(s.path), s.refused);
    }
  }
}

TEST(CrashGuard, ComesBackOnTheImageAndBreaksALoopOnIt) {
  run("one crash: back on the image, nothing refused",
      {{Step::Show, 0ms, "/p/b.png"}, {Step::Crash, 30s, "/p/b.png"}});
  run("the same image again soon after it came back: refused, the window lists its folder",
      {{Step::Show, 0ms, "/p/b.png"},
       {Step::Crash, 1s, "/p/b.png"},
       {Step::Show, 3s, "/p/b.png"},
       {Step::Crash, 4s, "/p/b.png", true, true}});
  // No Show comes between the crashes, so the 5 seconds from 60s to 65s are what make the second
  // one a repeat.
  run("the second crash before the page showed it again counts from the first crash",
      {{Step::Show, 0ms, "/p/b.png"},
       {Step::Crash, 60s, "/p/b.png"},
       {Step::Crash, 65s, "/p/b.png", true, true}});
  // Here 11 seconds pass between the image's return at 2s and the crash at 13s, against 1 second
  // in the loop above.
  run("a repeat long after it came back is a new first crash",
      {{Step::Show, 0ms, "/p/b.png"},
       {Step::Crash, 1s, "/p/b.png"},
       {Step::Show, 2s, "/p/b.png"},
       {Step::Crash, 13s, "/p/b.png", true, false}});
  // The crashes on b.png are only 3 seconds apart, but showing a.png between them makes the second
  // a first crash again.
  run("another image in between ends the run", {{Step::Show, 0ms, "/p/b.png"},
                                                {Step::Crash, 1s, "/p/b.png"},
                                                {Step::Show, 2s, "/p/a.png"},
                                                {Step::Show, 3s, "/p/b.png"},
                                                {Step::Crash, 4s, "/p/b.png", true, false}});
  // Goes through the whole sequence: reopen at 1s, refuse at 2s, come back empty at 4s, no reload
  // at 5s.
  run("still crashing with the image refused: the cause is elsewhere, back empty, then left alone",
      {{Step::Show, 0ms, "/p/b.png"},
       {Step::Crash, 1s, "/p/b.png"},
       {Step::Crash, 2s, "/p/b.png", true, true},
       {Step::Show, 3s, "/p/b.png"},
       {Step::Crash, 4s, "", true},
       {Step::Crash, 5s, "", false}});
  run("nothing shown: reload once, not twice in a row",
      {{Step::Crash, 1s, ""}, {Step::Crash, 2s, "", false}});
  run("nothing shown, crashes far apart: each reloads",
      {{Step::Crash, 1s, ""}, {Step::Crash, 30s, ""}});
}

TEST(CrashGuard, ADeathBeforeTheFirstImageComesBackOnTheHandedFile) {
  // Showing nothing does not drop the handed file as long as no image has been shown since it was
  // taken; compare the empty folder case below.
  run("taken but not shown yet: back on it",
      {{Step::Hand, 0ms, "/p/b.png"}, {Step::Show, 1s, ""}, {Step::Crash, 2s, "/p/b.png"}});
  run("taken again after the reload and down again: a loop on it, refused",
      {{Step::Hand, 0ms, "/p/b.png"},
       {Step::Crash, 1s, "/p/b.png"},
       {Step::Hand, 2s, "/p/b.png"},
       {Step::Crash, 3s, "/p/b.png", true, true}});
  run("shown since: the image on screen, not the file taken", {{Step::Hand, 0ms, "/p/b.png"},
                                                               {Step::Show, 1s, "/p/b.png"},
                                                               {Step::Show, 2s, "/p/a.png"},
                                                               {Step::Crash, 3s, "/p/a.png"}});
  run("shown and then nothing (an empty folder): the file taken long ago does not come back",
      {{Step::Hand, 0ms, "/p/b.png"},
       {Step::Show, 1s, "/p/b.png"},
       {Step::Show, 2s, ""},
       {Step::Crash, 3s, ""}});
  // With no Show at all, the handed file alone carries the sequence from reopening to refusal,
  // then an empty window, then no reload.
  run("the page's cause, not the file: back empty after the refusal, the file not again",
      {{Step::Hand, 0ms, "/p/b.png"},
       {Step::Crash, 1s, "/p/b.png"},
       {Step::Crash, 2s, "/p/b.png", true, true},
       {Step::Crash, 3s, "", true},
       {Step::Crash, 4s, "", false}});
}

// Drives the guard directly, since run() asks only about the path of the crash at hand and this
// test needs the others too.
TEST(CrashGuard, RefusalIsPerImageAndOutlastsTheLoop) {
  CrashGuard guard;
  const CrashClock::time_point t0{};
  guard.shown("/p/b.png", t0);
  guard.crashed(t0 + 1s);
  // The second crash within a second, with nothing shown between, is what refuses b.png.
  guard.crashed(t0 + 2s);
  EXPECT_TRUE(guard.refused("/p/b.png"));
  EXPECT_FALSE(guard.refused("/p/a.png"));
  // Paths are compared with their case, so B.png is another file.
  EXPECT_FALSE(guard.refused("/p/B.png"));
  guard.shown("/p/a.png", t0 + 3s);
  // A first crash on a.png reopens it as usual; the loop on b.png does not count against it.
  EXPECT_EQ(guard.crashed(t0 + 4s).reopen, "/p/a.png");
  EXPECT_TRUE(guard.refused("/p/b.png")) << "stepping on does not lift the refusal";
  EXPECT_FALSE(guard.refused("/p/a.png"));
}

}  // namespace
}  // namespace pellory
