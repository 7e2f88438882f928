#include "shell/file_scheme.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/byte_lru.h"
#include "lib/file_url.h"
#include "lib/rendition_query.h"
#include "lib/thumbnail_cache.h"
#include "lib/thumbnail_queue.h"
#include "lib/tile_grid.h"
#include "render/colour_profile.h"
#include "render/region_decode.h"
#include "render/render_image.h"
#include "shell/file_scheme_stream.h"
#include "shell/gobject_ptr.h"
#include "shell/image_file.h"
#include "shell/rendition_ahead.h"
#include "shell/scheme_trace.h"
#include "shell/scheme_workers.h"
#include "shell/shown_state.h"

namespace pellory::shell {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string& read_origin() {
  static std::string origin;
  return origin;
}

// The origin of the program's pages, which may read renditions' headers.
std::string& page_origin() {
  static std::string origin;
  return origin;
}

// What a worker found out, turned into WebKit's answer on the main thread.
struct Answer {
  std::optional<OpenError> error;
  std::string media_type;
  Headers headers;
  int status = 200;
  // The body: part of an open file, or bytes in memory.
  std::optional<ImageFile> file;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::shared_ptr<const Bytes> bytes;
};

struct Job {
  GObjectPtr<WebKitURISchemeRequest> request;
  std::string uri;  // for the trace only
  std::string path;
  std::optional<ImageSize> box;
  std::optional<TileRequest> tile;
  std::string range;
  Answer answer;
};

void fail(WebKitURISchemeRequest* request, int code, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

GBytes* to_gbytes(std::shared_ptr<const Bytes> bytes) {
  auto holder = std::make_unique<std::shared_ptr<const Bytes>>(std::move(bytes));
  const Bytes& b = **holder;
  return g_bytes_new_with_free_func(
      b.data(), b.size(),
      [](gpointer p) {
        std::unique_ptr<std::shared_ptr<const Bytes>> drop(
            static_cast<std::shared_ptr<const Bytes>*>(p));
      },
      holder.release());
}

// Main thread: hands the answer to WebKit.
void finish(Job& job) {
  Answer& a = job.answer;
  WebKitURISchemeRequest* request = job.request.get();
  if (a.error) {
    if (scheme_trace_on()) scheme_trace("failed", job.uri + ' ' + a.error->text);
    return fail(request, a.error->io_error_code, a.error->text);
  }
  if (scheme_trace_on()) {
    scheme_trace("answered", std::to_string(a.status) + ' ' + a.media_type + ' ' +
                                 std::to_string(a.length) + ' ' + job.uri);
  }

  GObjectPtr<GInputStream> stream;
  if (a.bytes) {
    GBytesPtr data(to_gbytes(a.bytes));
    stream.reset(g_memory_input_stream_new_from_bytes(data.get()));
  } else if (a.file && a.length > 0) {
    stream.reset(file_range_stream_new(a.file->fd.release(), a.start, a.length));
  } else {
    stream.reset(g_memory_input_stream_new());
  }
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(a.length)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(a.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), a.media_type.c_str());
  SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : a.headers) {
    soup_message_headers_append(out, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), out);  // takes `out`
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The media type an original is served with: its name's, unless its bytes are another kind's
// (a PNG named .jpg still shows; an SVG needs its own type to be drawn at all).
std::string served_type(const std::string& path, ImageKind sniffed) {
  return kind_of_extension(path) == sniffed ? std::string(media_type(path))
                                            : std::string(media_type_of_kind(sniffed));
}

void add_read_origin(Headers& headers, std::string_view exposed) {
  headers.emplace_back("Access-Control-Allow-Origin", read_origin());
  headers.emplace_back("Access-Control-Expose-Headers", std::string(exposed));
}

// Worker: the original bytes, as they are, with byte ranges.
void open_original(Job& job) {
  OpenResult opened = open_image_file(job.path, kMaxImageFileBytes);
  Answer& a = job.answer;
  if (!opened.file) {
    a.error = std::move(opened.error);
    return;
  }
  const ResponseHead head =
      response_head(served_type(job.path, opened.file->kind), opened.file->size,
                    parse_range(job.range, opened.file->size));
  a.media_type = served_type(job.path, opened.file->kind);
  a.status = head.status;
  a.headers = head.headers;
  a.start = head.body_start;
  a.length = head.body_length;
  if (head.status != 416) a.file = std::move(opened.file);
  if (!read_origin().empty()) add_read_origin(a.headers, "Content-Range");
}

std::string thumbnail_key(const std::string& path, const ImageFile& file, ImageSize box) {
  return std::to_string(file.mtime_ns) + ' ' + std::to_string(file.size) + ' ' +
         std::to_string(box.width) + 'x' + std::to_string(box.height) + ' ' + path;
}

// A thumbnail's cached answer: the rendition's bytes, its media type and the natural size.
struct CachedThumbnail {
  Bytes bytes;
  std::string media_type;
  ImageSize natural;
};

// By file identity and box: the list asks again for rows scrolled back to. Bounded in bytes.
ByteLru<CachedThumbnail>& thumbnail_answers() {
  static ByteLru<CachedThumbnail> cache(32u << 20);
  return cache;
}

std::string& cache_home() {
  static std::string home;
  return home;
}

// A fresh thumbnail the desktop already made for this file (the freedesktop cache), with the
// original's size read from its first bytes; nullopt when there is none or anything is amiss,
// and the file is decoded instead.
std::shared_ptr<CachedThumbnail> thumbnail_made_elsewhere(const std::string& path,
                                                          const ImageFile& file, ImageSize box) {
  if (cache_home().empty()) return nullptr;
  const auto found = thumbnail_cache_lookup(path, file.mtime_ns / 1'000'000'000,
                                            std::max(box.width, box.height), cache_home());
  if (!found) return nullptr;
  auto head = read_head(file, 256u << 10, path);
  if (!head) return nullptr;
  auto natural = image_natural_size(head.value());
  if (!natural) return nullptr;
  // The desktop's thumbnailers ignore colour profiles and PNG gamma: such a file's thumbnail is
  // made here, in the colours the stage shows.
  if (changes_colours(file.kind, head.value())) return nullptr;
  auto png = read_small_file(*found, 8u << 20);
  if (!png || sniff_image(png.value()) != ImageKind::Png) return nullptr;
  auto made = std::make_shared<CachedThumbnail>();
  made->bytes = std::move(png.value());
  made->media_type = "image/png";
  made->natural = natural.value();
  return made;
}

void set_rendition_headers(Answer& a, ImageSize natural) {
  a.headers.emplace_back("Content-Type", a.media_type);
  a.headers.emplace_back("Content-Length", std::to_string(a.length));
  a.headers.emplace_back("X-Image-Width", std::to_string(natural.width));
  a.headers.emplace_back("X-Image-Height", std::to_string(natural.height));
  a.headers.emplace_back("Access-Control-Allow-Origin",
                         read_origin().empty() ? page_origin() : read_origin());
  a.headers.emplace_back("Access-Control-Expose-Headers",
                         "X-Image-Width, X-Image-Height, Content-Range");
}

// Answers with `c`'s bytes, which stay alive with the answer.
void serve(Answer& a, const std::shared_ptr<const CachedThumbnail>& c) {
  a.media_type = c->media_type;
  a.length = c->bytes.size();
  set_rendition_headers(a, c->natural);
  a.bytes = std::shared_ptr<const Bytes>(c, &c->bytes);
}

// An EXIF block is one segment of at most 64 KiB; the frame header follows it, after the tables
// and maybe a colour profile.
constexpr std::size_t kExifHeadBytes = 256 << 10;

// Worker: a rendition that fits the box, or the original when that is what fits.
void render(Job& job) {
  Answer& a = job.answer;
  const ImageSize box = *job.box;
  OpenResult opened = open_image_file(job.path, kMaxImageFileBytes);
  if (!opened.file) {
    a.error = std::move(opened.error);
    return;
  }
  const bool thumbnail = std::max(box.width, box.height) <= kThumbnailBox;
  const std::string key = thumbnail ? thumbnail_key(job.path, *opened.file, box) : std::string();
  if (thumbnail) {
    if (auto hit = thumbnail_answers().get(key)) return serve(a, hit);
  }
  if (thumbnail) {
    if (auto made = thumbnail_made_elsewhere(job.path, *opened.file, box)) {
      thumbnail_answers().put(key, made, made->bytes.size() + key.size());
      return serve(a, made);
    }
  }
  Bytes file_bytes;
  if (thumbnail && opened.file->kind == ImageKind::Jpeg) {
    // A camera's photo carries a small copy of itself: 12 MB need not be read and decoded for it.
    auto head = read_head(*opened.file, kExifHeadBytes, job.path);
    if (head) {
      if (auto small = render_embedded_thumbnail(head.value(), box)) {
        if (scheme_trace_on()) scheme_trace("rendered-embedded", job.uri);
        auto cached = std::make_shared<CachedThumbnail>();
        cached->media_type = std::move(small->media_type);
        cached->bytes = std::move(small->bytes);
        cached->natural = small->natural;
        thumbnail_answers().put(key, cached, cached->bytes.size() + key.size());
        return serve(a, cached);
      }
      // Shorter than asked: that is the whole file, not to be read again below.
      if (head.value().size() < kExifHeadBytes) file_bytes = std::move(head.value());
    }
  }
  // The start-up image may have been decoded while the page was being made.
  std::optional<Result<Rendition>> ahead =
      thumbnail ? std::nullopt : rendition_from_ahead(job.path, *opened.file, box);
  if (file_bytes.empty() && (!ahead || (*ahead && ahead->value().original))) {
    auto bytes = read_whole(*opened.file, job.path);
    if (!bytes) {
      a.error = OpenError{G_IO_ERROR_FAILED, bytes.error()};
      return;
    }
    file_bytes = std::move(bytes.value());
  }
  auto rendition = ahead ? std::move(*ahead) : render_image(file_bytes, box);
  if (scheme_trace_on()) scheme_trace(ahead ? "rendered-ahead" : "rendered", job.uri);
  if (!rendition) {
    a.error = OpenError{G_IO_ERROR_INVALID_DATA, job.path + ": " + rendition.error()};
    return;
  }
  Rendition& r = rendition.value();
  auto cached = std::make_shared<CachedThumbnail>();
  if (r.original) {
    cached->media_type = served_type(job.path, opened.file->kind);
    cached->bytes = std::move(file_bytes);
  } else {
    cached->media_type = r.media_type;
    cached->bytes = std::move(r.bytes);
  }
  cached->natural = r.natural;
  if (thumbnail) thumbnail_answers().put(key, cached, cached->bytes.size() + key.size());
  serve(a, cached);
}

// Decoded bands of the images shown past their fit: neighbouring tiles of a row of the view come
// from one decode. A band is at most 2048 x 512 pixels (4 MiB with alpha): 64 MiB holds a few
// screens' worth.
TileBands& tile_bands() {
  static TileBands bands(64u << 20, band_bytes);
  return bands;
}

// Worker: one tile of the image past its fitted view, decoded from the file alone.
void render_tile_answer(Job& job) {
  Answer& a = job.answer;
  OpenResult opened = open_image_file(job.path, kMaxImageFileBytes);
  if (!opened.file) {
    a.error = std::move(opened.error);
    return;
  }
  const ImageFile& file = *opened.file;
  const std::string identity =
      std::to_string(file.mtime_ns) + ' ' + std::to_string(file.size) + ' ' + job.path;
  auto tile =
      render_tile(*job.tile, tile_bands(), identity, [&] { return read_whole(file, job.path); });
  if (scheme_trace_on()) scheme_trace("rendered-tile", job.uri);
  if (!tile) {
    a.error = OpenError{G_IO_ERROR_INVALID_DATA, job.path + ": " + tile.error()};
    return;
  }
  auto answer = std::make_shared<CachedThumbnail>();
  answer->media_type = std::move(tile.value().media_type);
  answer->bytes = std::move(tile.value().bytes);
  answer->natural = tile.value().natural;
  serve(a, answer);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto path = file_url_path(uri);
  if (!path) return fail(request, G_IO_ERROR_INVALID_ARGUMENT, "not a local-file URL");
  // An image that took this window's web process down twice is not loaded there again, neither
  // whole nor as a rendition.
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
      view != nullptr && load_refused(view, *path)) {
    return fail(request, G_IO_ERROR_FAILED, *path + ": not loaded again after it crashed the page");
  }
  auto box = rendition_box(uri);
  if (!box) return fail(request, G_IO_ERROR_INVALID_ARGUMENT, box.error());
  auto tile = tile_request(uri);
  if (!tile) return fail(request, G_IO_ERROR_INVALID_ARGUMENT, tile.error());

