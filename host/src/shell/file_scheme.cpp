/*
 * Answers the web view's requests for local files. on_request turns the URL into a path with an
 * optional tile or box and asks the image service; the answer comes back to finish, which gives
 * WebKit either a GIO error or a status, headers and a body stream. Between the two, the callback
 * holds a reference to the request and its own copies of what finish needs. The origin in
 * read_origin is shared by all answers and decides who may read them across origins.
 */
#include "shell/file_scheme.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "images/image_decoder.h"
#include "images/image_files.h"
#include "lib/folders/file_url.h"
#include "lib/pictures/rendition_query.h"
#include "lib/pictures/tile_grid.h"
#include "shell/file_scheme_stream.h"
#include "shell/gobject_ptr.h"
#include "shell/main_loop.h"
#include "shell/scheme_trace.h"
#include "shell/shown_state.h"

namespace pellory::shell {

namespace {

using images::AnswerSource;
using images::ImageAnswer;
using images::ImageError;
using images::ImageErrorKind;
using Bytes = std::vector<std::uint8_t>;

// The origin that may read every answer (allow_file_reads_from); always empty in the program.
std::string& read_origin() {
  // Handed out by reference so that it can be set in place. While it is empty, only answers that
  // carry the original's size get a cross-origin header here.
  static std::string origin;
  return origin;
}

// What the scheme's handler needs, held by the web context's registration.
struct FileScheme {
  images::ImageService& images;
  std::string page_origin;  // may read renditions' headers
};

// The error domain is fixed, so `code` has to be a G_IO_ERROR value. The error stays ours after
// the call and is freed here.
void fail(WebKitURISchemeRequest* request, int code, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

int io_error_code(const ImageError& e) {
  // There is no default label, so a compiler that checks enum switches can point out a kind added
  // later. The return after the switch covers a value outside the enum.
  switch (e.kind) {
    case ImageErrorKind::System:
      // Keeps the cause of a system failure: ENOENT, for one, becomes G_IO_ERROR_NOT_FOUND.
      return g_io_error_from_errno(e.os_code);
    case ImageErrorKind::NotRegularFile:
      return G_IO_ERROR_NOT_REGULAR_FILE;
    case ImageErrorKind::NotImage:
    case ImageErrorKind::FileTooLarge:
    case ImageErrorKind::ImageTooLarge:
    case ImageErrorKind::Undecodable:
      return G_IO_ERROR_INVALID_DATA;
    case ImageErrorKind::ReadFailed:
      return G_IO_ERROR_FAILED;
    case ImageErrorKind::Withdrawn:
      return G_IO_ERROR_CANCELLED;
    case ImageErrorKind::Unsupported:
      return G_IO_ERROR_NOT_SUPPORTED;
  }
  return G_IO_ERROR_FAILED;
}

// The trace's word for what made a rendition; none for answers that made nothing.
const char* made_by(AnswerSource source) {
  // Original, Cache and Desktop leave the switch for the null return, and finish then traces only
  // "answered".
  switch (source) {
    case AnswerSource::Embedded:
      return "rendered-embedded";
    case AnswerSource::Ahead:
      return "rendered-ahead";
    case AnswerSource::Decoded:
      return "rendered";
    case AnswerSource::Tile:
      return "rendered-tile";
    case AnswerSource::Original:
    case AnswerSource::Cache:
    case AnswerSource::Desktop:
      break;
  }
  return nullptr;
}

// Shares the bytes without copying them. A shared_ptr on the heap travels with the GBytes and
// keeps the vector alive until the last reference to the GBytes goes, when the free function
// deletes it. `b` refers to the vector itself, so releasing the holder in the same call does not
// disturb it.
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

// A rendition's headers: its size and the original's, which the page reads.
void add_rendition_headers(ImageAnswer& a, const std::string& page_origin) {
  // Reads a.natural without a check, so it must be set; finish calls this only then.
  a.headers.emplace_back("Content-Type", a.media_type);
  a.headers.emplace_back("Content-Length", std::to_string(a.length));
  a.headers.emplace_back("X-Image-Width", std::to_string(a.natural->width));
  a.headers.emplace_back("X-Image-Height", std::to_string(a.natural->height));
  // The header can name a single origin, so a read origin takes the place of the page's.
  a.headers.emplace_back("Access-Control-Allow-Origin",
                         read_origin().empty() ? page_origin : read_origin());
  // A script reading across origins sees only a few basic headers unless the others are listed
  // here.
  a.headers.emplace_back("Access-Control-Expose-Headers",
                         "X-Image-Width, X-Image-Height, Content-Range");
}

// UI thread: hands the service's answer to WebKit.
void finish(WebKitURISchemeRequest* request, const std::string& uri, ImageAnswer a,
            const std::string& page_origin) {
  if (a.error) {
    if (scheme_trace_on()) {
      if (a.error->kind == ImageErrorKind::Withdrawn) {
        scheme_trace("withdrawn", uri);
      } else {
        scheme_trace("failed", uri + ' ' + a.error->text);
      }
    }
    // A withdrawn request is finished too, as G_IO_ERROR_CANCELLED; only its trace word differs.
    return fail(request, io_error_code(*a.error), a.error->text);
  }
  if (scheme_trace_on()) {
    if (const char* made = made_by(a.source)) scheme_trace(made, uri);
    scheme_trace("answered", std::to_string(a.status) + ' ' + a.media_type + ' ' +
                                 std::to_string(a.length) + ' ' + uri);
  }
  // Without the original's size, the answer keeps the headers it came with, and cross-origin ones
  // are added only when a read origin is set.
  if (a.natural) {
    add_rendition_headers(a, page_origin);
  } else if (!read_origin().empty()) {
    a.headers.emplace_back("Access-Control-Allow-Origin", read_origin());
    a.headers.emplace_back("Access-Control-Expose-Headers", "Content-Range");
  }

  GObjectPtr<GInputStream> stream;
  if (a.bytes) {
    GBytesPtr data(to_gbytes(a.bytes));
    stream.reset(g_memory_input_stream_new_from_bytes(data.get()));
  } else if (a.file && a.length > 0) {
    // The stream closes the descriptor it is given. A start of 100 and a length of 50 serve bytes
    // 100 to 149.
    stream.reset(file_range_stream_new(a.file->release_descriptor(), a.start, a.length));
  } else {
    // An answer with nothing to send still needs a stream for the response, so it gets an empty
    // one.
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

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const FileScheme& scheme = *static_cast<const FileScheme*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto path = file_url_path(uri);
  if (!path) return fail(request, G_IO_ERROR_INVALID_ARGUMENT, "not a local-file URL");
  // An image that took this window's web process down twice is not loaded there again, neither
  // whole nor as a rendition.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // A request without a web view skips this check, and its owner below is 0.
  if (view != nullptr && load_refused(view, *path)) {
    return fail(request, G_IO_ERROR_FAILED, *path + ": not loaded again after it crashed the page");
  }
  // There are two layers here and for the tile: an error fails the request, while an empty value
  // means that none was asked for.
  auto box = rendition_box(uri);
  if (!box) return fail(request, G_IO_ERROR_INVALID_ARGUMENT, box.error());
  auto tile = tile_request(uri);
  if (!tile) return fail(request, G_IO_ERROR_INVALID_ARGUMENT, tile.error());

  images::ImageRequest asked;
  asked.path = *path;
  asked.owner = reinterpret_cast<std::uintptr_t>(view);
  // A tile wins over a box when the URL gives both. The Range header is read only when neither is
  // asked for, so renditions and tiles ignore it.
  if (tile.value()) {
    asked.kind = images::RequestKind::Tile;
    asked.tile = *tile.value();
  } else if (box.value()) {
    asked.kind = images::RequestKind::Rendition;
    asked.box = *box.value();
  } else if (SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* range = soup_message_headers_get_one(in, "Range")) asked.range = range;
  }
  std::string traced;
  // Only the trace uses this copy, so it stays empty while the trace is off.
  if (scheme_trace_on()) {
    traced = uri;
    scheme_trace("request", traced);
  }
  // The answer may come after this handler has returned, so the request needs a reference of its
  // own. Copies of the callback share that one reference through the shared_ptr.
  GObjectPtr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  scheme.images.request(
      std::move(asked),
      [held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(held)),
       traced = std::move(traced), origin = scheme.page_origin](ImageAnswer a) {
        finish(held->get(), traced, std::move(a), origin);
      });
}

}  // namespace

std::unique_ptr<images::ImageService> make_image_service() {
  // Comes first, so the trace is open before the service can report anything to it.
  open_scheme_trace();
  const char* home = g_get_user_cache_dir();
  images::ImageServiceParts parts;
  // An empty path is passed on if GLib names no cache directory.
  parts.files = images::posix_image_files(home != nullptr ? home : "");
  parts.decoder = images::render_decoder();
  parts.post_to_ui = post_to_ui_thread;
  // A steady clock does not jump when the system time is changed.
  parts.clock = [] { return std::chrono::steady_clock::now(); };
  parts.trace = [](std::string_view event, std::string_view detail) {
    if (scheme_trace_on()) scheme_trace(event, detail);
  };
  return std::make_unique<images::ImageService>(std::move(parts));
}

void register_file_scheme(WebKitWebContext* web_context, images::ImageService& images,
                          std::string pages) {
  const std::string scheme(kFileScheme);
  // The registration owns the handler: on_request only borrows it, and the destroy function
  // deletes it.
  auto handler = std::make_unique<FileScheme>(FileScheme{images, std::move(pages)});
  webkit_web_context_register_uri_scheme(
      web_context, scheme.c_str(), on_request, handler.release(),
      [](gpointer data) { std::unique_ptr<FileScheme> drop(static_cast<FileScheme*>(data)); });
}

#if PELLORY_TEST_HOOKS
// Each call replaces the origin before it. finish reads it without a lock, so set it on the UI
// thread; answers finished later use the new value, even for requests already under way.
void allow_file_reads_from(std::string origin) {
  read_origin() = std::move(origin);
}
#endif

}  // namespace pellory::shell
