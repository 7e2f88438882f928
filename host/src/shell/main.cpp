// Process entry: names the program for the desktop, then hands over to the host's start-up.
#include <gtk/gtk.h>

#include <string>

#include "lib/app_config.h"
#include "lib/embedded_page.h"
#include "lib/startup.h"
#include "shell/app.h"

int main(int argc, char** argv) {
  // Every window's WM_CLASS is ("app.pellory.imageviewer", "app.pellory.imageviewer"): the
  // desktop entry's StartupWMClass names it, so the desktop groups our windows under it.
  const std::string id(pellory::config::kIdentifier);
  g_set_prgname(id.c_str());
  gdk_set_program_class(id.c_str());

  pellory::shell::GtkAppBuilder builder(argc, argv);
  return pellory::start(builder, pellory::shipped_page());
}
