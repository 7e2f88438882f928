// The file-system seam of the image service: opening a file to serve or decode it, and reading
// the thumbnails the desktop made. Blocking calls: the service makes them on its workers only.
// posix_image_files.cpp is the program's; tests give fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "images/image_error.h"
#include "lib/base/result.h"
#include "lib/folders/content_version.h"
#include "lib/pictures/image_sniff.h"

namespace pellory::images {

using Bytes = std::vector<std::uint8_t>;

// Which content a path held when it was opened: a rendition made from it is of that content.
// A file saved over with its old time and size put back, or replaced by another renamed over it,
// still differs in its change time or inode.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  ImageKind kind = ImageKind::Unknown;  // from the first bytes
  std::int64_t ctime_ns = 0;
  std::uint64_t inode = 0;

  ContentFacts facts() const { return {size, mtime_ns, ctime_ns, inode}; }
  bool same_content(const FileStamp& o) const { return facts() == o.facts(); }
  // The facts as one text, for keys of what is made from the content.
  std::string version() const { return content_version_text(content_version(facts())); }
};

// A file opened for an image request, closed with its owner.
class OpenImage {
 public:
  virtual ~OpenImage() = default;
  virtual const FileStamp& stamp() const = 0;
  // The first `n` bytes (fewer when it is shorter); an error text naming the path.
  virtual Result<Bytes> read_head(std::size_t n) = 0;
  Result<Bytes> read_whole() { return read_head(static_cast<std::size_t>(stamp().size)); }
  // The descriptor, now the caller's, to stream an original from; -1 when there is none.
  virtual int release_descriptor() = 0;
};

struct Opened {
  std::unique_ptr<OpenImage> file;  // or
  ImageError error;
};

class ImageFiles {
 public:
  virtual ~ImageFiles() = default;
  // A regular file (a FIFO or device named like an image would block or never end), at most
  // `max_bytes` long, starting like a known image.
  virtual Opened open(const std::string& path, std::uint64_t max_bytes) = 0;
  // A fresh thumbnail of `path` the desktop made (the freedesktop cache) of the content `stamp`
  // describes, of at least `box` pixels on its longer side: its PNG bytes, at most `max_bytes`;
  // nullopt when there is none.
  virtual std::optional<Bytes> desktop_thumbnail(const std::string& path, const FileStamp& stamp,
                                                 int box, std::size_t max_bytes) = 0;
};

// The program's: POSIX calls, and the desktop's thumbnails under `cache_home` (none if empty).
std::unique_ptr<ImageFiles> posix_image_files(std::string cache_home);

}  // namespace pellory::images
