#include "shell/file_scheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "lib/app_config.h"
#include "lib/file_url.h"
#include "shell/file_scheme_stream.h"
#include "shell/gobject_ptr.h"
#include "shell/shown_state.h"
#include "shell/web_view_hooks.h"

namespace pellory::shell {

namespace {

std::string& read_origin() {
  static std::string origin;
  return origin;
}

void fail(WebKitURISchemeRequest* request, int code, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void fail_errno(WebKitURISchemeRequest* request, const std::string& path, int code) {
  fail(request, g_io_error_from_errno(code),
       path + ": " + g_strerror(code) + " (os error " + std::to_string(code) + ")");
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  const auto path = file_url_path(webkit_uri_scheme_request_get_uri(request));
  if (!path) return fail(request, G_IO_ERROR_INVALID_ARGUMENT, "not a local-file URL");
  // An image that took this window's web process down twice is not loaded there again.
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
      view != nullptr && load_refused(view, *path)) {
    return fail(request, G_IO_ERROR_FAILED, *path + ": not loaded again after it crashed the page");
  }

  // Regular files only. A FIFO, socket or device named like an image would block the open or
  // the reads, or never end: look before opening, open without blocking, and look again at
  // what was opened, in case the name changed hands in between.
  struct stat info;
  if (stat(path->c_str(), &info) != 0) return fail_errno(request, *path, errno);
  if (!S_ISREG(info.st_mode)) {
    return fail(request, G_IO_ERROR_NOT_REGULAR_FILE, *path + ": not a regular file");
  }
  const int fd = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail_errno(request, *path, errno);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return fail(request, G_IO_ERROR_NOT_REGULAR_FILE, *path + ": not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);

  const char* range_header = nullptr;
  if (SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request)) {
    range_header = soup_message_headers_get_one(in, "Range");
  }
  const std::string_view type = media_type(*path);
  const ResponseHead head =
      response_head(type, size, parse_range(range_header ? range_header : "", size));

  GObjectPtr<GInputStream> stream;
  if (head.status == 416) {
    close(fd);
    stream.reset(g_memory_input_stream_new());
  } else {
    stream.reset(file_range_stream_new(fd, head.body_start, head.body_length));
  }
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(head.body_length)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(head.status), nullptr);
  const std::string content_type(type);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : head.headers) {
    soup_message_headers_append(out, name.c_str(), value.c_str());
  }
  if (!read_origin().empty()) {
    soup_message_headers_append(out, "Access-Control-Allow-Origin", read_origin().c_str());
    soup_message_headers_append(out, "Access-Control-Expose-Headers", "Content-Range");
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), out);  // takes `out`
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_file_scheme(WebKitWebContext* web_context) {
  const std::string scheme(config::kLocalFileScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), on_request, nullptr, nullptr);
}

void allow_file_reads_from(std::string origin) {
  read_origin() = std::move(origin);
}

void register_schemes(WebKitWebContext* web_context, ShellContext&) {
  register_file_scheme(web_context);
}

}  // namespace pellory::shell
