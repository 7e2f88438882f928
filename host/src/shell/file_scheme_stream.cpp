/*
 * A GInputStream over one byte range of an open file, so that a body is read piece by piece
 * instead of being loaded whole. file_range_stream_new takes over the descriptor, each read moves
 * the offset on and lowers the remaining count by the same number, and closing or finalizing the
 * stream closes the file.
 */
#include "shell/file_scheme_stream.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>

namespace {

struct FileRangeStream {
  // Must stay first: GObject treats a pointer to the instance as one to its parent.
  GInputStream parent;
  // Owned by the stream; -1 before it is set and after closing.
  int fd;
  std::uint64_t offset;
  std::uint64_t remaining;
};

struct FileRangeStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(FileRangeStream, file_range_stream, G_TYPE_INPUT_STREAM)

FileRangeStream* self_of(GInputStream* stream) {
  return G_TYPE_CHECK_INSTANCE_CAST(stream, file_range_stream_get_type(), FileRangeStream);
}

// Runs on GIO's worker thread for the web view's asynchronous reads.
gssize range_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                  GError** error) {
  FileRangeStream* self = self_of(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  // With 100 bytes remaining, a read of 4096 asks for 100, and the next one returns 0, the end of
  // the stream.
  const gsize want = static_cast<gsize>(std::min<std::uint64_t>(count, self->remaining));
  if (want == 0) return 0;
  ssize_t n;
  do {
    n = pread(self->fd, buffer, want, static_cast<off_t>(self->offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // Saved at once, since later calls may change errno.
    const int code = errno;
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(code), g_strerror(code));
    return -1;
  }
  if (n == 0) {
    // The file got shorter since it was opened: end here.
    self->remaining = 0;
    return 0;
  }
  self->offset += static_cast<std::uint64_t>(n);
  self->remaining -= static_cast<std::uint64_t>(n);
  return n;
}

gboolean range_close(GInputStream* stream, GCancellable*, GError**) {
  FileRangeStream* self = self_of(stream);
  if (self->fd >= 0) {
    close(self->fd);
    self->fd = -1;
  }
  return TRUE;
}

void range_finalize(GObject* object) {
  FileRangeStream* self = self_of(G_INPUT_STREAM(object));
  // range_close leaves -1 behind, so a closed descriptor is not closed twice.
  if (self->fd >= 0) close(self->fd);
  G_OBJECT_CLASS(file_range_stream_parent_class)->finalize(object);
}

void file_range_stream_class_init(FileRangeStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = range_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = range_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = range_close;
}

void file_range_stream_init(FileRangeStream* self) {
  self->fd = -1;
  self->offset = 0;
  self->remaining = 0;
}

}  // namespace

namespace pellory::shell {

GInputStream* file_range_stream_new(int fd, std::uint64_t offset, std::uint64_t length) {
  auto* self = static_cast<FileRangeStream*>(g_object_new(file_range_stream_get_type(), nullptr));
  self->fd = fd;
  self->offset = offset;
  self->remaining = length;
  return G_INPUT_STREAM(self);
}

}  // namespace pellory::shell
