#include "shell/instance_lock.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace pellory::shell {

std::optional<InstanceLock> InstanceLock::take(const std::string& app_id) {
  // The runtime folder is the user's own (mode 0700); GLib falls back to the cache folder.
  const std::string path = std::string(g_get_user_runtime_dir()) + "/" + app_id + ".lock";
  // Not inherited by the web processes: the lock ends with this process.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return InstanceLock(fd);
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pellory::shell
