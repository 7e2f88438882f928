#include "lib/app_config.h"

namespace pellory::config {

std::string_view content_security_policy() {
  return "default-src 'self'; "
         "img-src 'self' pellory-file: blob: data:; "
         // The page fetches screen-sized renditions to read the original's size from headers.
         "connect-src 'self' pellory-file:; "
         "style-src 'self' 'unsafe-inline'; "
         "script-src 'self'";
}

WindowConfig main_window() {
  WindowConfig c;
  c.label = "main";
  return c;
}

}  // namespace pellory::config
