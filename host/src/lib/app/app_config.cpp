/*
 * Supplies the configuration values that need code: the build's version, the page's security
 * policy and the main window's settings.
 */
#include "lib/app/app_config.h"

#include <string>

#include "lib/folders/file_url.h"

#ifndef PELLORY_VERSION
#error "PELLORY_VERSION comes from the build: the version of the top-level project()"
#endif

namespace pellory::config {

std::string_view version() {
  return PELLORY_VERSION;
}

std::string_view content_security_policy() {
  // Built on the first call and kept until the process exits, so the returned view stays valid.
  static const std::string policy = [] {
    const std::string files = std::string(kFileScheme) + ":";
    return "default-src 'self'; "
           "img-src 'self' " +
           files +
           " blob: data:; "
           // Renditions are fetched to read their natural size from the answer's headers.
           "connect-src 'self' " +
           files +
           "; "
           "style-src 'self' 'unsafe-inline'; "
           "script-src 'self'";
  }();
  return policy;
}

WindowConfig main_window() {
  WindowConfig c;
  // Must stay equal to the label that make_context permits and the setup step stores the start-up
  // file under.
  c.label = "main";
  return c;
}

}  // namespace pellory::config
