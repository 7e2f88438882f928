// list_images off the UI thread: replies come from the worker, a newer request of a window
// answers for the older ones still waiting, windows never wait for each other, and the start-up
// prelisting is taken once, when fresh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/manual_jobs.h"
#include "lib/base/worker_pool.h"
#include "lib/folders/list_requests.h"

namespace pellory {
namespace {

using namespace std::chrono_literals;

using testing::ManualJobs;

// A listing that names its path, and counts how often each path was listed.
struct CountingList {
  std::map<std::string, int> calls;
  // The returned function keeps a pointer to this object, so the CountingList must outlive the
  // ListRequests it is given to. The counts have no lock: the tests using it run their jobs
  // through ManualJobs, one at a time.
  ListFn fn() {
    return [this](const std::string& path) -> Result<std::string> {
      // Counted before the outcome is decided, so a denied path counts as listed too. A path never
      // listed has no key at all, which lets a test compare the whole map.
      ++calls[path];
      if (path.starts_with("/denied")) return Error{path + ": Permission denied (os error 13)"};
      return "listing of " + path;
    };
  }
};

// Replies as "label: answer" lines, in the order they came.
struct Replies {
  std::mutex mutex;
  std::vector<std::string> lines;
  // The label is copied into the reply, but the Replies object is held by pointer and must still
  // exist when the last answer comes. The lock is for the tests where pool threads answer.
  CommandReply to(std::string label) {
    return [this, label](Result<std::string> r) {
      std::lock_guard lock(mutex);
      lines.push_back(label + ": " + (r ? r.value() : "error " + r.error()));
    };
  }
  // A copy made under the lock, so a test can compare it while a worker may still be adding lines.
  std::vector<std::string> get() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

TEST(ListRequests, AnswersFromTheWorkerNotTheCaller) {
  ManualJobs jobs;
  CountingList list;
  Replies replies;
  ListRequests requests(list.fn(), jobs.poster());
  requests.request("main", "/photos/a.jpg", replies.to("main"));
  EXPECT_TRUE(replies.get().empty()) << "listed on the caller's thread";
  EXPECT_TRUE(list.calls.empty());
  // Exactly one job was posted and nothing has run it yet, so an empty reply list here shows that
  // request() only queues the work.
  ASSERT_EQ(jobs.size(), 1u);
  jobs.run_all();
  // A failed listing takes the same route: the error reaches the reply as a Result and is not lost
  // in the worker.
  requests.request("main", "/denied/b.jpg", replies.to("main"));
  jobs.run_all();
  EXPECT_EQ(replies.get(), (std::vector<std::string>{
                               "main: listing of /photos/a.jpg",
                               "main: error /denied/b.jpg: Permission denied (os error 13)"}));
}

// Two or three requests of one window whose workers finish in every order: each request is
// answered once, all in request order, all with the newest request's answer.
TEST(ListRequests, ANewerRequestAnswersForTheOlderOnesInEveryFinishingOrder) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::size_t> finish;  // which queued job runs next (index in the queue)
  };
  const std::vector<Case> cases = {
      {{"/a", "/b"}, {0, 0}},           // older first
      {{"/a", "/b"}, {1, 0}},           // newer first
      {{"/a", "/b", "/c"}, {2, 0, 0}},  // newest first
      {{"/a", "/b", "/c"}, {1, 1, 0}},  // middle, newest, oldest
  };
  for (const Case& c : cases) {
    ManualJobs jobs;
    CountingList list;
    Replies replies;
    ListRequests requests(list.fn(), jobs.poster());
    // All requests are made before any job runs, so the last path is already the newest one
    // whichever job goes first.
    for (const std::string& p : c.paths) requests.request("main", p, replies.to("main"));
    // Each index counts into the jobs still queued, not the original list. With /a, /b, /c and {1,
    // 1, 0}: run(1) takes /b and leaves /a, /c; run(1) then takes /c; run(0) takes /a.
    for (std::size_t i : c.finish) jobs.run(i);
    const std::string newest = "main: listing of " + c.paths.back();
    // One identical line per request: for three paths ending in /c, three times "main: listing of
    // /c". A missing, doubled or older answer breaks the equality.
    EXPECT_EQ(replies.get(), std::vector<std::string>(c.paths.size(), newest))
        << "finishing order case with " << c.paths.size() << " requests, first run " << c.finish[0];
  }
}

TEST(ListRequests, ASupersededRequestThatHasNotStartedListsNothing) {
  ManualJobs jobs;
  CountingList list;
  Replies replies;
  ListRequests requests(list.fn(), jobs.poster());
  requests.request("main", "/slow", replies.to("main"));
  requests.request("main", "/fast", replies.to("main"));
  jobs.run_all();
  // The whole map is compared, so a single call for /slow would show up as an extra key. Both
  // requests are still answered, from the one listing of /fast.
  EXPECT_EQ(list.calls, (std::map<std::string, int>{{"/fast", 1}}));
  EXPECT_EQ(replies.get().size(), 2u);
}

TEST(ListRequests, WindowsAreAnsweredIndependently) {
  ManualJobs jobs;
  CountingList list;
  Replies replies;
  ListRequests requests(list.fn(), jobs.poster());
  requests.request("main", "/m", replies.to("main"));
  requests.request("viewer-1", "/v", replies.to("viewer-1"));
  // Index 1 is the second job posted, the one for viewer-1; main's job stays queued at index 0.
  jobs.run(1);  // viewer-1's folder answers while main's is still being listed
  EXPECT_EQ(replies.get(), (std::vector<std::string>{"viewer-1: listing of /v"}));
  jobs.run(0);
  EXPECT_EQ(replies.get(),
            (std::vector<std::string>{"viewer-1: listing of /v", "main: listing of /m"}));
}

TEST(ListRequests, AStuckOldRequestNeverAnswersALaterOne) {
  // /old has started listing and hangs (a dead mount). Meanwhile /new supersedes it and answers
  // both, and a third request comes. When /old finally returns it must answer nobody: the third
  // request gets its own folder.
  ManualJobs jobs;
  Replies replies;
  std::function<void()> meanwhile;
  ListFn list = [&](const std::string& path) -> Result<std::string> {
    // The exchange empties the variable before the call, so the interruption happens once, inside
    // the first listing of /old.
    if (path == "/old" && meanwhile) std::exchange(meanwhile, nullptr)();
    return "listing of " + path;
  };
  ListRequests requests(list, jobs.poster());
  requests.request("main", "/old", replies.to("main"));
  // Set after the ListRequests is built, which works because the list function refers to the
  // variable itself. The order inside matters: /new must be answered before /third is asked for,
  // or /third would supersede it and answer all three requests.
  meanwhile = [&] {
    requests.request("main", "/new", replies.to("main"));
    jobs.run_all();
    requests.request("main", "/third", replies.to("main"));
  };
  jobs.run(0);  // /old: runs the above while "hanging", then returns
  // The two lines are for the /old and /new requests. /third is still queued, so a third line here
  // could only come from the late result of /old.
  EXPECT_EQ(replies.get(),
            (std::vector<std::string>{"main: listing of /new", "main: listing of /new"}));
  jobs.run_all();
  EXPECT_EQ(replies.get(),
            (std::vector<std::string>{"main: listing of /new", "main: listing of /new",
                                      "main: listing of /third"}));
}

// With real threads: a folder that does not answer holds neither another window nor the same
// window's next request.
TEST(ListRequests, ASlowFolderHoldsUpNoOtherRequest) {
  std::mutex gate_mutex;
  std::condition_variable gate;
  bool open = false;
  std::atomic<int> slow_started{0};
  ListFn list = [&](const std::string& path) -> Result<std::string> {
    if (path == "/slow") {
      // Raised before blocking, so the test can tell that a worker is already inside this listing.
      ++slow_started;
      std::unique_lock lock(gate_mutex);
      // The predicate makes the wait hold through spurious wake-ups and return at once if the gate
      // is already open.
      gate.wait(lock, [&] { return open; });
    }
    return "listing of " + path;
  };
  WorkerPool pool(kListingThreads);
  ListRequests requests(list, pool.poster());
  Replies replies;
  std::mutex done_mutex;
  std::condition_variable done;
  // The line is recorded before the notification, so a woken waiter finds it when it counts the
  // replies.
  auto reply_to = [&](std::string label) {
    CommandReply inner = replies.to(label);
    return [&, inner](Result<std::string> r) {
      inner(std::move(r));
      done.notify_all();
    };
  };
  // Returns whether the count was reached within ten seconds, so a request that is held up fails
  // the test instead of hanging it.
  auto wait_for = [&](std::size_t count) {
    std::unique_lock lock(done_mutex);
    return done.wait_for(lock, 10s, [&] { return replies.get().size() >= count; });
  };

  requests.request("main", "/slow", reply_to("main"));
  while (slow_started == 0) std::this_thread::sleep_for(1ms);
  // Asked only once /slow is really being listed; a request that had not started would occupy no
  // thread and prove nothing.
  requests.request("viewer-1", "/other", reply_to("viewer-1"));
  ASSERT_TRUE(wait_for(1)) << "another window waited for the slow folder";
  requests.request("main", "/fast", reply_to("main"));
  // Three replies in total: one from viewer-1, and two from /fast, which answers for the blocked
  // /slow request as well as its own.
  ASSERT_TRUE(wait_for(3)) << "the window's newer request waited for the slow folder";
  EXPECT_EQ(replies.get(),
            (std::vector<std::string>{"viewer-1: listing of /other", "main: listing of /fast",
                                      "main: listing of /fast"}));
  {
    std::lock_guard lock(gate_mutex);
    open = true;
  }
  gate.notify_all();
  // Gives the released listing time to return; its result must add no fourth line.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(replies.get().size(), 3u) << "the slow folder answered again";
}

TEST(ListRequests, ThePrelistingAnswersTheFirstRequestForItsPathOnce) {
  ManualJobs jobs;
  CountingList list;
  Replies replies;
  // An hour of freshness keeps the age of the prelisting out of this test.
  ListRequests requests(list.fn(), jobs.poster(), 1h);
  requests.prelist("/start/photo.jpg");
  jobs.run_all();
  requests.request("main", "/start/photo.jpg", replies.to("main"));
  jobs.run_all();
  EXPECT_EQ(list.calls["/start/photo.jpg"], 1) << "listed again although fresh";
  requests.request("main", "/start/photo.jpg", replies.to("main"));
  jobs.run_all();
  EXPECT_EQ(list.calls["/start/photo.jpg"], 2) << "a later request got the old prelisting";
  EXPECT_EQ(replies.get(), std::vector<std::string>(2, "main: listing of /start/photo.jpg"));
}

TEST(ListRequests, ThePrelistingIsNotUsedWhenStaleOrForAnotherPath) {
  struct Case {
    const char* what;
    std::chrono::milliseconds fresh_for;
    std::string asked_first;
  };
  const Case cases[] = {
      {"stale", 0ms, "/start"},
      {"another path first", 1h, "/elsewhere"},
  };
  for (const Case& c : cases) {
    ManualJobs jobs;
    CountingList list;
    Replies replies;
    ListRequests requests(list.fn(), jobs.poster(), c.fresh_for);
    requests.prelist("/start");
    jobs.run_all();
    // Makes the prelisting older than the 0ms limit of the stale case; against 1h the pause
    // changes nothing.
    std::this_thread::sleep_for(2ms);
    requests.request("main", c.asked_first, replies.to("main"));
    jobs.run_all();
    if (c.asked_first != "/start") {
      requests.request("main", "/start", replies.to("main"));  // the prelisting was dropped
      jobs.run_all();
    }
    EXPECT_EQ(replies.get().back(), "main: listing of /start") << c.what;
    // Two calls in both cases: the prelisting itself and the listing made for the request. One
    // call would mean the prelisting had been used.
    EXPECT_EQ(list.calls["/start"], 2) << c.what << ": the prelisting answered";
  }
}

// The folder changed (a file deleted, made or renamed) between the prelisting and the request:
// the request lists it again. A token that cannot be read counts as a change.
TEST(ListRequests, ThePrelistingIsNotUsedWhenTheFolderChangedSince) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> before, after;
    // Calls expected in total, the prelisting included: 1 when it answers the request, 2 when the
    // folder is listed again.
    int listings;
  };
  const Case cases[] = {
      {"unchanged", 7, 7, 1},
      {"changed", 7, 8, 2},
      {"unreadable before", std::nullopt, 7, 2},
      {"unreadable after", 7, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    ManualJobs jobs;
    CountingList list;
    Replies replies;
    // Captured by reference below, so assigning it between the prelisting and the request plays
    // the part of a change in the folder.
    std::optional<std::int64_t> token = c.before;
    std::vector<std::string> asked;
    ListRequests requests(list.fn(), jobs.poster(), 1h, [&](const std::string& path) {
      asked.push_back(path);
      return token;
    });
    requests.prelist("/start/photo.jpg");
    jobs.run_all();
    token = c.after;
    requests.request("main", "/start/photo.jpg", replies.to("main"));
    jobs.run_all();
    EXPECT_EQ(list.calls["/start/photo.jpg"], c.listings) << c.what;
    EXPECT_EQ(replies.get(), std::vector<std::string>{"main: listing of /start/photo.jpg"})
        << c.what;
    // The token must have been read at least once, and only for the path as requested, not for
    // some shortened form of it.
    ASSERT_FALSE(asked.empty()) << c.what;
    for (const std::string& a : asked) EXPECT_EQ(a, "/start/photo.jpg") << c.what;
  }
}

