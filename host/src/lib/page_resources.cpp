#include "lib/page_resources.h"

#include <brotli/decode.h>

#include <array>

namespace pellory {

namespace {

struct Kind {
  std::string_view extension;
  std::string_view media_type;
};

// The two scripts must be served as scripts so that main.js can import i18n.js as a module.
constexpr std::array kKinds = {
    Kind{".html", "text/html"}, Kind{".css", "text/css"},      Kind{".js", "text/javascript"},
    Kind{".png", "image/png"},  Kind{".svg", "image/svg+xml"}, Kind{".json", "application/json"},
};

bool is_text(std::string_view media_type) {
  return media_type.starts_with("text/") || media_type == "application/json" ||
         media_type == "image/svg+xml";
}

}  // namespace

PageResponse PageResources::not_found(std::string_view csp) {
  PageResponse r;
  r.status = 404;
  r.headers = {{"Content-Security-Policy", std::string(csp)}};
  return r;
}

std::string_view media_type_of(std::string_view path) {
  for (const Kind& k : kKinds) {
    if (path.size() > k.extension.size() && path.ends_with(k.extension)) return k.media_type;
  }
  return {};
}

PageResponse PageResources::serve(std::string_view path, std::string_view csp) const {
  // Only exact names of the table are served; a ".." anywhere is refused outright so that no
  // later change to the lookup can turn it into a way out of the page's folder.
  if (path.find("..") != std::string_view::npos) return not_found(csp);

  for (const EmbeddedResource& res : table_) {
    if (res.path != path) continue;
    std::string_view type = media_type_of(path);
    if (type.empty()) return not_found(csp);

    PageResponse r;
    r.body.resize(res.size);
    std::size_t out_size = res.size;
    BrotliDecoderResult rc =
        BrotliDecoderDecompress(res.brotli.size(), res.brotli.data(), &out_size,
                                reinterpret_cast<std::uint8_t*>(r.body.data()));
    // A damaged table is a build fault; answering 404 beats serving half a script.
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != res.size) return not_found(csp);

    r.status = 200;
    r.media_type = std::string(type);
    std::string content_type = r.media_type;
    if (is_text(type)) content_type += "; charset=utf-8";
    r.headers = {{"Content-Type", content_type}, {"Content-Security-Policy", std::string(csp)}};
    return r;
  }
  return not_found(csp);
}

}  // namespace pellory
