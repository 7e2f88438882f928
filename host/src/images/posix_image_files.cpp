// The image service's files on a POSIX system: a regular file opened without blocking and looked
// at again once open, read with pread; the desktop's thumbnails under the cache folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "images/image_files.h"
#include "lib/base/os_error.h"
#include "lib/pictures/thumbnail_cache.h"

namespace pellory::images {

namespace {

// An open file descriptor, closed with its owner.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  // Leaves -1 in the source, so a descriptor that passes from open_image into a PosixImage has one
  // owner at a time and is closed once.
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&&) = delete;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string system_text(const std::string& path, int code) {
  return os_error_text(path, std::system_category().message(code), code);
}

Opened system_error(const std::string& path, int code) {
  return {nullptr, {ImageErrorKind::System, system_text(path, code), code}};
}

Opened refusal(ImageErrorKind kind, std::string text) {
  return {nullptr, {kind, std::move(text), 0}};
}

// pread until `n` bytes or the end of the file.
ssize_t read_at(int fd, std::uint8_t* out, std::size_t n, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < n) {
    // Goes on where a short read stopped: for 100 bytes at offset 0, a read of 60 is followed by
    // one of 40 at offset 60.
    const ssize_t got = pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Bytes already read are given up; errno still holds the reason for the caller.
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// An image already opened and checked, with the stamp taken at that time. As read_head uses pread,
// it leaves the descriptor's own position at 0 for whoever takes it with release_descriptor.
class PosixImage final : public OpenImage {
 public:
  PosixImage(std::string path, Fd fd, FileStamp stamp)
      : path_(std::move(path)), fd_(std::move(fd)), stamp_(stamp) {}
  const FileStamp& stamp() const override { return stamp_; }
  Result<Bytes> read_head(std::size_t n) override {
    // It may have shrunk since it was opened: what is there.
    Bytes bytes(std::min<std::uint64_t>(n, stamp_.size));
    const ssize_t got = read_at(fd_.get(), bytes.data(), bytes.size(), 0);
    if (got < 0) return Error{system_text(path_, errno)};
    // A file now shorter than its stamp ends the read early; the unread tail is cut, so that the
    // caller gets only bytes from the file.
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
  }
  // Ownership passes to the caller: this object then holds -1, no longer closes the file and can
  // no longer read it.
  int release_descriptor() override { return fd_.release(); }

 private:
  std::string path_;
  Fd fd_;
  FileStamp stamp_;
};

Opened open_image(const std::string& path, std::uint64_t max_bytes) {
  // Look before opening, open without blocking, and look again at what was opened, in case the
  // name changed hands in between.
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return system_error(path, errno);
  // Refused before the open, since opening a FIFO or a device can itself have an effect.
  if (!S_ISREG(info.st_mode)) {
    return refusal(ImageErrorKind::NotRegularFile, path + ": not a regular file");
  }
  // Should a FIFO have taken the name since the stat, O_NONBLOCK keeps the open from waiting for a
  // writer; O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC closes the
  // descriptor on exec.
  Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return system_error(path, errno);
  // From here on errno is copied into the argument before the return destroys fd, whose close
  // could change it.
  if (fstat(fd.get(), &info) != 0) return system_error(path, errno);
  if (!S_ISREG(info.st_mode)) {
    return refusal(ImageErrorKind::NotRegularFile, path + ": not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > max_bytes) {
    return refusal(ImageErrorKind::FileTooLarge,
                   path + ": too large for an image (" + std::to_string(size) + " bytes)");
  }
  std::uint8_t head[kSniffBytes];
  const ssize_t got = read_at(fd.get(), head, sizeof head, 0);
  if (got < 0) return system_error(path, errno);
  ImageKind kind = sniff_image({head, static_cast<std::size_t>(got)});
  if (kind == ImageKind::Unknown && static_cast<std::uint64_t>(got) < size &&
      svg_prologue_open({head, static_cast<std::size_t>(got)})) {
    // An SVG whose comments or document type run on past the first bytes: read on for its root.
    std::vector<std::uint8_t> more(std::min<std::uint64_t>(size, kSvgPrologueBytes));
    // From offset 0 again, so that the sniff sees the prologue from its beginning.
    const ssize_t all = read_at(fd.get(), more.data(), more.size(), 0);
    if (all < 0) return system_error(path, errno);
    kind = sniff_image({more.data(), static_cast<std::size_t>(all)});
  }
  if (kind == ImageKind::Unknown) return refusal(ImageErrorKind::NotImage, path + ": not an image");
  FileStamp stamp;
  stamp.size = size;
  // Widened to 64 bits before the multiplication, whatever the width of tv_sec: 5 s and 20 ns give
  // 5'000'000'020.
  stamp.mtime_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.kind = kind;
  stamp.ctime_ns =
      static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  return {std::make_unique<PosixImage>(path, std::move(fd), stamp), {}};
}

class PosixImageFiles final : public ImageFiles {
 public:
  explicit PosixImageFiles(std::string cache_home) : cache_home_(std::move(cache_home)) {}

  Opened open(const std::string& path, std::uint64_t max_bytes) override {
    return open_image(path, max_bytes);
  }

  std::optional<Bytes> desktop_thumbnail(const std::string& path, const FileStamp& stamp, int box,
                                         std::size_t max_bytes) override {
    if (cache_home_.empty()) return std::nullopt;
    // Looked up by whole seconds: 5'900'000'000 ns is passed as 5.
    const auto found =
        thumbnail_cache_lookup(path, stamp.mtime_ns / 1'000'000'000, box, cache_home_, stamp.size);
    if (!found) return std::nullopt;
    // The thumbnail goes through the same checks as an original, under its own size limit; a
    // failure of any kind becomes nullopt, and the image service then turns to its other sources.
    Opened png = open_image(*found, max_bytes);
    if (!png.file) return std::nullopt;
    auto bytes = png.file->read_whole();
    if (!bytes) return std::nullopt;
    return std::move(bytes.value());
  }

 private:
  const std::string cache_home_;
};

}  // namespace

std::unique_ptr<ImageFiles> posix_image_files(std::string cache_home) {
  return std::make_unique<PosixImageFiles>(std::move(cache_home));
}

}  // namespace pellory::images