TEST(ListRequests, ARequestWaitsForAPrelistingStillRunning) {
  std::mutex gate_mutex;
  std::condition_variable gate;
  bool open = false;
  std::atomic<int> listed{0};
  ListFn list = [&](const std::string& path) -> Result<std::string> {
    ++listed;
    std::unique_lock lock(gate_mutex);
    gate.wait(lock, [&] { return open; });
    return "listing of " + path;
  };
  WorkerPool pool(kListingThreads);
  ListRequests requests(list, pool.poster(), 1h);
  Replies replies;
  // The wait that follows makes sure the prelisting is inside the list function, blocked at the
  // gate, before the request is made.
  requests.prelist("/start");
  while (listed == 0) std::this_thread::sleep_for(1ms);
  std::atomic<bool> answered{false};
  requests.request("main", "/start", [&](Result<std::string> r) {
    replies.to("main")(std::move(r));
    // Set after the reply is recorded, so once the flag is seen the line is there to compare.
    answered = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(answered) << "answered before the prelisting finished";
  {
    std::lock_guard lock(gate_mutex);
    open = true;
  }
  gate.notify_all();
  // Bounded to 10000 sleeps of 1ms, so an answer that never comes ends in a failed comparison
  // below, not a hang.
  for (int i = 0; i < 10000 && !answered; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(replies.get(), (std::vector<std::string>{"main: listing of /start"}));
  // One call in all: the request took the result of the running prelisting and did not start a
  // second listing.
  EXPECT_EQ(listed, 1);
}

TEST(WorkerPool, RunsEveryJobOnAtMostItsBoundOfThreadsAndNeverOnTheCaller) {
  constexpr std::size_t kBound = 3;
  WorkerPool pool(kBound);
  std::mutex mutex;
  std::condition_variable cv;
  int running = 0, most = 0, finished = 0;
  bool on_caller = false;
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < 20; ++i) {
    pool.post([&] {
      std::unique_lock lock(mutex);
      on_caller = on_caller || std::this_thread::get_id() == caller;
      // Counts this job in and keeps the highest number seen running together; the mutex guards
      // all of these counters.
      most = std::max(most, ++running);
      // Released for the sleep so that other jobs can enter meanwhile; holding it would keep the
      // count at one and hide any overlap.
      lock.unlock();
      std::this_thread::sleep_for(2ms);
      lock.lock();
      --running;
      ++finished;
      cv.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  // Waiting gives up the mutex so the jobs can finish; it is held again afterwards, when the
  // counters are read.
  ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return finished == 20; }));
  EXPECT_LE(most, static_cast<int>(kBound));
  EXPECT_GE(most, 2) << "jobs never ran side by side";
  EXPECT_FALSE(on_caller);
}

}  // namespace
}  // namespace pellory
