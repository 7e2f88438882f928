// Opening a file the local-file scheme serves: a regular file, no larger than an image can be,
// whose first bytes are those of an image. Blocking calls: worker threads only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/image_sniff.h"
#include "lib/result.h"

namespace pellory::shell {

// An open file descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

struct ImageFile {
  Fd fd;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  ImageKind kind = ImageKind::Unknown;  // from the first bytes
};

// Error texts follow the system's "<path>: <text> (os error N)" where the system said no.
struct OpenError {
  int io_error_code;  // a GIOErrorEnum value
  std::string text;
};

// Opens `path` for serving: a regular file (a FIFO or device named like an image would block or
// never end), at most `max_bytes` long, starting like a known image.
struct OpenResult {
  std::optional<ImageFile> file;
  OpenError error;
};
OpenResult open_image_file(const std::string& path, std::uint64_t max_bytes);

// Every byte of the open file (it may have shrunk since it was opened: what is there).
Result<std::vector<std::uint8_t>> read_whole(const ImageFile& file, const std::string& path);

}  // namespace pellory::shell
