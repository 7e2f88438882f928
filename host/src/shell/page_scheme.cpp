#include "shell/page_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "shell/gobject_ptr.h"
#include "shell/scheme_trace.h"

namespace pellory::shell {

namespace {

void answer(WebKitURISchemeRequest* request, const PageResponse& response) {
  gsize size = response.body.size();
  GBytesPtr bytes(g_bytes_new(response.body.data(), size));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> reply(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));

  webkit_uri_scheme_response_set_status(reply.get(), response.status,
                                        response.status == 200 ? "OK" : "Not Found");
  if (!response.media_type.empty()) {
    webkit_uri_scheme_response_set_content_type(reply.get(), response.media_type.c_str());
  }
  // The content type alone does not become a header; the page needs both.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  ShellContext& shell = *static_cast<ShellContext*>(data);
  GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
  // Only the one host "app" exists; the path is compared after percent-decoding.
  if (!uri || g_strcmp0(g_uri_get_host(uri.get()), "app") != 0) {
    answer(request, PageResources::not_found(shell.app.csp));
    return;
  }
  // The first request of a page is the first sign of its web process at work.
  scheme_trace("page-request", g_uri_get_path(uri.get()));
  answer(request, shell.app.page.serve(g_uri_get_path(uri.get()), shell.app.csp));
}

}  // namespace

void register_page_scheme(WebKitWebContext* web_context, ShellContext& shell) {
  // Not registered as local or secure on purpose: that would break loads across the schemes.
  webkit_web_context_register_uri_scheme(web_context, shell.app.page_scheme.c_str(), on_request,
                                         &shell, nullptr);
}

}  // namespace pellory::shell
