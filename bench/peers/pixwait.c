/* pixwait: times how long a viewer takes to put known pixels on screen.
 *
 *   pixwait exec RRGGBB TIMEOUT_MS -- PROGRAM ARGS...
 *       Starts PROGRAM in a session of its own and waits until the patch at the centre of the
 *       active window shows the colour. Prints "start EPOCH-SECONDS" and "pid PID", then one
 *       line per event ("mapped MS", "title MS TEXT", "pixels MS") with milliseconds since the
 *       exec, and
 *       leaves the program running: the caller measures it and ends it.
 *   pixwait key KEYSYM RRGGBB TIMEOUT_MS
 *       Presses and releases KEYSYM through XTest and prints "pixels MS" once the colour shows.
 *   pixwait press KEYSYM
 *       Presses and releases KEYSYM through XTest and returns at once (for stepping through
 *       images whose colours are not known).
 *   pixwait sharp KEYSYM TIMEOUT_MS
 *       Presses KEYSYM (a zoom to 1:1) and prints "pixels MS" once the patch at the centre shows
 *       a one-pixel checkerboard as it is: every pixel differs from its right-hand neighbour by
 *       at least SHARP in green. Any scaling or blur averages the checks towards one grey.
 *
 * The colour matches when every channel of every pixel of an 8 x 8 patch lies within a
 * tolerance: JPEG and scaling move solid colours by a few steps. Exit status 1 on a timeout,
 * 2 on a usage or X error. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { PATCH = 8, TOLERANCE = 24, POLL_US = 2000, SHARP = 96 };

/* Windows come and go while we poll: a request about one that just went is no reason to stop. */
static int ignore_x_error(Display *d, XErrorEvent *e) {
  (void)d, (void)e;
  return 0;
}

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int parse_rgb(const char *s, int rgb[3]) {
  unsigned v;
  if (strlen(s) != 6 || sscanf(s, "%6x", &v) != 1) return 0;
  rgb[0] = (v >> 16) & 255, rgb[1] = (v >> 8) & 255, rgb[2] = v & 255;
  return 1;
}

static Window active_window(Display *d, Window root) {
  Atom prop = XInternAtom(d, "_NET_ACTIVE_WINDOW", False), type;
  int format;
  unsigned long n, rest;
  unsigned char *data = NULL;
  Window w = None;
  if (XGetWindowProperty(d, root, prop, 0, 1, False, XA_WINDOW, &type, &format, &n, &rest, &data) ==
          Success &&
      data && n == 1)
    w = *(Window *)data;
  if (data) XFree(data);
  return w;
}

