// The start-up image decoded ahead: the page's rendition made from it, the start-up picture
// shrunk from it, nothing waiting on a lock while pixels are worked on, and what happens when
// the file changed, another file is asked for, or nobody comes for it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "fakes/fake_images.h"
#include "images/image_service.h"

namespace pellory::images {
namespace {

using testing::eventually;
using testing::FakeClock;
using testing::FakeDecoder;
using testing::FakeFiles;
using testing::Gate;
using testing::ManualUi;
using testing::OpenAtEnd;

constexpr ImageSize kCover{2000, 1500};
constexpr ImageSize kStage{1000, 750};

struct Bench {
  std::shared_ptr<FakeFiles::Shared> files = std::make_shared<FakeFiles::Shared>();
  std::shared_ptr<FakeDecoder::Shared> decoder = std::make_shared<FakeDecoder::Shared>();
  ManualUi ui;
  FakeClock clock;
  std::unique_ptr<ImageService> service;

  Bench() {
    ImageServiceParts parts;
    parts.files = std::make_unique<FakeFiles>(files);
    parts.decoder = std::make_unique<FakeDecoder>(decoder);
    parts.post_to_ui = ui.poster();
    parts.clock = clock.clock();
    service = std::make_unique<ImageService>(std::move(parts));
    set_file("/p/start.jpg", 1);
    set_file("/p/other.jpg", 1);
  }

  void set_file(const std::string& path, std::int64_t mtime, std::uint64_t inode = 1) {
    std::lock_guard lock(files->mutex);
    files->files[path] = {Bytes{'J'}, {1, mtime, ImageKind::Jpeg, 0, inode}, std::nullopt, false};
  }

  ImageAnswer rendition(const std::string& path, ImageSize box) {
    ImageRequest r;
    r.kind = RequestKind::Rendition;
    r.path = path;
    r.box = box;
    std::optional<ImageAnswer> out;
    service->request(r, [&out](ImageAnswer a) { out = std::move(a); });
    EXPECT_TRUE(eventually([&] {
      ui.run_all();
      return out.has_value();
    }));
    return out ? std::move(*out) : ImageAnswer{};
  }

  // The start-up picture for `box`, once the UI thread has it.
  std::optional<std::optional<AheadPicture>> picture(ImageSize box) {
    std::optional<std::optional<AheadPicture>> got;
    service->ahead().picture(box, [&got](std::optional<AheadPicture> p) { got = std::move(p); });
    eventually([&] {
      ui.run_all();
      return got.has_value();
    });
    return got;
  }

