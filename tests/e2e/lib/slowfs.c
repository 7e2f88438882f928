// A read-only mirror of a folder whose directory opens take a given time: a mount as slow as a
// far network share, for the tests of windows that must not freeze while one of them lists it.
//   slowfs SOURCE MOUNTPOINT DELAY_MS LOG
// Runs in the foreground, single-threaded; each directory open appends "opendir <path>" to LOG
// before it waits. Unmount with `fusermount3 -u MOUNTPOINT`.
#define FUSE_USE_VERSION 35
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char* source;
static long delay_ms;
static FILE* log_file;  // opened before FUSE moves to "/"

static void real_path(char out[PATH_MAX], const char* path) {
  snprintf(out, PATH_MAX, "%s%s", source, path);
}

static void* on_init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
  (void)conn;
  // Nothing cached: every look at the mount reaches us.
  cfg->attr_timeout = 0;
  cfg->entry_timeout = 0;
  cfg->negative_timeout = 0;
  return NULL;
}

static int on_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  char p[PATH_MAX];
  real_path(p, path);
  return lstat(p, st) == 0 ? 0 : -errno;
}

static int on_opendir(const char* path, struct fuse_file_info* fi) {
  (void)fi;
  fprintf(log_file, "opendir %s\n", path);
  fflush(log_file);
  struct timespec wait = {delay_ms / 1000, (delay_ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
  return 0;
}

static int on_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  char p[PATH_MAX];
  real_path(p, path);
  DIR* dir = opendir(p);
  if (dir == NULL) return -errno;
  struct dirent* e;
  while ((e = readdir(dir)) != NULL) {
    struct stat st = {0};
    st.st_ino = e->d_ino;
    st.st_mode = (mode_t)DTTOIF(e->d_type);
    if (fill(buf, e->d_name, &st, 0, 0)) break;
  }
  closedir(dir);
  return 0;
}

static int on_open(const char* path, struct fuse_file_info* fi) {
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  char p[PATH_MAX];
  real_path(p, path);
  int fd = open(p, O_RDONLY);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int on_read(const char* path, char* buf, size_t size, off_t offset,
                   struct fuse_file_info* fi) {
  (void)path;
  ssize_t n = pread((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int on_release(const char* path, struct fuse_file_info* fi) {
  (void)path;
  close((int)fi->fh);
  return 0;
}

static const struct fuse_operations ops = {
    .getattr = on_getattr,
    .open = on_open,
    .read = on_read,
    .release = on_release,
    .opendir = on_opendir,
    .readdir = on_readdir,
    .init = on_init,
};

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s SOURCE MOUNTPOINT DELAY_MS LOG\n", argv[0]);
    return 2;
  }
  static char resolved[PATH_MAX];
  if (realpath(argv[1], resolved) == NULL) {
    perror(argv[1]);
    return 2;
  }
  source = resolved;
  delay_ms = strtol(argv[3], NULL, 10);
  log_file = fopen(argv[4], "a");
  if (log_file == NULL) {
    perror(argv[4]);
    return 2;
  }
  char* fuse_argv[] = {argv[0], "-f", "-s", "-o", "ro,default_permissions", argv[2], NULL};
  return fuse_main(6, fuse_argv, &ops, NULL);
}
