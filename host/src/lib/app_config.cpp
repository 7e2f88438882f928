#include "lib/app_config.h"

namespace pellory::config {

std::string_view content_security_policy() {
  return "default-src 'self'; "
         "img-src 'self' pellory-file: blob: data:; "
         // Renditions are fetched to read their natural size from the answer's headers.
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
