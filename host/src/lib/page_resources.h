// The page's resources as the executable carries them (Brotli-compressed), and the answer of the
// page scheme to one request path: the decompressed bytes, media type and headers, or 404.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellory {

// One embedded resource; the tables are generated at build time from the page's files.
struct EmbeddedResource {
  std::string_view path;  // "/index.html"
  std::size_t size;       // size after decompression
  std::span<const unsigned char> brotli;
};

struct PageResponse {
  int status = 404;
  std::string media_type;  // empty for 404
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Media type of a resource path by its extension; empty when the kind is not one we serve.
std::string_view media_type_of(std::string_view path);

class PageResources {
 public:
  PageResources() = default;
  explicit PageResources(std::span<const EmbeddedResource> table) : table_(table) {}

  // `path` is the URL path of a request (no query or fragment). Every answer, 404 included,
  // carries the content security policy.
  PageResponse serve(std::string_view path, std::string_view csp) const;

  static PageResponse not_found(std::string_view csp);

  std::span<const EmbeddedResource> table() const { return table_; }

 private:
  std::span<const EmbeddedResource> table_;
};

}  // namespace pellory
