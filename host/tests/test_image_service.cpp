// The image service's policy with fake files and decoders: which source answers, what is
// cached, the errors as kinds, the budget and the order across requests, withdrawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_images.h"
#include "images/image_service.h"
#include "lib/pictures/rendition_query.h"

namespace pellory::images {
namespace {

using testing::eventually;
using testing::FakeClock;
using testing::FakeDecoder;
using testing::FakeFiles;
using testing::Gate;
using testing::ManualUi;
using testing::OpenAtEnd;

// Drives the image service over fake files and a fake decoder, through a bench that asks, runs the
// UI queue and hands back the answer. The box of a request decides much: this small one makes a
// thumbnail, which is kept for later requests, while a screen-sized one is decoded each time.
// Which picture a window shows decides how early its work runs. Tests of order or budget hold the
// decoder at a gate, queue their requests, open it and then read the decoder's record. That record
// is shared with worker threads, so it is read under its lock while jobs may still run.
constexpr ImageSize kThumb{128, 128};
// Big enough to count as a rendition of the picture itself: it waits with the shown picture or the
// neighbours and is not kept.
constexpr ImageSize kScreen{1920, 1080};

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Gives an empty string when the answer has no bytes, so an absent body and an empty one look the
// same here.
std::string text_of(const ImageAnswer& a) {
  return a.bytes ? std::string(a.bytes->begin(), a.bytes->end()) : std::string();
}

// A service over fakes, with the UI thread run by the test.
struct Bench {
  // Shared with the fake that is moved into the service, so a test can still change the files and
  // read the records afterwards.
  std::shared_ptr<FakeFiles::Shared> files = std::make_shared<FakeFiles::Shared>();
  std::shared_ptr<FakeDecoder::Shared> decoder = std::make_shared<FakeDecoder::Shared>();
  ManualUi ui;
  FakeClock clock;
  // Declared last and so destroyed first, while the UI queue, the clock and the fakes' state that
  // its jobs may use are still there.
  std::unique_ptr<ImageService> service;

  explicit Bench(SchedulerLimits limits = {}) {
    ImageServiceParts parts;
    parts.files = std::make_unique<FakeFiles>(files);
    parts.decoder = std::make_unique<FakeDecoder>(decoder);
    parts.limits = limits;
    // Answers pile up in the queue until the test runs it, so the callbacks run on the test's own
    // thread.
    parts.post_to_ui = ui.poster();
    parts.clock = clock.clock();
    service = std::make_unique<ImageService>(std::move(parts));
  }

  // Replaces what was at the path, so a second call with another time acts as a save over the
  // file. The size in the stamp is the length of the content.
  void add(const std::string& path, std::string_view content, ImageKind kind = ImageKind::Jpeg,
           std::int64_t mtime = 1) {
    std::lock_guard lock(files->mutex);
    files->files[path] = {bytes_of(content), {content.size(), mtime, kind}, std::nullopt, false};
  }

  // Asks, and collects the answer once the UI thread runs it.
  std::shared_ptr<std::optional<ImageAnswer>> ask(ImageRequest r) {
    // The callback holds its own share of this slot, so an answer that comes after the test let go
    // of it still has a place to be written.
    auto out = std::make_shared<std::optional<ImageAnswer>>();
    service->request(std::move(r), [out](ImageAnswer a) { *out = std::move(a); });
    return out;
  }

  // Runs the UI queue on each poll, since no answer arrives without that. The answer is moved out,
  // so wait only once for each request. If none comes in time, the test is marked as failed and an
  // empty answer is returned.
  ImageAnswer wait(const std::shared_ptr<std::optional<ImageAnswer>>& out) {
    const bool came = eventually([&] {
      ui.run_all();
      return out->has_value();
    });
    EXPECT_TRUE(came) << "no answer";
    return came ? std::move(**out) : ImageAnswer{};
  }

  ImageAnswer get(ImageRequest r) { return wait(ask(std::move(r))); }

  // Locked because the decoder counts on worker threads.
  int renders() {
    std::lock_guard lock(decoder->mutex);
    return decoder->renders;
  }

