// A real temporary folder tree for the host tests, removed with everything in it.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pellory::testing {

// The constructor makes a uniquely named folder, and the methods that create entries take paths
// relative to it, throwing std::runtime_error when a step fails. Parents are not made on the way,
// so dir("a") has to come before file("a/b"). The destructor deletes the tree, and copying is off
// because two owners would remove the same folder.
class TempTree {
 public:
  TempTree() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X's, so the string
    // must be writable.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/pellory-test-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // In final form (no link on the way), as the listing and the hand-off give paths back.
    char* real = ::realpath(templ.c_str(), nullptr);
    root_ = real != nullptr ? real : templ;
    std::free(real);
  }
  ~TempTree() {
    // Permissions a test took away would stop the removal.
    ::nftw(root_.c_str(), &restore_mode, 16, FTW_PHYS);
    ::nftw(root_.c_str(), &remove_one, 16, FTW_DEPTH | FTW_PHYS);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view rel) const { return root_ + "/" + std::string(rel); }

  std::string dir(std::string_view rel) const {
    const std::string p = path(rel);
    if (::mkdir(p.c_str(), 0755) != 0) throw std::runtime_error("mkdir " + p);
    return p;
  }
  std::string file(std::string_view rel, std::string_view content = "") const {
    const std::string p = path(rel);
    // With O_EXCL a name used twice is an error, not a silent reuse.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("create " + p);
    const bool ok =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("write " + p);
    return p;
  }
  // The target is stored as given, not placed under the root, and need not exist.
  std::string link(std::string_view target, std::string_view rel) const {
    const std::string p = path(rel);
    if (::symlink(std::string(target).c_str(), p.c_str()) != 0) {
      throw std::runtime_error("symlink " + p);
    }
    return p;
  }
  std::string fifo(std::string_view rel) const {
    const std::string p = path(rel);
    if (::mkfifo(p.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + p);
    return p;
  }

 private:
  static int restore_mode(const char* p, const struct stat* st, int type, FTW*) {
    // Owner rights are added to the mode already there: 0500 becomes 0700.
    if (type == FTW_D || type == FTW_DNR) ::chmod(p, (st->st_mode & 07777) | 0700);
    return 0;
  }
  // Returning 0 even when a removal fails lets the walk go on to the remaining entries.
  static int remove_one(const char* p, const struct stat*, int, FTW*) {
    ::remove(p);
    return 0;
  }

  std::string root_;
};

}  // namespace pellory::testing
