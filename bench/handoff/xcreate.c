// Prints "<CLOCK_MONOTONIC ns> <window id>" for every window created as a child of the root
// window, as it happens, so the benchmark times a window's birth without polling.
// "ready" once it listens. Build: cc -O2 -o xcreate xcreate.c -lX11
#include <X11/Xlib.h>
#include <stdio.h>
#include <time.h>

int main(void) {
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != CreateNotify) continue;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    printf("%lld %lu\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec, e.xcreatewindow.window);
    fflush(stdout);
  }
}
