/*
 * Opens a path only when it leads to a regular file within the size limit whose bytes sniff as an
 * image, then reads through that same descriptor. open_image_file makes the checks and records
 * size, time and kind in an ImageFile; the readers take that size as their upper bound. Reads go
 * through read_at with explicit offsets, so none depends on the file position.
 */
#include "shell/image_file.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "lib/os_error.h"

namespace pellory::shell {

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// The code comes in by value because building the texts may change errno.
OpenResult system_error(const std::string& path, int code) {
  return {std::nullopt, {g_io_error_from_errno(code), os_error_text(path, g_strerror(code), code)}};
}

OpenResult refusal(int code, std::string text) {
  return {std::nullopt, {code, std::move(text)}};
}

// pread until `n` bytes or the end of the file.
ssize_t read_at(int fd, std::uint8_t* out, std::size_t n, std::uint64_t offset) {
  std::size_t done = 0;
  // One pread may give less than asked: 60 of 100 bytes leads to another for 40 at offset + 60. A
  // result below `n` therefore means the file ended.
  while (done < n) {
    const ssize_t got = pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

OpenResult open_image_file(const std::string& path, std::uint64_t max_bytes) {
  // Look before opening, open without blocking, and look again at what was opened, in case the
  // name changed hands in between.
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return system_error(path, errno);
  if (!S_ISREG(info.st_mode))
    return refusal(G_IO_ERROR_NOT_REGULAR_FILE, path + ": not a regular file");
  Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return system_error(path, errno);
  if (fstat(fd.get(), &info) != 0) return system_error(path, errno);
  if (!S_ISREG(info.st_mode))
    return refusal(G_IO_ERROR_NOT_REGULAR_FILE, path + ": not a regular file");
  // `info` now holds fstat's answer, so size and time are those of the open file, not of what the
  // name led to at first.
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > max_bytes) {
    return refusal(G_IO_ERROR_INVALID_DATA,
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
    // Starts at 0 again, so sniff_image sees the document from its beginning.
    const ssize_t all = read_at(fd.get(), more.data(), more.size(), 0);
    if (all < 0) return system_error(path, errno);
    kind = sniff_image({more.data(), static_cast<std::size_t>(all)});
  }
  if (kind == ImageKind::Unknown) return refusal(G_IO_ERROR_INVALID_DATA, path + ": not an image");
  ImageFile file;
  file.fd = std::move(fd);
  file.size = size;
  file.mtime_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  file.kind = kind;
  return {std::move(file), {}};
}

Result<std::vector<std::uint8_t>> read_whole(const ImageFile& file, const std::string& path) {
  return read_head(file, static_cast<std::size_t>(file.size), path);
}

Result<std::vector<std::uint8_t>> read_head(const ImageFile& file, std::size_t n,
                                            const std::string& path) {
  // Asking for 256 KiB of a 10-byte file allocates 10 bytes. The resize below trims further if the
  // file has shrunk since.
  std::vector<std::uint8_t> bytes(std::min<std::size_t>(n, file.size));
  const ssize_t got = read_at(file.fd.get(), bytes.data(), bytes.size(), 0);
  if (got < 0) {
    const int code = errno;
    return Error{os_error_text(path, g_strerror(code), code)};
  }
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

// The content must still sniff as an image. The limit is checked at opening, so the read never
// allocates more than `max_bytes`.
Result<std::vector<std::uint8_t>> read_small_file(const std::string& path, std::size_t max_bytes) {
  OpenResult opened = open_image_file(path, max_bytes);
  if (!opened.file) return Error{opened.error.text};
  return read_whole(*opened.file, path);
}

}  // namespace pellory::shell