/* The centre of the active window in root coordinates; the screen's centre when none is. */
static void centre(Display *d, Window root, Window w, int *x, int *y) {
  XWindowAttributes a;
  Window child;
  *x = DisplayWidth(d, DefaultScreen(d)) / 2;
  *y = DisplayHeight(d, DefaultScreen(d)) / 2;
  if (w == None || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return;
  XTranslateCoordinates(d, w, root, a.width / 2, a.height / 2, x, y, &child);
}

static int patch_matches(Display *d, Window root, int cx, int cy, const int rgb[3]) {
  XImage *img = XGetImage(d, root, cx - PATCH / 2, cy - PATCH / 2, PATCH, PATCH, AllPlanes, ZPixmap);
  if (!img) return 0;
  int ok = 1;
  for (int y = 0; y < PATCH && ok; y++)
    for (int x = 0; x < PATCH && ok; x++) {
      unsigned long p = XGetPixel(img, x, y);
      int c[3] = {(int)((p & img->red_mask) >> 16), (int)((p & img->green_mask) >> 8),
                  (int)(p & img->blue_mask)};
      for (int i = 0; i < 3; i++)
        if (abs(c[i] - rgb[i]) > TOLERANCE) ok = 0;
    }
  XDestroyImage(img);
  return ok;
}

static int patch_sharp(Display *d, Window root, int cx, int cy) {
  XImage *img = XGetImage(d, root, cx - PATCH / 2, cy - PATCH / 2, PATCH + 1, PATCH, AllPlanes,
                          ZPixmap);
  if (!img) return 0;
  int ok = 1;
  for (int y = 0; y < PATCH && ok; y++)
    for (int x = 0; x < PATCH && ok; x++) {
      int a = (int)((XGetPixel(img, x, y) & img->green_mask) >> 8);
      int b = (int)((XGetPixel(img, x + 1, y) & img->green_mask) >> 8);
      if (abs(a - b) < SHARP) ok = 0;
    }
  XDestroyImage(img);
  return ok;
}

static char *window_title(Display *d, Window w) {
  Atom prop = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long n, rest;
  unsigned char *data = NULL;
  if (XGetWindowProperty(d, w, prop, 0, 1024, False, utf8, &type, &format, &n, &rest, &data) !=
          Success ||
      !data)
    return NULL;
  char *s = strndup((char *)data, n);
  XFree(data);
  return s;
}

/* Polls until the colour shows; on the way reports the window's mapping and title changes. */
static int wait_pixels(Display *d, const int rgb[3], double t0, double timeout_ms, int report) {
  Window root = DefaultRootWindow(d), seen = None, before = active_window(d, root);
  XWindowAttributes a;
  /* The window manager may still name a window that is gone, whose id the new one can reuse. */
  if (before != None && (!XGetWindowAttributes(d, before, &a) || a.map_state != IsViewable))
    before = None;
  char *title = NULL;
  while (now_ms() - t0 < timeout_ms) {
    Window w = active_window(d, root);
    if (report && w != None && w != before && XGetWindowAttributes(d, w, &a) &&
        a.map_state == IsViewable) {
      if (seen == None) printf("mapped %.1f\n", now_ms() - t0);
      seen = w;
      char *t = window_title(d, w);
      if (t && (!title || strcmp(t, title) != 0)) {
        printf("title %.1f %s\n", now_ms() - t0, t);
        free(title);
        title = t;
      } else {
        free(t);
      }
    }
    int x, y;
    centre(d, root, w, &x, &y);
    if (patch_matches(d, root, x, y, rgb)) {
      printf("pixels %.1f\n", now_ms() - t0);
      free(title);
      return 0;
    }
    fflush(stdout);
    usleep(POLL_US);
  }
  free(title);
  printf("timeout %.1f\n", now_ms() - t0);
  return 1;
}

static int usage(void) {
  fprintf(stderr, "usage: pixwait exec RRGGBB TIMEOUT_MS -- PROGRAM ARGS...\n"
                  "       pixwait key KEYSYM RRGGBB TIMEOUT_MS\n"
                  "       pixwait press KEYSYM\n"
                  "       pixwait sharp KEYSYM TIMEOUT_MS\n");
  return 2;
}

int main(int argc, char **argv) {
  int rgb[3];
  if (argc < 2) return usage();
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "pixwait: cannot open display\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  XSetErrorHandler(ignore_x_error);
  if (strcmp(argv[1], "exec") == 0 && argc >= 6 && strcmp(argv[4], "--") == 0) {
    if (!parse_rgb(argv[2], rgb)) return usage();
    double timeout = atof(argv[3]);
    /* The wall clock of the exec lets a caller place other timestamps (strace's) on our scale. */
    struct timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    double t0 = now_ms();
    printf("start %.6f\n", wall.tv_sec + wall.tv_nsec / 1e9);
    pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      setsid();
      dup2(2, 1); /* our standard output carries only the events */
      execvp(argv[5], argv + 5);
      _exit(127);
    }
    signal(SIGCHLD, SIG_IGN); /* the caller reaps nothing: no zombie should outlive us */
    printf("pid %d\n", (int)pid);
    return wait_pixels(d, rgb, t0, timeout, 1);
  }
  if (strcmp(argv[1], "key") == 0 && argc == 5) {
    if (!parse_rgb(argv[3], rgb)) return usage();
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(argv[2]));
    if (!code) return usage();
    double t0 = now_ms();
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
    return wait_pixels(d, rgb, t0, atof(argv[4]), 0);
  }
  if (strcmp(argv[1], "sharp") == 0 && argc == 4) {
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(argv[2]));
    if (!code) return usage();
    Window root = DefaultRootWindow(d);
    double t0 = now_ms(), timeout = atof(argv[3]);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
    while (now_ms() - t0 < timeout) {
      int x, y;
      centre(d, root, active_window(d, root), &x, &y);
      if (patch_sharp(d, root, x, y)) {
        printf("pixels %.1f\n", now_ms() - t0);
        return 0;
      }
      usleep(POLL_US);
    }
    printf("timeout %.1f\n", now_ms() - t0);
    return 1;
  }
  if (strcmp(argv[1], "press") == 0 && argc == 3) {
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(argv[2]));
    if (!code) return usage();
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    return 0;
  }
  return usage();
}
