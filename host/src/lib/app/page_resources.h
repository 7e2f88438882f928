// The page's resources as the executable carries them (Brotli-compressed), and the answer of the
// page scheme to one request path: the decompressed bytes, media type and headers, or 404. Each
// resource is decompressed once, when first asked for: every window's page loads the same files.
#pragma once

#include <cstddef>
#include <memory>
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
  explicit PageResources(std::span<const EmbeddedResource> table);

  // `path` is the URL path of a request (no query or fragment). Every answer, 404 included,
  // carries the content security policy. Safe from several threads at once; copies share the
  // decompressed resources.
  PageResponse serve(std::string_view path, std::string_view csp) const;

  static PageResponse not_found(std::string_view csp);

  std::span<const EmbeddedResource> table() const { return table_; }

  // How many resources were decompressed so far (each at most once).
  std::size_t decompressed() const;

  struct Decompressed;  // the resources' bytes, made on first use

 private:
  std::span<const EmbeddedResource> table_;
  std::shared_ptr<Decompressed> decompressed_;
};

}  // namespace pellory
