// The host's images, without GTK: a path and a request (the original, a rendition that fits a
// box, a tile of the image at a level) in, an answer (bytes or part of the file, media type,
// headers) or a typed error out. It owns what decides how a request is answered: the order of the
// sources (the cache of thumbnails, the desktop's thumbnail, a camera's embedded copy, the start-up
// decode ahead, a full decode), the caches, and the one scheduler every decode runs on. The
// shell only translates the web view's requests to these and the answers back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "images/decode_ahead.h"
#include "images/image_decoder.h"
#include "images/image_files.h"
#include "images/image_request.h"
#include "images/image_scheduler.h"
#include "lib/base/byte_lru.h"

namespace pellory::images {

struct ImageServiceParts {
  std::unique_ptr<ImageFiles> files;
  std::unique_ptr<ImageDecoder> decoder;
  SchedulerLimits limits;
  PostToUi post_to_ui;  // the one road back to the UI thread
  Clock clock;
  Trace trace;  // may be empty
};

// Thumbnails kept, by file identity and box: the list asks again for rows scrolled back to.
inline constexpr std::size_t kThumbnailCacheBytes = 32u << 20;
// Decoded bands of the images shown past their fit: neighbouring tiles of a row of the view come
// from one decode. A band is at most 2048 x 512 pixels (4 MiB with alpha): 64 MiB holds a few
// screens' worth.
inline constexpr std::size_t kTileBandBytes = 64u << 20;
// Around the shown picture's centre, the full-size bands of this reach on each side are decoded
// ahead at rest: the tiles the page loads there ahead of 1:1 are then cut from memory. Two bands
// of a 24-megapixel photo, 6 MiB; the whole 1:1 view of a 1080p screen would be six, 18 MiB,
// which the host would hold for every picture shown.
inline constexpr ImageSize kCentreReach{512, 256};

class ImageService {
 public:
  explicit ImageService(ImageServiceParts parts);
  // Waiting requests are dropped unanswered, running ones finish first.
  ~ImageService();
  ImageService(const ImageService&) = delete;
  ImageService& operator=(const ImageService&) = delete;

  using Reply = std::function<void(ImageAnswer)>;

  // UI thread. `reply` runs once, on the UI thread, never before this returns.
  void request(ImageRequest request, Reply reply);

  // UI thread: `owner` let go of its waiting request for `key` (image_request_key); the oldest
  // such is answered with a Withdrawn error. False when none waits.
  bool withdraw(std::uintptr_t owner, const std::string& key);

  // UI thread: `owner` now shows `path` (none: nothing); its renditions and tiles come first,
  // and its centre at full size is decoded ahead once nothing else waits (kCentreReach).
  void set_shown(std::uintptr_t owner, const std::optional<std::string>& path);

  DecodeAhead& ahead() { return *ahead_; }

  // Other work on images (the information panel's facts, a picture for the clipboard), within
  // the same budget: `work` on a worker in `lane`, then `done` on the UI thread.
  void run(Lane lane, std::function<void()> work, std::function<void()> done);
  // The files the service opens, for such work.
  ImageFiles& files() { return *files_; }

  std::size_t cached_thumbnail_bytes() const { return thumbnails_.used_bytes(); }

  struct Encoded;  // a rendition's bytes, media type and natural size, kept in the cache

 private:
  ImageAnswer original(const ImageRequest& r);
  ImageAnswer rendition(const ImageRequest& r, std::optional<AheadDecode> ahead);
  ImageAnswer tile(const ImageRequest& r);
  void decode_centre(const std::string& path);
  std::shared_ptr<Encoded> desktop_thumbnail(const ImageRequest& r, OpenImage& file);
  Lane lane_of(const ImageRequest& r);

  std::unique_ptr<ImageFiles> files_;
  std::unique_ptr<ImageDecoder> decoder_;
  Trace trace_;
  PostToUi post_to_ui_;
  ByteLru<Encoded> thumbnails_{kThumbnailCacheBytes};
  TileBands bands_{kTileBandBytes, band_bytes};
  std::mutex shown_mutex_;
  std::unordered_map<std::uintptr_t, std::string> shown_;
  // Made before and gone before what its jobs use (see the destructor).
  std::unique_ptr<ImageScheduler> scheduler_;
  std::unique_ptr<DecodeAhead> ahead_;
};

// Whether a rendition box is a list thumbnail's.
bool is_thumbnail_box(ImageSize box);

}  // namespace pellory::images
