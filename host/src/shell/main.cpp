// Process entry: hands over to the host's start-up with the shipped page.
#include "lib/embedded_page.h"
#include "lib/startup.h"
#include "shell/app.h"

int main(int argc, char** argv) {
  pellory::shell::GtkAppBuilder builder(argc, argv);
  return pellory::start(builder, pellory::shipped_page());
}
