#include "images/image_service.h"

#include <algorithm>
#include <utility>

#include "lib/pictures/rendition_geometry.h"
#include "lib/pictures/rendition_query.h"

namespace pellory::images {

struct ImageService::Encoded {
  Bytes bytes;
  std::string media_type;
  ImageSize natural;
};

namespace {

// An EXIF block is one segment of at most 64 KiB; the frame header follows it, after the tables
// and maybe a colour profile.
constexpr std::size_t kExifHeadBytes = 256 << 10;
// A thumbnail the desktop made is a small PNG; anything larger is not one.
constexpr std::size_t kDesktopThumbnailBytes = 8u << 20;

// The media type an original is served with: its name's, unless its bytes are another kind's
// (a PNG named .jpg still shows; an SVG needs its own type to be drawn at all).
std::string served_type(const std::string& path, ImageKind sniffed) {
  return kind_of_extension(path) == sniffed ? std::string(media_type(path))
                                            : std::string(media_type_of_kind(sniffed));
}

ImageAnswer failure(ImageError error) {
  ImageAnswer a;
  a.error = std::move(error);
  return a;
}

ImageAnswer failure(ImageErrorKind kind, std::string text) {
  return failure(ImageError{kind, std::move(text), 0});
}

template <typename T>
ImageAnswer decode_failure(const std::string& path, const Result<T>& failed) {
  return failure(failed.error_kind() == ErrorKind::TooLarge ? ImageErrorKind::ImageTooLarge
                                                            : ImageErrorKind::Undecodable,
                 path + ": " + failed.error());
}

// What a file's bands are kept under: its content as well as its path.
std::string tile_identity(const std::string& path, const FileStamp& stamp) {
  return stamp.version() + ' ' + path;
}

// The keys of a picture's tiles and of its centre decoded ahead: both are withdrawn once the
// page shows another picture, which drops the tiles it was waiting for.
std::string tile_key(const std::string& path) {
  return "tile " + path;
}
std::string centre_key(const std::string& path) {
  return "centre " + path;
}

std::string cache_key(const std::string& path, const FileStamp& stamp, ImageSize box) {
  return stamp.version() + ' ' + image_request_key(path, box);
}

}  // namespace

bool is_thumbnail_box(ImageSize box) {
  return std::max(box.width, box.height) <= kThumbnailBox;
}

ImageService::ImageService(ImageServiceParts parts)
    : files_(std::move(parts.files)),
      decoder_(std::move(parts.decoder)),
      trace_(std::move(parts.trace)),
      post_to_ui_(parts.post_to_ui),
      scheduler_(std::make_unique<ImageScheduler>(parts.limits, std::move(parts.post_to_ui))),
      ahead_(std::make_unique<DecodeAhead>(*scheduler_, *files_, *decoder_, std::move(parts.clock),
                                           trace_)) {}

ImageService::~ImageService() {
  // The jobs use the files, the decoder, the cache and the decode ahead: they end first.
  scheduler_.reset();
}

Lane ImageService::lane_of(const ImageRequest& r) {
  if (r.kind == RequestKind::Original) return Lane::Files;
  if (r.kind == RequestKind::Rendition && is_thumbnail_box(r.box)) return Lane::Thumbnail;
  std::lock_guard lock(shown_mutex_);
  const auto it = shown_.find(r.owner);
  return it != shown_.end() && it->second == r.path ? Lane::Shown : Lane::Neighbour;
}

void ImageService::set_shown(std::uintptr_t owner, const std::optional<std::string>& path) {
  std::optional<std::string> before;
  {
    std::lock_guard lock(shown_mutex_);
    const auto it = shown_.find(owner);
    if (it != shown_.end()) before = it->second;
    if (path) {
      shown_[owner] = *path;
    } else {
      shown_.erase(owner);
    }
  }
  if (before == path) return;
  if (before) {
    scheduler_->withdraw(owner, centre_key(*before));
    while (scheduler_->withdraw(owner, tile_key(*before))) {
    }
  }
  if (!path) return;
  // Preloaded, and now on screen: it goes before the other neighbours.
  scheduler_->promote(owner, *path);
  scheduler_->promote(owner, tile_key(*path));
  ImageJob job;
  job.lane = Lane::Ahead;
  job.owner = owner;
  job.key = centre_key(*path);
  job.run = [this, shown = *path] { decode_centre(shown); };
  scheduler_->post(std::move(job));
}

void ImageService::decode_centre(const std::string& path) {
  Opened opened = files_->open(path, kMaxImageFileBytes);
  if (!opened.file) return;
  OpenImage& file = *opened.file;
  // Animated images and SVG come whole; other kinds are not cut into tiles.
  const ImageKind kind = file.stamp().kind;
  if (kind != ImageKind::Jpeg && kind != ImageKind::Png) return;
  auto added = decoder_->decode_centre_bands(bands_, tile_identity(path, file.stamp()),
                                             kCentreReach, [&file] { return file.read_whole(); });
  if (trace_) {
    trace_("centre-ahead",
           (added ? std::to_string(added.value()) + " bands " : added.error() + ' ') + path);
  }
}

void ImageService::request(ImageRequest r, Reply reply) {
  ahead_->expire();
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  auto answer = [post = post_to_ui_, shared_reply](ImageAnswer a) {
    post([shared_reply, a = std::move(a)]() mutable { (*shared_reply)(std::move(a)); });
  };
  const Lane lane = lane_of(r);
  if (r.kind == RequestKind::Rendition && lane != Lane::Thumbnail) {
    // The start-up image may have been decoded while the page was being made.
    auto shared_request = std::make_shared<const ImageRequest>(r);
    const bool claimed =
        ahead_->claim(r.path, [this, shared_request, answer](std::optional<AheadDecode> decoded) {
          answer(rendition(*shared_request, std::move(decoded)));
        });
    if (claimed) return;
  }
  // Thumbnails are withdrawn by their box and path; the picture's renditions are promoted by
  // their path once shown; tiles are promoted, and withdrawn when the page shows another.
  std::string key = lane == Lane::Thumbnail       ? image_request_key(r.path, r.box)
                    : lane == Lane::Files         ? std::string()
                    : r.kind == RequestKind::Tile ? tile_key(r.path)
                                                  : r.path;
  auto shared_request = std::make_shared<const ImageRequest>(std::move(r));
  ImageJob job;
  job.lane = lane;
  job.owner = shared_request->owner;
  job.key = std::move(key);
  job.run = [this, shared_request, answer] {
    const ImageRequest& q = *shared_request;
    switch (q.kind) {
      case RequestKind::Original:
        return answer(original(q));
      case RequestKind::Rendition:
        return answer(rendition(q, std::nullopt));
      case RequestKind::Tile:
        return answer(tile(q));
    }
  };
  job.refused = [shared_reply] {
    (*shared_reply)(failure(ImageErrorKind::Withdrawn, "withdrawn by the page"));
  };
  scheduler_->post(std::move(job));
}

void ImageService::run(Lane lane, std::function<void()> work, std::function<void()> done) {
  ImageJob job;
  job.lane = lane;
  job.run = [post = post_to_ui_, work = std::move(work), done = std::move(done)] {
    work();
    post(done);
  };
  scheduler_->post(std::move(job));
}

bool ImageService::withdraw(std::uintptr_t owner, const std::string& key) {
  return scheduler_->withdraw(owner, key);
}

ImageAnswer ImageService::original(const ImageRequest& r) {
  Opened opened = files_->open(r.path, kMaxImageFileBytes);
  if (!opened.file) return failure(std::move(opened.error));
  const FileStamp stamp = opened.file->stamp();
  ImageAnswer a;
  a.media_type = served_type(r.path, stamp.kind);
  const ResponseHead head =
      response_head(a.media_type, stamp.size, parse_range(r.range, stamp.size));
  a.status = head.status;
  a.headers = head.headers;
  a.start = head.body_start;
  a.length = head.body_length;
  if (head.status != 416) a.file = std::move(opened.file);
  return a;
}

// A fresh thumbnail the desktop already made for this file, with the original's size read from
// its first bytes; nullptr when there is none or anything is amiss, and the file is decoded.
std::shared_ptr<ImageService::Encoded> ImageService::desktop_thumbnail(const ImageRequest& r,
                                                                       OpenImage& file) {
  auto png = files_->desktop_thumbnail(r.path, file.stamp(), std::max(r.box.width, r.box.height),
                                       kDesktopThumbnailBytes);
  if (!png || sniff_image(*png) != ImageKind::Png) return nullptr;
  auto head = file.read_head(kExifHeadBytes);
  if (!head) return nullptr;
  auto natural = decoder_->natural_size(head.value());
  if (!natural) return nullptr;
  // The desktop's thumbnailers ignore colour profiles and PNG gamma: such a file's thumbnail is
  // made here, in the colours the stage shows.
  if (decoder_->changes_colours(file.stamp().kind, head.value())) return nullptr;
  return std::make_shared<Encoded>(Encoded{std::move(*png), "image/png", natural.value()});
}

ImageAnswer ImageService::rendition(const ImageRequest& r, std::optional<AheadDecode> ahead) {
  Opened opened = files_->open(r.path, kMaxImageFileBytes);
  if (!opened.file) return failure(std::move(opened.error));
  OpenImage& file = *opened.file;
  const FileStamp stamp = file.stamp();

  auto serve = [](const std::shared_ptr<const Encoded>& e, AnswerSource source) {
    ImageAnswer a;
    a.media_type = e->media_type;
    a.natural = e->natural;
    a.length = e->bytes.size();
    a.source = source;
    a.bytes = std::shared_ptr<const Bytes>(e, &e->bytes);  // the bytes live with the entry
    return a;
  };

  const bool thumbnail = is_thumbnail_box(r.box);
  const std::string key = thumbnail ? cache_key(r.path, stamp, r.box) : std::string();
  auto keep = [this, &key](const std::shared_ptr<Encoded>& e) {
    thumbnails_.put(key, e, e->bytes.size() + key.size());
  };
  if (thumbnail) {
    if (auto hit = thumbnails_.get(key)) return serve(hit, AnswerSource::Cache);
    if (auto made = desktop_thumbnail(r, file)) {
      keep(made);
      return serve(made, AnswerSource::Desktop);
    }
  }
  Bytes file_bytes;
  if (thumbnail && stamp.kind == ImageKind::Jpeg) {
    // A camera's photo carries a small copy of itself: 12 MB need not be read and decoded for it.
    auto head = file.read_head(kExifHeadBytes);
    if (head) {
      if (auto small = decoder_->embedded_thumbnail(head.value(), r.box)) {
        auto e = std::make_shared<Encoded>(
            Encoded{std::move(small->bytes), std::move(small->media_type), small->natural});
        keep(e);
        return serve(e, AnswerSource::Embedded);
      }
      // Shorter than asked: that is the whole file, not to be read again below.
      if (head.value().size() < kExifHeadBytes) file_bytes = std::move(head.value());
    }
  }
  // The decode ahead counts only for the content it was made from.
  std::optional<Result<Rendition>> from_ahead;
  if (ahead && ahead->stamp.same_content(stamp)) {
    DecodedImage& decoded = ahead->decoded;
    // Shrunk for this very box already (the start-up picture): only turned and encoded.
    const ImageSize target = fit_inside(decoded.stored, decoded.stored_box(r.box));
    if (decoded.pixels && ahead->shrunk && ahead->shrunk->width == target.width &&
        ahead->shrunk->height == target.height) {
      decoded.pixels = std::move(*ahead->shrunk);
    }
    from_ahead = decoder_->finish(std::move(decoded), r.box);
  }
  ahead.reset();
  if (file_bytes.empty() && (!from_ahead || (*from_ahead && from_ahead->value().original))) {
    auto bytes = file.read_whole();
    if (!bytes) return failure(ImageErrorKind::ReadFailed, bytes.error());
    file_bytes = std::move(bytes.value());
  }
  const AnswerSource source = from_ahead ? AnswerSource::Ahead : AnswerSource::Decoded;
  auto made = from_ahead ? std::move(*from_ahead) : decoder_->render(file_bytes, r.box);
  if (!made) return decode_failure(r.path, made);
  Rendition& rendered = made.value();
  auto e = std::make_shared<Encoded>();
  if (rendered.original) {
    e->media_type = served_type(r.path, stamp.kind);
    e->bytes = std::move(file_bytes);
  } else {
    e->media_type = std::move(rendered.media_type);
    e->bytes = std::move(rendered.bytes);
  }
  e->natural = rendered.natural;
  if (thumbnail) keep(e);
  return serve(e, source);
}

// One tile of the image past its fitted view, decoded from the file alone.
ImageAnswer ImageService::tile(const ImageRequest& r) {
  Opened opened = files_->open(r.path, kMaxImageFileBytes);
  if (!opened.file) return failure(std::move(opened.error));
  OpenImage& file = *opened.file;
  auto made = decoder_->render_tile(r.tile, bands_, tile_identity(r.path, file.stamp()),
                                    [&file] { return file.read_whole(); });
  if (!made) return decode_failure(r.path, made);
  ImageAnswer a;
  a.media_type = std::move(made.value().media_type);
  a.natural = made.value().natural;
  a.source = AnswerSource::Tile;
  auto body = std::make_shared<Bytes>(std::move(made.value().bytes));
  a.length = body->size();
  a.bytes = std::move(body);
  return a;
}

}  // namespace pellory::images
