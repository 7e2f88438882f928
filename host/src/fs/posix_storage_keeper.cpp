#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fs/storage_keeper.h"

namespace pellory::fs {
namespace {

constexpr std::string_view kStore = ".localstorage";
constexpr std::string_view kKept = ".kept";
constexpr std::string_view kPartial = ".kept.new";

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool regular_file(const std::string& path, struct stat& st) {
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The 16-byte header every SQLite 3 database begins with.
bool is_sqlite_file(const std::string& path) {
  FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (file.fd < 0) return false;
  std::array<char, 16> header{};
  constexpr char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes
  return ::read(file.fd, header.data(), header.size()) == 16 &&
         std::memcmp(header.data(), kMagic, 16) == 0;
}

// "<store>.kept" becomes a second name of "<store>", replacing an older one in one step.
void keep(const std::string& store) {
  struct stat live {
  }, kept{};
  if (!regular_file(store, live)) return;
  const std::string kept_path = store + std::string(kKept);
  if (regular_file(kept_path, kept) && kept.st_dev == live.st_dev && kept.st_ino == live.st_ino) {
    return;
  }
  const std::string partial = store + std::string(kPartial);
  ::unlink(partial.c_str());
  if (::link(store.c_str(), partial.c_str()) != 0) return;
  if (::rename(partial.c_str(), kept_path.c_str()) != 0) ::unlink(partial.c_str());
}

// "<store>" is gone: "<store>.kept" takes its name again.
void restore(const std::string& store) {
  const std::string kept_path = store + std::string(kKept);
  struct stat st {};
  if (!regular_file(kept_path, st) || !is_sqlite_file(kept_path)) return;
  // Deleted along with the database as a rule; any left over belong to no database now.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    ::unlink((store + suffix).c_str());
  }
  (void)::link(kept_path.c_str(), store.c_str());
}

// `name` ends with the store's suffix followed by `tail`. Compared in place: GCC 12 at -O3 warns
// (falsely) about the temporary a concatenated suffix would need.
bool ends_with_store_and(std::string_view name, std::string_view tail) {
  if (!name.ends_with(tail)) return false;
  name.remove_suffix(tail.size());
  return name.ends_with(kStore);
}

}  // namespace

void keep_local_storage(const std::string& folder) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return;
  std::vector<std::string> stores;
  std::vector<std::string> kept;
  while (const dirent* d = ::readdir(dir.get())) {
    const std::string_view name = d->d_name;
    if (name.ends_with(kStore) && name.size() > kStore.size()) {
      stores.emplace_back(name);
    } else if (ends_with_store_and(name, kKept)) {
      kept.emplace_back(name.substr(0, name.size() - kKept.size()));
    } else if (ends_with_store_and(name, kPartial)) {
      ::unlinkat(::dirfd(dir.get()), d->d_name, 0);  // left by an interrupted start
    }
  }
  const std::string base = folder + "/";
  for (const std::string& name : kept) {
    struct stat st {};
    if (::lstat((base + name).c_str(), &st) != 0 && errno == ENOENT) restore(base + name);
  }
  for (const std::string& name : stores) keep(base + name);
}

}  // namespace pellory::fs
