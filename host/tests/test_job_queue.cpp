// The queue of waiting image jobs: newest first, and withdrawn only by the page that asked.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "images/job_queue.h"
#include "lib/pictures/rendition_query.h"

namespace pellory::images {
namespace {

QueuedJob job(std::uintptr_t owner, std::string key) {
  return QueuedJob{owner, std::move(key), {}, {}};
}

std::string taken_key(std::optional<QueuedJob> taken) {
  return taken ? std::to_string(taken->owner) + ':' + taken->key : "none";
}

TEST(JobQueue, TheNewestRequestGoesFirst) {
  JobQueue queue;
  queue.push(job(1, "a"));
  queue.push(job(1, "b"));
  EXPECT_EQ(taken_key(queue.take()), "1:b");
  queue.push(job(1, "c"));  // scrolled on while "b" decoded
  EXPECT_EQ(taken_key(queue.take()), "1:c");
  EXPECT_EQ(taken_key(queue.take()), "1:a");
  EXPECT_EQ(taken_key(queue.take()), "none");
}

TEST(JobQueue, APageWithdrawsOnlyItsOwnWaitingRequests) {
  JobQueue queue;
  queue.push(job(1, "k"));
  queue.push(job(2, "k"));
  queue.push(job(1, "other"));
  // Window 2 cannot take window 1's request for the same picture, nor one it never made.
  EXPECT_EQ(taken_key(queue.withdraw(2, "other")), "none");
  EXPECT_EQ(taken_key(queue.withdraw(2, "k")), "2:k");
  EXPECT_EQ(taken_key(queue.withdraw(2, "k")), "none");
  EXPECT_EQ(queue.waiting(), 2u);
  EXPECT_EQ(taken_key(queue.take()), "1:other");
  // A request a worker already took is not withdrawn: it finishes as usual.
  EXPECT_EQ(taken_key(queue.withdraw(1, "other")), "none");
  EXPECT_EQ(taken_key(queue.take()), "1:k");
}

TEST(JobQueue, WithdrawingTakesTheOldestOfARepeatedRequest) {
  // A row scrolled away and back: the page let go of the first request and asked again; its
  // word about the first may reach the host after the second request did.
  JobQueue queue;
  queue.push(QueuedJob{1, "k", [] {}, {}});
  queue.push(job(1, "k"));
  auto withdrawn = queue.withdraw(1, "k");
  ASSERT_TRUE(withdrawn);
  EXPECT_TRUE(withdrawn->run) << "the first request is the one withdrawn";
  auto left = queue.take();
  ASSERT_TRUE(left);
  EXPECT_FALSE(left->run);
}

TEST(JobQueue, EveryJobIsTakenOrWithdrawnExactlyOnceAcrossThreads) {
  JobQueue queue;
  constexpr int kPerPusher = 2000;
  constexpr int kPushers = 3;
  std::atomic<bool> pushing{true};
  std::vector<std::string> seen[3];
  std::thread taker1([&] {
    while (pushing || queue.waiting() > 0) {
      if (auto j = queue.take()) seen[0].push_back(j->key);
    }
  });
  std::thread taker2([&] {
    while (pushing || queue.waiting() > 0) {
      if (auto j = queue.take()) seen[1].push_back(j->key);
    }
  });
  std::thread withdrawer([&] {
    for (int i = 0; i < kPerPusher; ++i) {
      if (auto j = queue.withdraw(1, "1/" + std::to_string(i))) seen[2].push_back(j->key);
    }
  });
  std::vector<std::thread> pushers;
  for (int p = 0; p < kPushers; ++p) {
    pushers.emplace_back([&, p] {
      for (int i = 0; i < kPerPusher; ++i) {
        queue.push(
            job(static_cast<std::uintptr_t>(p), std::to_string(p) + '/' + std::to_string(i)));
      }
    });
  }
  for (auto& t : pushers) t.join();
  withdrawer.join();
  pushing = false;
  taker1.join();
  taker2.join();
  std::set<std::string> all;
  std::size_t count = 0;
  for (const auto& s : seen) {
    all.insert(s.begin(), s.end());
    count += s.size();
  }
  EXPECT_EQ(count, std::size_t{kPushers * kPerPusher});
  EXPECT_EQ(all.size(), count) << "a job was handed out twice";
  for (const auto& key : seen[2]) EXPECT_EQ(key.substr(0, 2), "1/");
}

TEST(ThumbnailRequestKey, NamesThePathAndBoxWhateverTheSpelling) {
  const std::string url = "pellory-file://localhost/%2Fa%2Fb%20c.jpg";
  const auto key = thumbnail_request_key(url + "?w=80&h=80");
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, "80x80 /a/b c.jpg");
  EXPECT_EQ(thumbnail_request_key(url + "?h=80&w=80"), key);
  EXPECT_EQ(thumbnail_request_key(url + "?w=80&h=80#x"), key);
  EXPECT_NE(thumbnail_request_key(url + "?w=84&h=84"), key);
  EXPECT_NE(thumbnail_request_key("pellory-file://localhost/%2Fa%2Fb.jpg?w=80&h=80"), key);
}

TEST(ThumbnailRequestKey, NoneForWhatIsNoThumbnailRequest) {
  for (const char* url : {
           "pellory-file://localhost/%2Fa.jpg",             // the original
           "pellory-file://localhost/%2Fa.jpg?w=257&h=80",  // the picture's rendition
           "pellory-file://localhost/%2Fa.jpg?w=80",        // half a box
           "pellory-file://localhost/%2Fa.jpg?w=0&h=80",    // out of range
           "pellory-file://localhost/a.jpg?w=80&h=80",      // not absolute
           "pellory://app/%2Fa.jpg?w=80&h=80",              // another origin
           "",
       }) {
    EXPECT_EQ(thumbnail_request_key(url), std::nullopt) << url;
  }
}

}  // namespace
}  // namespace pellory::images
