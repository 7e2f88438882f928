// Process entry: hands over to the host's start-up with the shipped page.
#include <malloc.h>

#include "lib/app/embedded_page.h"
#include "lib/app/startup.h"
#include "shell/app.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Decoded images are megabytes each and made on many threads. glibc raises its mmap threshold
  // after the first such buffer is freed, so later ones stay in the threads' arenas once freed:
  // 28 MiB of the host's memory a few seconds after start-up. A fixed threshold hands them back.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  pellory::shell::GtkAppBuilder builder(argc, argv);
  return pellory::start(builder, pellory::shipped_page());
}
