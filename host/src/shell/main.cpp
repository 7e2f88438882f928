// Process entry: names the program for the desktop, then hands over to the host's start-up.
#include <gtk/gtk.h>

#include <string>

#include "lib/app_config.h"
#include "lib/embedded_page.h"
#include "lib/startup.h"
#include "shell/app.h"

int main(int argc, char** argv) {
  // The program name is the first half of every window's WM_CLASS (see GtkAppBuilder::build).
  g_set_prgname(std::string(pellory::config::kIdentifier).c_str());

  pellory::shell::GtkAppBuilder builder(argc, argv);
  return pellory::start(builder, pellory::shipped_page());
}