  int count(int FakeDecoder::Shared::*field) {
    std::lock_guard lock(decoder->mutex);
    return (*decoder).*field;
  }
};

TEST(DecodeAhead, ThePagesRenditionIsFinishedFromTheDecodeNotDecodedAgain) {
  Bench b;
  b.service->ahead().start("/p/start.jpg", kCover);
  const ImageAnswer a = b.rendition("/p/start.jpg", kStage);
  ASSERT_FALSE(a.error);
  EXPECT_EQ(a.source, AnswerSource::Ahead);
  EXPECT_EQ(b.count(&FakeDecoder::Shared::decodes), 1);
  EXPECT_EQ(b.count(&FakeDecoder::Shared::finishes), 1);
  EXPECT_EQ(b.count(&FakeDecoder::Shared::renders), 0);
  // Taken: the next request decodes for itself.
  EXPECT_EQ(b.rendition("/p/start.jpg", kStage).source, AnswerSource::Decoded);
  EXPECT_FALSE(b.service->ahead().may_have_picture());
}

TEST(DecodeAhead, OnlyTheSameFileUnchangedAndInTimeIsServedFromIt) {
  struct Case {
    const char* name;
    std::string asked;
    std::int64_t mtime_then;  // the start-up file's time when the page asks
    std::chrono::seconds later;
    AnswerSource source;
    std::uint64_t inode_then = 1;
  };
  const Case cases[] = {
      {"the same", "/p/start.jpg", 1, std::chrono::seconds(0), AnswerSource::Ahead},
      {"saved again since", "/p/start.jpg", 2, std::chrono::seconds(0), AnswerSource::Decoded},
      {"replaced since by a file of the same time and size", "/p/start.jpg", 1,
       std::chrono::seconds(0), AnswerSource::Decoded, 2},
      {"another file", "/p/other.jpg", 1, std::chrono::seconds(0), AnswerSource::Decoded},
      {"nobody came in time", "/p/start.jpg", 1, kAheadKept, AnswerSource::Decoded},
  };
  for (const Case& c : cases) {
    Bench b;
    b.service->ahead().start("/p/start.jpg", kCover);
    ASSERT_TRUE(eventually([&] { return b.count(&FakeDecoder::Shared::decodes) == 1; }));
    b.set_file("/p/start.jpg", c.mtime_then, c.inode_then);
    b.clock.advance(c.later);
    const ImageAnswer a = b.rendition(c.asked, kStage);
    ASSERT_FALSE(a.error) << c.name;
    EXPECT_EQ(a.source, c.source) << c.name;
    EXPECT_EQ(b.count(&FakeDecoder::Shared::renders), c.source == AnswerSource::Ahead ? 0 : 1)
        << c.name;
  }
}

TEST(DecodeAhead, TheUiThreadNeverWaitsForTheDecode) {
  Gate gate;  // before the service: a job it runs late still finds it
  Bench b;
  OpenAtEnd opener(gate);
  b.decoder->gate = &gate;
  b.service->ahead().start("/p/start.jpg", kCover);
  ASSERT_TRUE(eventually([&] { return gate.inside() == 1; }));
  // Asked while the decode runs: answered at once, not after it.
  auto asked =
      std::async(std::launch::async, [&] { return b.service->ahead().may_have_picture(); });
  if (asked.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
    gate.open();
    FAIL() << "may_have_picture waited for the decode";
  }
  EXPECT_TRUE(asked.get());
  // A picture asked for now comes once the decode ends; asking does not wait either.
  std::optional<std::optional<AheadPicture>> got;
  auto ask = std::async(std::launch::async, [&] {
    b.service->ahead().picture(kStage,
                               [&got](std::optional<AheadPicture> p) { got = std::move(p); });
  });
  if (ask.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
    gate.open();
    FAIL() << "asking for the picture waited for the decode";
  }
  b.ui.run_all();
  EXPECT_FALSE(got) << "a picture before its decode ended";
  gate.open();
  ASSERT_TRUE(eventually([&] {
    b.ui.run_all();
    return got.has_value();
  }));
  ASSERT_TRUE(*got);
  EXPECT_EQ((*got)->pixels.width, kStage.width);
  EXPECT_EQ((*got)->pixels.height, kStage.height);
  EXPECT_EQ((*got)->natural, (ImageSize{4000, 3000}));
}

TEST(DecodeAhead, APictureAskedBeforeTheDecodeBeganComesWhenItEnds) {
  Bench b;
  std::optional<std::optional<AheadPicture>> got;
  b.service->ahead().picture(kStage, [&got](std::optional<AheadPicture> p) { got = std::move(p); });
  EXPECT_FALSE(b.service->ahead().may_have_picture());
  b.service->ahead().start("/p/start.jpg", kCover);
  ASSERT_TRUE(eventually([&] {
    b.ui.run_all();
    return got.has_value();
  }));
  ASSERT_TRUE(*got);
  EXPECT_EQ((*got)->path, "/p/start.jpg");
  // The picture does not use the decode up: the page's rendition still comes from it.
  EXPECT_TRUE(b.service->ahead().may_have_picture());
  EXPECT_EQ(b.rendition("/p/start.jpg", kStage).source, AnswerSource::Ahead);
}

TEST(DecodeAhead, NoPictureWhenTheDecodeFailedOrWasTaken) {
  {
    Bench b;
    b.files->files["/p/start.jpg"].open_error =
        ImageError{ImageErrorKind::NotImage, "/p/start.jpg: not an image", 0};
    b.service->ahead().start("/p/start.jpg", kCover);
    const auto got = b.picture(kStage);
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    EXPECT_FALSE(b.service->ahead().may_have_picture());
  }
  {
    Bench b;
    b.service->ahead().start("/p/start.jpg", kCover);
    EXPECT_EQ(b.rendition("/p/start.jpg", kStage).source, AnswerSource::Ahead);
    const auto got = b.picture(kStage);
    ASSERT_TRUE(got) << "answered, not kept waiting";
    EXPECT_FALSE(*got);
  }
}

TEST(DecodeAhead, OnlyTheFirstStartDecodes) {
  Bench b;
  b.service->ahead().start("/p/start.jpg", kCover);
  b.service->ahead().start("/p/other.jpg", kCover);
  EXPECT_EQ(b.rendition("/p/other.jpg", kStage).source, AnswerSource::Decoded);
  EXPECT_EQ(b.rendition("/p/start.jpg", kStage).source, AnswerSource::Ahead);
  EXPECT_EQ(b.count(&FakeDecoder::Shared::decodes), 1);
}

// The next picture in the start-up folder: decoded after the start-up image, never beside it,
// and the page's rendition of it (a step, or its preload) is finished from that decode.
TEST(DecodeAhead, TheNextIsDecodedAfterTheStartAndServesThePagesStep) {
  Gate gate;  // before the service: a job it runs late still finds it
  Bench b;
  b.set_file("/p/next.jpg", 1);
  OpenAtEnd opener(gate);
  b.decoder->gate = &gate;
  b.service->ahead().start("/p/start.jpg", kCover);
  b.service->ahead().next("/p/next.jpg", kCover);
  ASSERT_TRUE(eventually([&] { return gate.inside() == 1; }));
  // The budget has room for two, but the next waits for the start-up image's decode.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gate.inside(), 1) << "the next decoded beside the start-up image";
  gate.open();
  EXPECT_EQ(b.rendition("/p/next.jpg", kStage).source, AnswerSource::Ahead);
  EXPECT_EQ(b.rendition("/p/start.jpg", kStage).source, AnswerSource::Ahead);
  EXPECT_EQ(b.count(&FakeDecoder::Shared::decodes), 2);
  EXPECT_EQ(b.count(&FakeDecoder::Shared::renders), 0);
  EXPECT_EQ(gate.most(), 1) << "two decodes ahead ran at once";
}

TEST(DecodeAhead, TheNextCountsOnlyOnceAfterAStartAndNotForTheStartItself) {
  struct Case {
    const char* what;
    bool start;
    const char* next;
    int decodes;
  };
  const Case cases[] = {
      {"no start-up image: no next either", false, "/p/next.jpg", 0},
      {"the start-up image alone in its folder", true, "/p/start.jpg", 1},
      {"another file", true, "/p/next.jpg", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.set_file("/p/next.jpg", 1);
    if (c.start) b.service->ahead().start("/p/start.jpg", kCover);
    b.service->ahead().next(c.next, kCover);
    b.service->ahead().next("/p/other.jpg", kCover);  // only the first call counts
    EXPECT_TRUE(eventually([&] { return b.count(&FakeDecoder::Shared::decodes) >= c.decodes; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(b.count(&FakeDecoder::Shared::decodes), c.decodes);
    EXPECT_EQ(b.rendition("/p/other.jpg", kStage).source, AnswerSource::Decoded);
  }
}

// A key that steps before the page is up gets the next's picture, whether it came before the
// listing told which file is next or after; the page's rendition is still finished from the
// same decode. With no next, or the next taken by the page, the key waits for the page.
TEST(DecodeAhead, TheNextsPictureForAnEarlyStep) {
  for (const bool before_listing : {true, false}) {
    SCOPED_TRACE(before_listing ? "asked before the listing" : "asked after it");
    Bench b;
    b.set_file("/p/next.jpg", 1);
    b.service->ahead().start("/p/start.jpg", kCover);
    std::optional<std::optional<AheadPicture>> got;
    auto ask = [&] {
      b.service->ahead().next_picture(
          kStage, [&got](std::optional<AheadPicture> p) { got = std::move(p); });
    };
    if (before_listing) ask();
    b.service->ahead().next("/p/next.jpg", kCover);
    if (!before_listing) ask();
    ASSERT_TRUE(eventually([&] {
      b.ui.run_all();
      return got.has_value();
    }));
    ASSERT_TRUE(*got);
    EXPECT_EQ((*got)->path, "/p/next.jpg");
    EXPECT_EQ((*got)->pixels.width, kStage.width);
    EXPECT_EQ(b.rendition("/p/next.jpg", kStage).source, AnswerSource::Ahead);
    EXPECT_EQ(b.count(&FakeDecoder::Shared::decodes), 2);
    EXPECT_EQ(b.count(&FakeDecoder::Shared::renders), 0);
  }
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "the page took the next" : "the start-up image alone");
    Bench b;
    b.set_file("/p/next.jpg", 1);
    b.service->ahead().start("/p/start.jpg", kCover);
    b.service->ahead().next(taken ? "/p/next.jpg" : "/p/start.jpg", kCover);
    if (taken) {
      EXPECT_EQ(b.rendition("/p/next.jpg", kStage).source, AnswerSource::Ahead);
    }
    bool answered = false;
    b.service->ahead().next_picture(kStage, [&](std::optional<AheadPicture>) { answered = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    b.ui.run_all();
    EXPECT_FALSE(answered);
  }
}

// A next nobody asked for goes after the same time as the start-up image, and one whose file
// changed meanwhile is decoded anew.
TEST(DecodeAhead, AnUnclaimedOrChangedNextIsNotServed) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "kept too long");
    Bench b;
    b.set_file("/p/next.jpg", 1);
    b.service->ahead().start("/p/start.jpg", kCover);
    b.service->ahead().next("/p/next.jpg", kCover);
    ASSERT_TRUE(eventually([&] { return b.count(&FakeDecoder::Shared::decodes) == 2; }));
    if (changed) {
      b.set_file("/p/next.jpg", 2);
    } else {
      b.clock.advance(kAheadKept);
    }
    EXPECT_EQ(b.rendition("/p/next.jpg", kStage).source, AnswerSource::Decoded);
  }
}

}  // namespace
}  // namespace pellory::images
