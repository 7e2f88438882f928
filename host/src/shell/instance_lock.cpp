#include "shell/instance_lock.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>
#include <utility>

namespace pellory::shell {

namespace {

// The runtime folder is the user's own (mode 0700); GLib falls back to the cache folder.
std::string runtime_path(const std::string& app_id, const char* suffix) {
  return std::string(g_get_user_runtime_dir()) + "/" + app_id + suffix;
}

}  // namespace

std::string instance_lock_path(const std::string& app_id) {
  return runtime_path(app_id, ".lock");
}

std::string start_lock_path(const std::string& app_id) {
  return runtime_path(app_id, ".start.lock");
}

std::optional<FileLock> FileLock::try_take(const std::string& path) {
  return take_within(path, std::chrono::milliseconds(0));
}

std::optional<FileLock> FileLock::take_within(const std::string& path,
                                              std::chrono::milliseconds wait) {
  // Not inherited by the web processes: a lock ends with this process.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  const auto until = std::chrono::steady_clock::now() + wait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return FileLock(fd);
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pellory::shell
