// A test file system that shows a folder read-only and makes chosen files look remote (not yet
// downloaded): their real size with no allocated blocks, as a cloud-sync client reports them.
// Every open and read is logged, so a test can tell which files a program touched. An optional
// delay before each call makes a slow mount.
//
//   pellory-remotefs SOURCE MOUNTPOINT --log FILE [--remote GLOB]... [--delay-ms N]
//
// Runs in the foreground until SIGTERM or SIGINT, then unmounts. Log lines:
//   open /name
//   read /name OFFSET SIZE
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

static void pause_call(void) {
  if (delay_ms <= 0) return;
  struct timespec t = {delay_ms / 1000, (delay_ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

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
    .readdir = fs_readdir,
};

static int usage(void) {
  fprintf(stderr,
          "usage: pellory-remotefs SOURCE MOUNTPOINT --log FILE [--remote GLOB]... "
          "[--delay-ms N]\n");
  return 2;
}

int main(int argc, char** argv) {
  const char* positional[2] = {NULL, NULL};
  int npositional = 0;
  const char* log_path = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      log_path = argv[++i];
    } else if (strcmp(argv[i], "--remote") == 0 && i + 1 < argc) {
      if (remote_count == kMaxRemote) return usage();
      remote_globs[remote_count++] = argv[++i];
    } else if (strcmp(argv[i], "--delay-ms") == 0 && i + 1 < argc) {
      char* end;
      delay_ms = strtol(argv[++i], &end, 10);
      if (*end != '\0' || delay_ms < 0) return usage();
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
  // Foreground, so SIGTERM to this process unmounts; read-only.
  char* fuse_argv[] = {argv[0], (char*)positional[1], "-f", "-o", "ro,fsname=pellory-remotefs",
                       NULL};
  return fuse_main(5, fuse_argv, &kOps, NULL);
}
