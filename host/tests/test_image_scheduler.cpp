// The one scheduler of image work: the decode budget, the order of priorities, withdrawing and
// promoting waiting jobs.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_images.h"
#include "images/image_scheduler.h"

namespace pellory::images {
namespace {

using testing::eventually;
using testing::Gate;
using testing::ManualUi;
using testing::OpenAtEnd;

// Records the order jobs ran in.
struct Order {
  // Jobs append on the scheduler's threads while the test polls the list from its own.
  std::mutex mutex;
  std::vector<std::string> ran;
  // The returned function keeps a pointer to this object, so an Order must outlive the scheduler
  // that runs it. The tests declare it first for that reason.
  std::function<void()> add(std::string name) {
    return [this, name] {
      std::lock_guard lock(mutex);
      ran.push_back(name);
    };
  }
  // Returns a copy made under the lock, so the caller can compare it while jobs still append.
  std::vector<std::string> get() {
    std::lock_guard lock(mutex);
    return ran;
  }
};

// Tests that only look at order or counts leave out the owner, key and refusal; those that
// withdraw or promote need an owner and key to name the job by.
ImageJob job(Lane lane, std::function<void()> run, std::uintptr_t owner = 0, std::string key = {},
             std::function<void()> refused = {}) {
  return ImageJob{lane, owner, std::move(key), std::move(run), std::move(refused)};
}

// Each case posts more jobs than may run and holds them at a gate, so the number inside is the
// number of slots given out. With three decodes and two thumbnails, three thumbnails and two shown
// pictures give two plus one, three in all. With three decodes and one thumbnail, work ahead and
// thumbnails take one slot each, and the third stays empty.
TEST(ImageScheduler, NeverRunsMoreDecodesThanTheBudgetWhateverTheLanes) {
  struct Case {
    std::size_t decodes;
    std::size_t thumbnails;
    std::vector<Lane> lanes;
    int most_decodes;  // at once, when every job waits at the gate
  };
  const Case cases[] = {
      {2, 1, {Lane::Shown, Lane::Shown, Lane::Neighbour, Lane::Neighbour, Lane::Shown}, 2},
      {1, 1, {Lane::Shown, Lane::Neighbour, Lane::Thumbnail}, 1},
      {3, 1, {Lane::Thumbnail, Lane::Thumbnail, Lane::Thumbnail, Lane::Thumbnail}, 1},
      {3, 2, {Lane::Thumbnail, Lane::Thumbnail, Lane::Thumbnail, Lane::Shown, Lane::Shown}, 3},
      // Work ahead: one at a time, beside one thumbnail.
      {3, 1, {Lane::Ahead, Lane::Ahead, Lane::Ahead, Lane::Thumbnail, Lane::Thumbnail}, 2},
      {2, 1, {Lane::Ahead, Lane::Ahead, Lane::Shown, Lane::Shown, Lane::Shown}, 2},
  };
  for (const Case& c : cases) {
    ManualUi ui;
    Gate gate;
    std::atomic<int> done{0};
    {
      ImageScheduler scheduler({c.decodes, c.thumbnails, 4}, ui.poster());
      // Declared after the scheduler, so it goes first. If an assertion returns early, the gate is
      // opened before the scheduler's destructor waits for the jobs standing at it.
      OpenAtEnd opener(gate);
      for (Lane lane : c.lanes) {
        scheduler.post(job(lane, [&] {
          gate.pass();
          ++done;
        }));
      }
      // Waits until the expected number is reached; only the pause after it can show that the
      // number is not passed.
      ASSERT_TRUE(eventually([&] { return gate.inside() == c.most_decodes; }));
      // Given time, no more start.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(gate.most(), c.most_decodes) << "budget " << c.decodes;
      EXPECT_EQ(scheduler.waiting(), c.lanes.size() - static_cast<std::size_t>(c.most_decodes));
      gate.open();
      // All jobs must be done before the block ends, because the scheduler drops waiting jobs when
      // it goes.
      ASSERT_TRUE(eventually([&] { return done == static_cast<int>(c.lanes.size()); }));
    }
    // Asked again at the end, so that it also covers the jobs that started while others were
    // leaving the gate.
    EXPECT_EQ(gate.most(), c.most_decodes) << "budget " << c.decodes;
  }
}

TEST(ImageScheduler, ThumbnailsLeaveRoomForThePictureAndFilesNeedNoDecodeSlot) {
  ManualUi ui;
  Gate thumbnails;
  Gate picture;
  std::atomic<bool> opened{false};
  ImageScheduler scheduler({2, 1, 4}, ui.poster());
  OpenAtEnd open_thumbnails(thumbnails);
  OpenAtEnd open_picture(picture);
  // Only one of the three gets in although a second decode slot is free: the limit for thumbnails
  // holds it back for the picture.
  for (int i = 0; i < 3; ++i) scheduler.post(job(Lane::Thumbnail, [&] { thumbnails.pass(); }));
  ASSERT_TRUE(eventually([&] { return thumbnails.inside() == 1; }));
  scheduler.post(job(Lane::Shown, [&] { picture.pass(); }));
  EXPECT_TRUE(eventually([&] { return picture.inside() == 1; }))
      << "the picture waits behind thumbnails";
  // Both decode slots are taken now; opening an original still goes on.
  scheduler.post(job(Lane::Files, [&] { opened = true; }));
  EXPECT_TRUE(eventually([&] { return opened.load(); }));
  thumbnails.open();
  picture.open();
  EXPECT_TRUE(eventually([&] { return scheduler.waiting() == 0 && scheduler.running() == 0; }));
}

TEST(ImageScheduler, ThePictureFirstThenNeighboursThenThumbnailsThenWorkAheadNewestFirstInEach) {
  ManualUi ui;
  Gate hold;
  Order order;
  ImageScheduler scheduler({1, 1, 4}, ui.poster());
  OpenAtEnd opener(hold);
  // Takes the only slot, so the eight jobs below all wait and the order they run in is the
  // scheduler's choice, not a matter of timing.
  scheduler.post(job(Lane::Shown, [&] { hold.pass(); }));
  ASSERT_TRUE(eventually([&] { return hold.inside() == 1; }));
  scheduler.post(job(Lane::Ahead, order.add("a1")));
  scheduler.post(job(Lane::Thumbnail, order.add("t1")));
  scheduler.post(job(Lane::Neighbour, order.add("n1")));
  scheduler.post(job(Lane::Shown, order.add("s1")));
  scheduler.post(job(Lane::Thumbnail, order.add("t2")));
  scheduler.post(job(Lane::Neighbour, order.add("n2")));
  scheduler.post(job(Lane::Ahead, order.add("a2")));
  scheduler.post(job(Lane::Shown, order.add("s2")));
  hold.open();
  ASSERT_TRUE(eventually([&] { return order.get().size() == 8; }));
  // The lane decides first, then the later post: "s2" was posted last and runs first, while "a1"
  // was posted first and runs last.
  EXPECT_EQ(order.get(),
            (std::vector<std::string>{"s2", "s1", "n2", "n1", "t2", "t1", "a2", "a1"}));
}

TEST(ImageScheduler, WorkAheadUnderWayLeavesRoomForThePicture) {
  ManualUi ui;
  Gate ahead;
  Gate picture;
  ImageScheduler scheduler({2, 1, 4}, ui.poster());
  OpenAtEnd open_ahead(ahead);
  OpenAtEnd open_picture(picture);
  // Two jobs ahead for two slots, yet only one starts, so the picture posted next finds a slot at
  // once.
  for (int i = 0; i < 2; ++i) scheduler.post(job(Lane::Ahead, [&] { ahead.pass(); }));
  ASSERT_TRUE(eventually([&] { return ahead.inside() == 1; }));
  scheduler.post(job(Lane::Shown, [&] { picture.pass(); }));
  EXPECT_TRUE(eventually([&] { return picture.inside() == 1; }));
  EXPECT_EQ(ahead.inside(), 1);
  ahead.open();
  picture.open();
  EXPECT_TRUE(eventually([&] { return scheduler.waiting() == 0 && scheduler.running() == 0; }));
}

TEST(ImageScheduler, APageWithdrawsOnlyItsOwnWaitingJobAndHearsSoOnTheUiThread) {
  ManualUi ui;
  Gate hold;
  Order order;
  std::vector<std::string> refused;
  ImageScheduler scheduler({1, 1, 4}, ui.poster());
  OpenAtEnd opener(hold);
  // Has an owner and a key, so that the refusal to withdraw it below can only come from its
  // already running.
  scheduler.post(job(
      Lane::Thumbnail, [&] { hold.pass(); }, 1, "running"));
  ASSERT_TRUE(eventually([&] { return hold.inside() == 1; }));
  // Both pages use the same key, so only the owner tells their jobs apart.
  for (std::uintptr_t owner : {1u, 2u}) {
    scheduler.post(
        job(Lane::Thumbnail, order.add("ran " + std::to_string(owner)), owner, "k",
            [&refused, owner] { refused.push_back("refused " + std::to_string(owner)); }));
  }
  EXPECT_FALSE(scheduler.withdraw(1, "running")) << "a running job finishes as usual";
  EXPECT_FALSE(scheduler.withdraw(3, "k")) << "another page's";
  EXPECT_FALSE(scheduler.withdraw(2, "")) << "a job without a key";
  EXPECT_TRUE(scheduler.withdraw(2, "k"));
  EXPECT_FALSE(scheduler.withdraw(2, "k")) << "withdrawn once";
  EXPECT_TRUE(refused.empty()) << "answered on the UI thread, not in the call";
  // Runs what was posted to the UI thread; until then the refusal is only queued.
  ui.run_all();
  EXPECT_EQ(refused, std::vector<std::string>{"refused 2"});
  hold.open();
  ASSERT_TRUE(eventually([&] { return scheduler.waiting() == 0 && scheduler.running() == 0; }));
  // The other page's job with the same key was left alone and still ran.
  EXPECT_EQ(order.get(), std::vector<std::string>{"ran 1"});
}

TEST(ImageScheduler, APromotedNeighbourGoesBeforeNewerNeighboursOfThatPage) {
  ManualUi ui;
  Gate hold;
  Order order;
  ImageScheduler scheduler({1, 1, 4}, ui.poster());
  OpenAtEnd opener(hold);
  scheduler.post(job(Lane::Shown, [&] { hold.pass(); }));
  ASSERT_TRUE(eventually([&] { return hold.inside() == 1; }));
  scheduler.post(job(Lane::Neighbour, order.add("1:/a"), 1, "/a"));
  scheduler.post(job(Lane::Neighbour, order.add("2:/a"), 2, "/a"));
  scheduler.post(job(Lane::Neighbour, order.add("1:/b"), 1, "/b"));
  // Newest first alone would give "1:/b", "2:/a", "1:/a". The call moves page 1's "/a" to the
  // front and leaves page 2's job of the same key in its place.
  scheduler.promote(1, "/a");
  hold.open();
  ASSERT_TRUE(eventually([&] { return order.get().size() == 3; }));
  EXPECT_EQ(order.get(), (std::vector<std::string>{"1:/a", "1:/b", "2:/a"}));
}

TEST(ImageScheduler, GoingAwayDropsWaitingJobsAndWaitsForRunningOnes) {
  ManualUi ui;
  Gate hold;
  std::atomic<bool> finished{false};
  std::atomic<bool> dropped_ran{false};
  std::thread closer;
  {
    auto scheduler = std::make_unique<ImageScheduler>(SchedulerLimits{1, 1, 4}, ui.poster());
    OpenAtEnd opener(hold);
    scheduler->post(job(Lane::Shown, [&] {
      hold.pass();
      finished = true;
    }));
    ASSERT_TRUE(eventually([&] { return hold.inside() == 1; }));
    scheduler->post(job(Lane::Shown, [&] { dropped_ran = true; }));
    std::atomic<bool> closed{false};
    // Destroying the scheduler blocks until the running job ends, and that job waits for the gate.
    // It needs a thread of its own, or the test could never reach the line that opens the gate.
    closer = std::thread([&] {
      scheduler.reset();
      closed = true;
    });
    // Gives the other thread time to start the teardown. If the gate opened before that, the
    // second job could still get the freed slot and run.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(closed) << "gone while a job still ran";
    hold.open();
    closer.join();
    EXPECT_TRUE(closed);
  }
  EXPECT_TRUE(finished);
  EXPECT_FALSE(dropped_ran);
}

}  // namespace
}  // namespace pellory::images
