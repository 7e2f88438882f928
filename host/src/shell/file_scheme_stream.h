// An input stream over part of an open regular file: `length` bytes from `offset`, read with
// pread as the web view asks for them, so a file is never held in memory whole. Takes the fd.
#pragma once

#include <gio/gio.h>

#include <cstdint>

namespace pellory::shell {

GInputStream* file_range_stream_new(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace pellory::shell
