// A lock the program's first instance holds for its life: an advisory lock on a file in the
// user's runtime folder. A start that takes it is the only instance of this user for sure and may
// begin its work before the session bus has said so; a start that cannot take it asks the bus,
// which alone decides which instance is first. POSIX only, like the rest of this shell.
#pragma once

#include <optional>
#include <string>

namespace pellory::shell {

class InstanceLock {
 public:
  // The lock of the program `app_id`, when no other process holds it.
  static std::optional<InstanceLock> take(const std::string& app_id);

  InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace pellory::shell
