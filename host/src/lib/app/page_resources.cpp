#include "lib/app/page_resources.h"

#include <brotli/decode.h>

#include <array>
#include <mutex>
#include <optional>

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

struct PageResources::Decompressed {
  std::mutex mutex;
  // One entry per table row, filled on its first request; a row that failed stays empty.
  std::vector<std::optional<std::string>> bodies;
  std::size_t count = 0;
};

PageResources::PageResources(std::span<const EmbeddedResource> table)
    : table_(table), decompressed_(std::make_shared<Decompressed>()) {
  decompressed_->bodies.resize(table.size());
}

std::size_t PageResources::decompressed() const {
  if (!decompressed_) return 0;
  std::lock_guard lock(decompressed_->mutex);
  return decompressed_->count;
}

namespace {

// The resource's bytes; nullopt for a damaged table, a build fault: answering 404 beats
// serving half a script.
std::optional<std::string> decompress(const EmbeddedResource& res) {
  std::string body(res.size, '\0');
  std::size_t out_size = res.size;
  const BrotliDecoderResult rc =
      BrotliDecoderDecompress(res.brotli.size(), res.brotli.data(), &out_size,
                              reinterpret_cast<std::uint8_t*>(body.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != res.size) return std::nullopt;
  return body;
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

  for (std::size_t i = 0; i < table_.size(); ++i) {
    const EmbeddedResource& res = table_[i];
    if (res.path != path) continue;
    std::string_view type = media_type_of(path);
    if (type.empty()) return not_found(csp);

    PageResponse r;
    {
      std::lock_guard lock(decompressed_->mutex);
      std::optional<std::string>& body = decompressed_->bodies[i];
      if (!body) {
        body = decompress(res);
        if (!body) return not_found(csp);
        ++decompressed_->count;
      }
      r.body = *body;
    }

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
