// Advisory locks on files in the user's runtime folder, which tell starts of the program apart
// before the session bus can. POSIX only, like the rest of this shell.
//
// The instance lock is held by the program's first instance for its life: a start that takes it
// is the only instance of this user for sure and may begin its work before the bus has said so.
// The start lock is held from before the instance lock is tried until the start is registered on
// the bus: launches made at the same moment go through one at a time, so the one that took the
// instance lock is also the one the bus names first. The bus alone still decides; the locks only
// let the first start know sooner.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace pellory::shell {

class FileLock {
 public:
  // The lock of `path` (made if missing), when no other process holds it.
  static std::optional<FileLock> try_take(const std::string& path);
  // The same, waiting up to `wait` for another holder to let go.
  static std::optional<FileLock> take_within(const std::string& path,
                                             std::chrono::milliseconds wait);

  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The paths of the program `app_id`'s instance lock and start lock.
std::string instance_lock_path(const std::string& app_id);
std::string start_lock_path(const std::string& app_id);

}  // namespace pellory::shell
