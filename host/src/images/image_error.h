// What went wrong with an image request, as a kind the caller branches on and a text the page
// shows (the path first, then what is wrong with it).
#pragma once

#include <string>

namespace pellory::images {

enum class ImageErrorKind {
  System,          // the system said no (`os_code`): no such file, no permission, ...
  NotRegularFile,  // a folder, FIFO or device named like an image
  NotImage,        // does not start like any image
  FileTooLarge,    // more bytes than any image the viewer shows
  ImageTooLarge,   // more pixels than the viewer decodes
  Undecodable,     // starts like an image, but does not decode
  ReadFailed,      // opened, then reading it failed
  Withdrawn,       // the page let go of the request before it ran
  Unsupported,     // a request this build does not answer
};

struct ImageError {
  ImageErrorKind kind = ImageErrorKind::System;
  std::string text;
  int os_code = 0;  // the system's error number, for System
};

}  // namespace pellory::images