  std::vector<std::string> centres() {
    std::lock_guard lock(decoder->mutex);
    return decoder->centres;
  }
};

// Names no priority: the service works it out from the box and from the picture the owner shows.
ImageRequest rendition(std::string path, ImageSize box, std::uintptr_t owner = 1) {
  ImageRequest r;
  r.kind = RequestKind::Rendition;
  r.path = std::move(path);
  r.box = box;
  r.owner = owner;
  return r;
}

// The box stays empty, as a tile is named by its own three numbers; the kind set by the helper is
// then replaced.
ImageRequest tile_of(std::string path, TileRequest t, std::uintptr_t owner = 1) {
  ImageRequest r = rendition(std::move(path), {}, owner);
  r.kind = RequestKind::Tile;
  r.tile = t;
  return r;
}

// Leaves the kind at its default, which asks for the file itself. An empty range means the whole
// file.
ImageRequest original(std::string path, std::string range = {}) {
  ImageRequest r;
  r.path = std::move(path);
  r.range = std::move(range);
  return r;
}

// The flags only say which sources exist; the answer must come from the first usable one. With a
// desktop thumbnail that starts as a GIF and an embedded copy, the first is passed over and the
// second answers, with no decode at all.
TEST(ImageService, ThumbnailSourcesComeInTheirOrder) {
  struct Case {
    const char* name;
    ImageKind kind;
    bool desktop;          // the desktop made a PNG thumbnail
    bool desktop_not_png;  // ... but it is no PNG
    bool embedded;         // the JPEG carries a usable small copy
    AnswerSource source;
    int renders;
    bool profiled = false;  // the file's colours change to be shown
  };
  const Case cases[] = {
      {"desktop first", ImageKind::Jpeg, true, false, true, AnswerSource::Desktop, 0},
      {"a bad desktop thumbnail is passed over", ImageKind::Jpeg, true, true, true,
       AnswerSource::Embedded, 0},
      {"the camera's copy before a decode", ImageKind::Jpeg, false, false, true,
       AnswerSource::Embedded, 0},
      {"only JPEGs carry a copy", ImageKind::Png, false, false, true, AnswerSource::Decoded, 1},
      {"a decode when nothing else has one", ImageKind::Jpeg, false, false, false,
       AnswerSource::Decoded, 1},
      {"the desktop's is passed over for a file with a colour profile", ImageKind::Jpeg, true,
       false, false, AnswerSource::Decoded, 1, true},
  };
  for (const Case& c : cases) {
    Bench b;
    // The content is all that sets the case with a colour profile apart, so the service has to
    // learn of the profile from the file's bytes.
    b.add("/p/a", c.profiled ? "Colour-bytes" : "file-bytes", c.kind);
    if (c.desktop) {
      b.files->desktop["/p/a"] =
          c.desktop_not_png ? bytes_of("GIF89a") : bytes_of("\x89PNG\r\n\x1a\n....");
    }
    // Set for the PNG case too, so that the decode expected there comes from the kind of file and
    // not from a lack of a copy.
    if (c.embedded)
      b.decoder->embedded = Rendition{{4000, 3000}, false, "image/jpeg", bytes_of("E")};
    const ImageAnswer a = b.get(rendition("/p/a", kThumb));
    ASSERT_FALSE(a.error) << c.name << ": " << a.error->text;
    EXPECT_EQ(a.source, c.source) << c.name;
    EXPECT_EQ(b.renders(), c.renders) << c.name;
    ASSERT_TRUE(a.natural) << c.name;
    // The desktop's thumbnail tells nothing of the original's size: it is read from the file.
    const ImageSize natural =
        c.source == AnswerSource::Desktop ? ImageSize{640, 480} : ImageSize{4000, 3000};
    EXPECT_EQ(*a.natural, natural) << c.name;
    EXPECT_EQ(a.length, a.bytes ? a.bytes->size() : 0u) << c.name;
  }
}

TEST(ImageService, AThumbnailIsMadeOnceUntilTheFileChanges) {
  Bench b;
  b.add("/p/a", "v1", ImageKind::Png);
  EXPECT_EQ(b.get(rendition("/p/a", kThumb)).source, AnswerSource::Decoded);
  // Asked by another owner: a kept thumbnail belongs to the file and the box, not to the window
  // that first wanted it.
  const ImageAnswer again = b.get(rendition("/p/a", kThumb, 2));  // another window
  EXPECT_EQ(again.source, AnswerSource::Cache);
  EXPECT_EQ(b.renders(), 1);
  EXPECT_GT(b.service->cached_thumbnail_bytes(), 0u);
  // Another box is another thumbnail.
  EXPECT_EQ(b.get(rendition("/p/a", {96, 96})).source, AnswerSource::Decoded);
  // Saved again: the same path and size, a new time.
  b.add("/p/a", "v2", ImageKind::Png, 2);
  EXPECT_EQ(b.get(rendition("/p/a", kThumb)).source, AnswerSource::Decoded);
  // One for the first request, one for the other box and one after the save; the request answered
  // from the cache adds none.
  EXPECT_EQ(b.renders(), 3);
  // Taken only after the last request. The decoder needs this lock to work, so holding it while
  // waiting for an answer would block both.
  std::lock_guard lock(b.decoder->mutex);
  // Shows that the new content was read, not just that a second decode took place.
  EXPECT_EQ(b.decoder->rendered.back(), "v2");
}

// A file saved over can keep its time and size (a copy that keeps times, an editor that puts
// them back): its change time or inode still tell. Thumbnails and the bands tiles are cut from
// are kept under all of them.
TEST(ImageService, WhatIsKeptOfAFileIsNotServedOnceAnyFactOfItsContentChanged) {
  // Each case changes one fact of the stamp and leaves the content alone, so a new decode can only
  // come from that fact. The first case changes nothing and proves that the thumbnail would
  // otherwise come from the cache.
  struct Case {
    const char* name;
    void (*change)(FileStamp&);
    bool made_again;
  };
  const Case cases[] = {
      {"nothing", [](FileStamp&) {}, false},
      {"its time", [](FileStamp& s) { s.mtime_ns += 1; }, true},
      {"its change time alone", [](FileStamp& s) { s.ctime_ns += 1; }, true},
      {"its inode alone", [](FileStamp& s) { s.inode += 1; }, true},
      {"its size alone", [](FileStamp& s) { s.size += 1; }, true},
  };
  for (const Case& c : cases) {
    Bench b;
    b.add("/p/a", "v1", ImageKind::Png);
    // Set before the first request, so that what is kept is kept under these values. No job runs
    // yet, so no lock is needed.
    b.files->files["/p/a"].stamp.ctime_ns = 5;
    b.files->files["/p/a"].stamp.inode = 7;
    ImageRequest tile;
    tile.kind = RequestKind::Tile;
    tile.path = "/p/a";
    tile.tile = {0, 0, 0};
    EXPECT_EQ(b.get(rendition("/p/a", kThumb)).source, AnswerSource::Decoded) << c.name;
    ASSERT_FALSE(b.get(tile).error) << c.name;
    {
      // The block gives the lock back before the next request, whose job has to read this file
      // entry.
      std::lock_guard lock(b.files->mutex);
      c.change(b.files->files["/p/a"].stamp);
    }
    const ImageAnswer again = b.get(rendition("/p/a", kThumb));
    EXPECT_EQ(again.source, c.made_again ? AnswerSource::Decoded : AnswerSource::Cache) << c.name;
    EXPECT_EQ(b.renders(), c.made_again ? 2 : 1) << c.name;
    ASSERT_FALSE(b.get(tile).error) << c.name;
    std::lock_guard lock(b.decoder->mutex);
    // The decoder notes the identity it was given with each tile, one before the change and one
    // after. Comparing the two tells whether bands of the old file could be used again, without
    // fixing how an identity is written.
    ASSERT_EQ(b.decoder->tile_identities.size(), 2u) << c.name;
    EXPECT_EQ(b.decoder->tile_identities[0] != b.decoder->tile_identities[1], c.made_again)
        << c.name;
  }
}

TEST(ImageService, ThePicturesRenditionsAreNotKeptButDecodedEachTime) {
  Bench b;
  b.add("/p/a", "big");
  EXPECT_EQ(b.get(rendition("/p/a", kScreen)).source, AnswerSource::Decoded);
  EXPECT_EQ(b.get(rendition("/p/a", kScreen)).source, AnswerSource::Decoded);
  EXPECT_EQ(b.renders(), 2);
  // The thumbnail cache must stay empty here, or large pictures would use up its room.
  EXPECT_EQ(b.service->cached_thumbnail_bytes(), 0u);
}

// Both ends of a range count, so "bytes=2-5" of ten bytes starts at 2 and is 4 long. A range that
// starts past the end gives status 416 with no file.
TEST(ImageService, AnOriginalIsServedFromTheFileWithRanges) {
  struct Case {
    std::string range;
    int status;
    std::uint64_t start;
    std::uint64_t length;
    bool body;
  };
  const Case cases[] = {
      {"", 200, 0, 10, true},
      {"bytes=2-5", 206, 2, 4, true},
      {"bytes=20-30", 416, 0, 0, false},
  };
  for (const Case& c : cases) {
    Bench b;
    b.add("/p/a.png", "0123456789", ImageKind::Png);
    const ImageAnswer a = b.get(original("/p/a.png", c.range));
    // A range that cannot be met is an answer with a status, not an error.
    ASSERT_FALSE(a.error) << c.range;
    EXPECT_EQ(a.status, c.status) << c.range;
    EXPECT_EQ(a.start, c.start) << c.range;
    EXPECT_EQ(a.length, c.length) << c.range;
    EXPECT_EQ(a.file != nullptr, c.body) << c.range;
    EXPECT_FALSE(a.natural) << "an original has no rendition headers";
    EXPECT_EQ(b.renders(), 0);
  }
  // Named .jpg, but a PNG inside: served as what it is.
  Bench b;
  // The media type follows the kind found in the file, not the ending of its name.
  b.add("/p/b.jpg", "0123", ImageKind::Png);
  EXPECT_EQ(b.get(original("/p/b.jpg")).media_type, "image/png");
}

// Failures of opening already name the path and are passed on unchanged. Failures of the decoder
// get the path put in front, so "not a JPEG" becomes "/p/a: not a JPEG", and their kind tells too
// many pixels from a broken file.
TEST(ImageService, ErrorsComeAsKindsWithTheTextThePageShows) {
  struct Case {
    const char* name;
    std::optional<ImageError> open_error;
    bool read_fails;
    std::optional<Error> decode_error;
    ImageErrorKind kind;
    std::string text;
  };
  const Case cases[] = {
      {"missing", ImageError{ImageErrorKind::System, "/p/a: No such file (os error 2)", 2}, false,
       std::nullopt, ImageErrorKind::System, "/p/a: No such file (os error 2)"},
      {"not an image", ImageError{ImageErrorKind::NotImage, "/p/a: not an image", 0}, false,
       std::nullopt, ImageErrorKind::NotImage, "/p/a: not an image"},
      {"unreadable", std::nullopt, true, std::nullopt, ImageErrorKind::ReadFailed,
       "read failed (os error 5)"},
      {"too many pixels", std::nullopt, false,
       Error{"the image is too large: 40000x40000", ErrorKind::TooLarge},
       ImageErrorKind::ImageTooLarge, "/p/a: the image is too large: 40000x40000"},
      {"broken", std::nullopt, false, Error{"not a JPEG"}, ImageErrorKind::Undecodable,
       "/p/a: not a JPEG"},
  };
  for (const Case& c : cases) {
    Bench b;
    b.add("/p/a", "x", ImageKind::Png);
    // All three switches are set in each case, but at most one holds a failure, so the answer can
    // be traced to a single step.
    b.files->files["/p/a"].open_error = c.open_error;
    b.files->files["/p/a"].read_fails = c.read_fails;
    b.decoder->render_error = c.decode_error;
    const ImageAnswer a = b.get(rendition("/p/a", kScreen));
    ASSERT_TRUE(a.error) << c.name;
    EXPECT_EQ(a.error->kind, c.kind) << c.name;
    EXPECT_EQ(a.error->text, c.text) << c.name;
    // Only a failure from the system carries a code worth checking; the other cases do not look at
    // it.
    if (c.kind == ImageErrorKind::System) {
      EXPECT_EQ(a.error->os_code, 2) << c.name;
    }
  }
}

TEST(ImageService, AFailedThumbnailIsNotKept) {
  Bench b;
  b.add("/p/a", "x", ImageKind::Png);
  b.decoder->render_error = Error{"not a PNG"};
  EXPECT_TRUE(b.get(rendition("/p/a", kThumb)).error);
  b.decoder->render_error.reset();
  EXPECT_FALSE(b.get(rendition("/p/a", kThumb)).error) << "the second try decodes again";
  // The failed try counts as well, so two means that the second request reached the decoder and
  // was not answered from a kept error.
  EXPECT_EQ(b.renders(), 2);
}

TEST(ImageService, NeverMoreDecodesAtOnceThanTheBudgetAcrossWindowsAndKinds) {
  Gate gate;  // before the service: a job it runs late still finds it
  Bench b({2, 1, 4});
  OpenAtEnd opener(gate);
  b.decoder->gate = &gate;
  std::vector<std::shared_ptr<std::optional<ImageAnswer>>> asked;
  for (int i = 0; i < 6; ++i) {
    // A path of its own for each request, so none can be answered by the work of another.
    const std::string path = "/p/" + std::to_string(i);
    b.add(path, path, ImageKind::Png);
    // Odd numbers ask for thumbnails and even ones for screen renditions, spread over three
    // owners. The budget of two has to hold over all of them together, not for each window.
    asked.push_back(b.ask(rendition(path, i % 2 ? kThumb : kScreen, 1 + i % 3)));
  }
  ASSERT_TRUE(eventually([&] { return gate.inside() == 2; }));
  // Leaves time for a third decode to start, which the wait above would not notice.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gate.inside(), 2);
  gate.open();
  for (auto& a : asked) EXPECT_FALSE(b.wait(a).error);
  // The decoder's own highest count, which also covers the decodes that began after the gate
  // opened.
  EXPECT_EQ(b.decoder->most_at_once, 2);
}

TEST(ImageService, TheShownPictureGoesBeforeNeighboursAndThumbnails) {
  Gate gate;  // before the service: a job it runs late still finds it
  Bench b({1, 1, 4});
  OpenAtEnd opener(gate);
  b.decoder->gate = &gate;
  for (const char* p : {"/p/busy", "/p/thumb", "/p/next", "/p/shown"}) b.add(p, p, ImageKind::Png);
  // Fills the only decode slot, so the three requests that follow must queue.
  auto busy = b.ask(rendition("/p/busy", kScreen));
  ASSERT_TRUE(eventually([&] { return gate.inside() == 1; }));
  // Comes before the requests, so that the one for this path is queued as the shown picture. It is
  // asked last and still runs right after the busy one.
  b.service->set_shown(1, "/p/shown");
  auto thumb = b.ask(rendition("/p/thumb", kThumb));
  // Screen-sized but not the picture shown, so it counts as a neighbour and goes before the
  // thumbnail asked earlier.
  auto next = b.ask(rendition("/p/next", kScreen));
  auto shown = b.ask(rendition("/p/shown", kScreen));
  gate.open();
  for (auto* a : {&busy, &thumb, &next, &shown}) b.wait(*a);
  std::lock_guard lock(b.decoder->mutex);
  EXPECT_EQ(b.decoder->rendered,
            (std::vector<std::string>{"/p/busy", "/p/shown", "/p/next", "/p/thumb"}));
}

TEST(ImageService, APreloadedPictureShownWhileItWaitsGoesFirst) {
  Gate gate;  // before the service: a job it runs late still finds it
  Bench b({1, 1, 4});
  OpenAtEnd opener(gate);
  b.decoder->gate = &gate;
  for (const char* p : {"/p/busy", "/p/left", "/p/right"}) b.add(p, p, ImageKind::Png);
  auto busy = b.ask(rendition("/p/busy", kScreen));
  ASSERT_TRUE(eventually([&] { return gate.inside() == 1; }));
  auto left = b.ask(rendition("/p/left", kScreen));
  // Asked after the left one, so newest first would decode it first; only the change of the shown
  // picture turns that round.
  auto right = b.ask(rendition("/p/right", kScreen));
  b.service->set_shown(1, "/p/left");  // the user stepped left before either came
  gate.open();
  for (auto* a : {&busy, &left, &right}) b.wait(*a);
  std::lock_guard lock(b.decoder->mutex);
  EXPECT_EQ(b.decoder->rendered, (std::vector<std::string>{"/p/busy", "/p/left", "/p/right"}));
}

TEST(ImageService, AWithdrawnThumbnailIsAnsweredSoAndNeverDecoded) {
  Gate gate;  // before the service: a job it runs late still finds it
  Bench b({1, 1, 4});
  OpenAtEnd opener(gate);
  b.decoder->gate = &gate;
  for (const char* p : {"/p/busy", "/p/gone"}) b.add(p, p, ImageKind::Png);
  auto busy = b.ask(rendition("/p/busy", kThumb));
  ASSERT_TRUE(eventually([&] { return gate.inside() == 1; }));
  auto gone = b.ask(rendition("/p/gone", kThumb, 7));
  // A waiting request is found by its owner together with a key made of path and box. Each of the
  // two failing calls has one part wrong, and the request must survive both.
  EXPECT_FALSE(b.service->withdraw(8, image_request_key("/p/gone", kThumb))) << "not its page";
  EXPECT_FALSE(b.service->withdraw(7, image_request_key("/p/gone", {64, 64}))) << "another box";
  EXPECT_TRUE(b.service->withdraw(7, image_request_key("/p/gone", kThumb)));
  // The gate is still shut here, so the answer to a withdrawn request does not wait for a decode
  // slot.
  const ImageAnswer a = b.wait(gone);
  ASSERT_TRUE(a.error);
  EXPECT_EQ(a.error->kind, ImageErrorKind::Withdrawn);
  gate.open();
  EXPECT_FALSE(b.wait(busy).error);
  // Only the busy one was decoded; the withdrawn one left the queue for good.
  EXPECT_EQ(b.renders(), 1);
}

TEST(ImageService, ATileIsCutFromTheFileWithTheImagesSize) {
  Bench b;
  b.add("/p/a", "x");
  ImageRequest r;
  r.kind = RequestKind::Tile;
  r.path = "/p/a";
  // Three different numbers, so that a mix-up in their order shows in the bytes compared below.
  r.tile = {3, 2, 1};
  const ImageAnswer a = b.get(r);
  ASSERT_FALSE(a.error) << a.error->text;
  EXPECT_EQ(a.source, AnswerSource::Tile);
  // The fake answers with a mark, the three numbers and the file's content, which checks both the
  // tile asked for and the bytes it was cut from. The last x is the content: it is no hex digit,
  // so it ends the escape before it.
  EXPECT_EQ(text_of(a), std::string("T\x03\x02\x01x"));
  ASSERT_TRUE(a.natural);
  EXPECT_EQ(*a.natural, (ImageSize{4000, 3000}));
  // A tile of a file that cannot be read says so.
  b.files->files["/p/a"].read_fails = true;
  const ImageAnswer failed = b.get(r);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->text, "/p/a: read failed (os error 5)");
}

TEST(ImageService, TilesOfTheShownPictureFirstThenNeighboursThenThumbnailsThenItsCentre) {
  Gate gate;  // before the service: a job it runs late still finds it
  Bench b({1, 1, 4, 1});
  OpenAtEnd opener(gate);
  b.decoder->gate = &gate;
  for (const char* p : {"/p/busy", "/p/thumb", "/p/next", "/p/shown", "/p/other"}) {
    b.add(p, p, ImageKind::Jpeg);
  }
  auto busy = b.ask(rendition("/p/busy", kScreen));
  ASSERT_TRUE(eventually([&] { return gate.inside() == 1; }));
  // Also queues decoding the centre of this picture, which no request here asks for. It ranks
  // below the thumbnails, so it comes last.
  b.service->set_shown(1, "/p/shown");
  auto thumb = b.ask(rendition("/p/thumb", kThumb));
  // Older than the stray tile asked below. Both wait among the neighbours, where the newer goes
  // first, so this one is decoded after that tile.
  auto next = b.ask(rendition("/p/next", kScreen));
  auto tile = b.ask(tile_of("/p/shown", {5, 3, 0}));
  // A tile of a picture this page does not show waits with the neighbours.
  auto stray = b.ask(tile_of("/p/other", {0, 0, 0}));
  gate.open();
  for (auto* a : {&busy, &thumb, &next, &tile, &stray}) EXPECT_FALSE(b.wait(*a).error);
  // The centre has no answer to wait for, so the decoder's record is polled instead. This must
  // come before the lock below, which the polling takes as well.
  ASSERT_TRUE(eventually([&] { return b.centres().size() == 1; }));
  std::lock_guard lock(b.decoder->mutex);
  EXPECT_EQ(b.decoder->calls,
            (std::vector<std::string>{"render /p/busy", "tile /p/shown", "tile /p/other",
                                      "render /p/next", "render /p/thumb", "centre /p/shown"}));
}

TEST(ImageService, ThePictureShownNextDropsTheWaitingTilesAndCentreOfTheLast) {
  Gate gate;  // before the service: a job it runs late still finds it
  Bench b({1, 1, 4, 1});
  OpenAtEnd opener(gate);
  b.decoder->gate = &gate;
  for (const char* p : {"/p/busy", "/p/a", "/p/b"}) b.add(p, p, ImageKind::Jpeg);
  auto busy = b.ask(rendition("/p/busy", kScreen));
  ASSERT_TRUE(eventually([&] { return gate.inside() == 1; }));
  b.service->set_shown(1, "/p/a");
  b.service->set_shown(1, "/p/a");  // again: nothing new
  std::vector<std::shared_ptr<std::optional<ImageAnswer>>> tiles;
  // All three stay in the queue, as the busy decode has the only slot.
  for (int col = 0; col < 3; ++col) tiles.push_back(b.ask(tile_of("/p/a", {col, 0, 0})));
  // Another window showing the same picture keeps its tiles.
  b.service->set_shown(2, "/p/a");
  auto theirs = b.ask(tile_of("/p/a", {0, 0, 0}, 2));
  // Window 1 moves on: its waiting tiles and the centre of "/p/a" are withdrawn and a centre for
  // "/p/b" is queued. Work is dropped by owner and not by path alone, or window 2 would lose its
  // tile.
  b.service->set_shown(1, "/p/b");
  // Waits while the gate is still shut, so these answers can only come from the withdrawal and not
  // from a decode.
  for (auto& t : tiles) {
    const ImageAnswer a = b.wait(t);
    ASSERT_TRUE(a.error);
    EXPECT_EQ(a.error->kind, ImageErrorKind::Withdrawn);
  }
  gate.open();
  EXPECT_FALSE(b.wait(busy).error);
  EXPECT_FALSE(b.wait(theirs).error);
  ASSERT_TRUE(eventually([&] { return b.centres().size() == 2; }));
  // Time for a centre that should have been dropped to show up as a further call. Of the two
  // expected, "/p/b" comes first because it was queued later.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard lock(b.decoder->mutex);
  // One centre for window 2's /p/a and one for window 1's /p/b; window 1's /p/a was withdrawn.
  EXPECT_EQ(b.decoder->calls, (std::vector<std::string>{"render /p/busy", "tile /p/a",
                                                        "centre /p/b", "centre /p/a"}));
}

TEST(ImageService, OnlyStillJpegAndPngCentresAreDecodedAhead) {
  Bench b;
  const std::pair<const char*, ImageKind> files[] = {{"/p/a.gif", ImageKind::Gif},
                                                     {"/p/b.svg", ImageKind::Svg},
                                                     {"/p/c.png", ImageKind::Png},
                                                     {"/p/d.jpg", ImageKind::Jpeg}};
  std::uintptr_t window = 1;  // one each: none withdraws another's
  for (const auto& [path, kind] : files) {
    // Each path is also its own content and eight characters long, which gives the size of 8 used
    // in the expected names.
    b.add(path, path, kind, 7);
    b.service->set_shown(window++, std::string(path));
  }
  ASSERT_TRUE(eventually([&] { return b.centres().size() == 2; }));
  // The wait above ends at two centres; the pause lets a wrongly started one for the GIF or the
  // SVG show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto centres = b.centres();
  // The centres may finish in either order, so only which ones were made is compared.
  std::sort(centres.begin(), centres.end());
  // Named by the content they were made from (size 8, time 7), as tiles are kept.
  const auto named = [](const char* path) {
    // The same stamp is used for the PNG and the JPEG, so the version text must not depend on the
    // kind of file.
    return FileStamp{8, 7, ImageKind::Png}.version() + ' ' + path;
  };
  EXPECT_EQ(centres, (std::vector<std::string>{named("/p/c.png"), named("/p/d.jpg")}));
}

}  // namespace
}  // namespace pellory::images
