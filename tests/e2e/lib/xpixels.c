/* Reads screen pixels straight from the X server; much faster than a screenshot tool, so tests
 * and benchmarks can poll for a colour.
 *   xpixels X Y [X Y ...]    prints one "#rrggbb" line per point
 *   xpixels --rect X Y W H   writes W*H*3 bytes of RGB to stdout, rows top to bottom
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void rgb_of(XImage *img, int x, int y, unsigned char out[3]) {
  unsigned long p = XGetPixel(img, x, y);
  out[0] = (p & img->red_mask) >> 16;
  out[1] = (p & img->green_mask) >> 8;
  out[2] = p & img->blue_mask;
}

int main(int argc, char **argv) {
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "xpixels: cannot open display\n");
    return 1;
  }
  Window root = DefaultRootWindow(d);
  if (argc == 6 && strcmp(argv[1], "--rect") == 0) {
    int x = atoi(argv[2]), y = atoi(argv[3]), w = atoi(argv[4]), h = atoi(argv[5]);
    XImage *img = XGetImage(d, root, x, y, w, h, AllPlanes, ZPixmap);
    if (!img) return 1;
    unsigned char *buf = malloc((size_t)w * h * 3);
    for (int j = 0; j < h; j++)
      for (int i = 0; i < w; i++) rgb_of(img, i, j, buf + ((size_t)j * w + i) * 3);
    fwrite(buf, 1, (size_t)w * h * 3, stdout);
    free(buf);
    XDestroyImage(img);
  } else if (argc >= 3 && argc % 2 == 1) {
    for (int a = 1; a + 1 < argc; a += 2) {
      XImage *img = XGetImage(d, root, atoi(argv[a]), atoi(argv[a + 1]), 1, 1, AllPlanes, ZPixmap);
      if (!img) return 1;
      unsigned char c[3];
      rgb_of(img, 0, 0, c);
      printf("#%02x%02x%02x\n", c[0], c[1], c[2]);
      XDestroyImage(img);
    }
  } else {
    fprintf(stderr, "usage: xpixels X Y [X Y ...] | xpixels --rect X Y W H\n");
    return 2;
  }
  XCloseDisplay(d);
  return 0;
}
