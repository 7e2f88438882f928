// A test file system that shows a folder read-only, for the tests of remote and slow folders.
// It makes chosen files look remote (not yet downloaded): their real size with no allocated
// blocks, as a cloud-sync client reports them. Every open and read is logged, so a test can tell
// which files a program touched. It can also be slow: a delay before every call, or only before
// directory opens (a far network share that takes seconds to list a folder).
//
//   pellory-remotefs SOURCE MOUNTPOINT --log FILE [--remote GLOB]... [--delay-ms N]
//                    [--dir-delay-ms N] [--serial]
//
//   --delay-ms N      waits N ms before every call
//   --dir-delay-ms N  logs each directory open, then waits N ms before answering it
//   --serial          answers one call at a time (a slow call holds up every other)
//
// Nothing is cached by the kernel: every look at the mount reaches this program. Runs in the
// foreground until SIGTERM or SIGINT, then unmounts. Log lines:
//   open /name
//   read /name OFFSET SIZE
//   opendir /name        (with --dir-delay-ms only, before the wait)
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <fuse.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kMaxRemote = 64 };

static char source[PATH_MAX];
static FILE* log_file;
static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;
static const char* remote_globs[kMaxRemote];
static int remote_count;
static long delay_ms;
static long dir_delay_ms;

static void log_line(const char* format, ...) {
  pthread_mutex_lock(&log_lock);
  va_list args;
  va_start(args, format);
  vfprintf(log_file, format, args);
  va_end(args);
  fputc('\n', log_file);
  fflush(log_file);
  pthread_mutex_unlock(&log_lock);
}

static void wait_ms(long ms) {
  if (ms <= 0) return;
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

static void pause_call(void) { wait_ms(delay_ms); }

// The path in the source folder; fails (ENAMETOOLONG) instead of cutting it short.
static int real_path(const char* path, char* out) {
  int n = snprintf(out, PATH_MAX, "%s%s", source, path);
  return n < 0 || n >= PATH_MAX ? -ENAMETOOLONG : 0;
}

static int is_remote(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  for (int i = 0; i < remote_count; ++i) {
    if (fnmatch(remote_globs[i], name, 0) == 0) return 1;
  }
  return 0;
}

static int fs_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  pause_call();
  char real[PATH_MAX];
  int rc = real_path(path, real);
  if (rc != 0) return rc;
  if (lstat(real, st) != 0) return -errno;
  if (S_ISREG(st->st_mode) && is_remote(path)) st->st_blocks = 0;
  return 0;
}

static int fs_readlink(const char* path, char* buffer, size_t size) {
  pause_call();
  char real[PATH_MAX];
  int rc = real_path(path, real);
  if (rc != 0) return rc;
  ssize_t n = readlink(real, buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}

static void* fs_init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
  (void)conn;
  cfg->attr_timeout = 0;
  cfg->entry_timeout = 0;
  cfg->negative_timeout = 0;
  return NULL;
}

static int fs_opendir(const char* path, struct fuse_file_info* fi) {
  (void)fi;
  if (dir_delay_ms > 0) {
    log_line("opendir %s", path);
    wait_ms(dir_delay_ms);
  }
  pause_call();
  return 0;
}

static int fs_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  pause_call();
  char real[PATH_MAX];
  int rc = real_path(path, real);
  if (rc != 0) return rc;
  DIR* dir = opendir(real);
  if (dir == NULL) return -errno;
  struct dirent* e;
  while ((e = readdir(dir)) != NULL) {
    struct stat st = {0};
    st.st_ino = e->d_ino;
    st.st_mode = (mode_t)DTTOIF(e->d_type);
    if (fill(buffer, e->d_name, &st, 0, 0) != 0) break;
  }
  closedir(dir);
  return 0;
}

static int fs_open(const char* path, struct fuse_file_info* fi) {
  log_line("open %s", path);
  pause_call();
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  char real[PATH_MAX];
  int rc = real_path(path, real);
  if (rc != 0) return rc;
  int fd = open(real, O_RDONLY);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int fs_read(const char* path, char* buffer, size_t size, off_t offset,
                   struct fuse_file_info* fi) {
  log_line("read %s %lld %zu", path, (long long)offset, size);
  pause_call();
  ssize_t n = pread((int)fi->fh, buffer, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int fs_release(const char* path, struct fuse_file_info* fi) {
  (void)path;
  close((int)fi->fh);
  return 0;
}

static const struct fuse_operations kOps = {
    .getattr = fs_getattr,
    .readlink = fs_readlink,
    .open = fs_open,
    .read = fs_read,
    .release = fs_release,
    .opendir = fs_opendir,
    .readdir = fs_readdir,
    .init = fs_init,
};

static int usage(void) {
  fprintf(stderr,
          "usage: pellory-remotefs SOURCE MOUNTPOINT --log FILE [--remote GLOB]... "
          "[--delay-ms N] [--dir-delay-ms N] [--serial]\n");
  return 2;
}

static int read_ms(const char* text, long* out) {
  char* end;
  errno = 0;
  *out = strtol(text, &end, 10);
  return end != text && *end == '\0' && errno == 0 && *out >= 0;
}

int main(int argc, char** argv) {
  const char* positional[2] = {NULL, NULL};
  int serial = 0;
  int npositional = 0;
  const char* log_path = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      log_path = argv[++i];
    } else if (strcmp(argv[i], "--remote") == 0 && i + 1 < argc) {
      if (remote_count == kMaxRemote) return usage();
      remote_globs[remote_count++] = argv[++i];
    } else if (strcmp(argv[i], "--delay-ms") == 0 && i + 1 < argc) {
      if (!read_ms(argv[++i], &delay_ms)) return usage();
    } else if (strcmp(argv[i], "--dir-delay-ms") == 0 && i + 1 < argc) {
      if (!read_ms(argv[++i], &dir_delay_ms)) return usage();
    } else if (strcmp(argv[i], "--serial") == 0) {
      serial = 1;
    } else if (argv[i][0] != '-' && npositional < 2) {
      positional[npositional++] = argv[i];
    } else {
      return usage();
    }
  }
  if (npositional != 2 || log_path == NULL) return usage();
  if (realpath(positional[0], source) == NULL) {
    perror(positional[0]);
    return 1;
  }
  log_file = fopen(log_path, "a");
  if (log_file == NULL) {
    perror(log_path);
    return 1;
  }
  // Foreground, so SIGTERM to this process unmounts; read-only, with the kernel checking the
  // mirrored modes.
  char* fuse_argv[] = {argv[0], (char*)positional[1], "-f", "-o",
                       "ro,default_permissions,fsname=pellory-remotefs", "-s", NULL};
  return fuse_main(serial ? 6 : 5, fuse_argv, &kOps, NULL);
}