  auto job = std::make_shared<Job>();
  job->request.reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  if (scheme_trace_on()) {
    job->uri = uri;
    scheme_trace("request", job->uri);
  }
  job->path = *path;
  job->box = box.value();
  job->tile = tile.value();
  if (SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* range = soup_message_headers_get_one(in, "Range")) job->range = range;
  }
  if (job->tile) {
    // With the picture's renditions: the tiles of the shown image come before its neighbours'.
    run_on_worker(
        WorkerPool::Decode, [job] { render_tile_answer(*job); }, [job] { finish(*job); });
    return;
  }
  const bool rendition = job->box.has_value();
  if (rendition && std::max(job->box->width, job->box->height) <= kThumbnailBox) {
    // The page may withdraw it while it waits (a row scrolled away): only the view that asked.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    run_thumbnail(
        reinterpret_cast<std::uintptr_t>(view), thumbnail_request_key(uri).value_or(""),
        [job] { render(*job); }, [job] { finish(*job); },
        [job] {
          if (scheme_trace_on()) scheme_trace("withdrawn", job->uri);
          fail(job->request.get(), G_IO_ERROR_CANCELLED, "withdrawn by the page");
        });
    return;
  }
  run_on_worker(
      rendition ? WorkerPool::Decode : WorkerPool::Files,
      [job, rendition] { rendition ? render(*job) : open_original(*job); },
      [job] { finish(*job); });
}

}  // namespace

void register_file_scheme(WebKitWebContext* web_context, std::string pages) {
  open_scheme_trace();
  // Read once here: workers only read them afterwards.
  if (const char* home = g_get_user_cache_dir()) cache_home() = home;
  page_origin() = std::move(pages);
  const std::string scheme(kFileScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), on_request, nullptr, nullptr);
}

void allow_file_reads_from(std::string origin) {
  read_origin() = std::move(origin);
}

}  // namespace pellory::shell
