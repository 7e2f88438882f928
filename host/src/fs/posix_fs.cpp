// The POSIX backend of the file-system seam (Linux).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fs/fs.h"
#include "fs/posix_entry.h"
#include "fs/read_loop.h"
#include "lib/base/os_error.h"
#include "lib/base/utf8.h"
#include "lib/folders/content_version.h"

namespace pellory::fs {
namespace {

// FUSE_SUPER_MAGIC from <linux/magic.h>, spelled out to keep kernel headers out.
constexpr long kFuseMagic = 0x65735546;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

DirEntry::Type type_of_mode(mode_t mode) {
  if (S_ISLNK(mode)) return DirEntry::Type::Link;
  if (S_ISDIR(mode)) return DirEntry::Type::Directory;
  if (S_ISREG(mode)) return DirEntry::Type::File;
  return DirEntry::Type::Other;  // FIFOs, sockets, devices: reading them could block the page
}

DirEntry::Type type_of_dtype(unsigned char d_type) {
  switch (d_type) {
    case DT_LNK:
      return DirEntry::Type::Link;
    case DT_DIR:
      return DirEntry::Type::Directory;
    case DT_REG:
      return DirEntry::Type::File;
    default:
      return DirEntry::Type::Other;
  }
}

}  // namespace

bool describe_entry(int dirfd, const char* name, unsigned char d_type, bool on_fuse,
                    const WantsDetails& wants_details, DirEntry& entry) {
  entry.name = name;
  entry.name_valid = valid_utf8(entry.name);
  entry.type = type_of_dtype(d_type);
  // Folders, links and unwanted files cost no call; a name the listing drops is not looked at.
  const bool unknown = d_type == DT_UNKNOWN;
  if (!entry.name_valid ||
      !(unknown || (entry.type == DirEntry::Type::File && wants_details(entry.name)))) {
    return true;
  }
  struct stat st {};
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;  // errno says why
  entry.type = type_of_mode(st.st_mode);
  if (entry.type == DirEntry::Type::File) {
    entry.size = static_cast<std::uint64_t>(st.st_size);
    // Linux has no "content is elsewhere" bit. A file on a FUSE file system (cloud sync clients
    // mount one) that shows a size but has no blocks allocated has not been fetched yet: it is
    // remote. Ordinary sparse files on other file systems are not.
    entry.remote = on_fuse && st.st_size > 0 && st.st_blocks == 0;
    entry.version = content_version({
        static_cast<std::uint64_t>(st.st_size),
        std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
        std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec,
        static_cast<std::uint64_t>(st.st_ino),
    });
  }
  return true;
}

std::optional<Attributes> attributes(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as that folder, like the target itself.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Attributes{S_ISDIR(st.st_mode), S_ISREG(st.st_mode)};
}

std::optional<std::int64_t> folder_stamp(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode)) {
    std::optional<std::string> up = parent(path);
    if (!up || ::stat(up->c_str(), &st) != 0) return std::nullopt;
  }
  return std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::optional<std::string> enumerate(const std::string& folder,
                                     const std::function<void(const DirEntry&)>& sink) {
  return enumerate(
      folder, [](std::string_view) { return true; }, sink);
}

std::optional<std::string> enumerate(const std::string& folder, const WantsDetails& wants_details,
                                     const std::function<void(const DirEntry&)>& sink) {
  // An empty folder path is relative to the working directory, as it is on Windows.
  DirHandle dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return error_text(errno);
  const int fd = ::dirfd(dir.get());

  // Whether files here can be remote (see describe_entry): one statfs per folder.
  struct statfs sfs {};
  const bool on_fuse = ::fstatfs(fd, &sfs) == 0 && static_cast<long>(sfs.f_type) == kFuseMagic;

  // A folder that can be read but not searched (r without x) gives its names and nothing
  // more: no entry can be examined. Listing it as empty would hide why; it fails instead.
  int denied = 0;
  drain_directory([&] {
    errno = 0;
    const dirent* d = ::readdir(dir.get());
    if (d == nullptr) return errno == 0 ? ReadStep::End : ReadStep::Failed;
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
      return ReadStep::Entry;
    }
    DirEntry entry;
    if (!describe_entry(fd, name, d->d_type, on_fuse, wants_details, entry)) {
      if (errno != EACCES) return ReadStep::Entry;  // vanished in between: skipped
      denied = errno;
      return ReadStep::End;
    }
    sink(entry);
    return ReadStep::Entry;
  });
  if (denied != 0) return error_text(denied);
  return std::nullopt;
}

std::string final_path(const std::string& path) {
  if (path.empty()) return path;
  std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
  return resolved ? std::string(resolved.get()) : path;
}

std::string entry_final_path(const std::string& folder, const std::string& final_folder,
                             std::string_view name) {
  // The final path of a plain entry (not a link) in a resolved folder is that folder joined
  // with its name: the same text realpath would give, without walking the whole path again.
  if (!final_folder.empty() && final_folder.front() == '/') return join(final_folder, name);
  return final_path(join(folder, name));
}

std::optional<std::string> parent(const std::string& path) {
  // Lexical: trailing separators and "." components are no components of their own.
  std::string_view p = path;
  for (;;) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    if (p == "/" || p.empty()) return std::nullopt;
    const auto slash = p.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
    if (last != "." || slash == std::string_view::npos) break;
    p = p.substr(0, slash + 1);
  }
  const auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return std::string();  // a bare name: the working folder
  std::string_view head = p.substr(0, slash);
  while (head.size() > 1 && head.back() == '/') head.remove_suffix(1);
  if (head.empty()) return std::string("/");
  return std::string(head);
}

std::string join(const std::string& folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out = folder;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string error_text(int code) {
  char buffer[256];
  // The GNU strerror_r returns the message, which need not be in `buffer`.
  const char* message = ::strerror_r(code, buffer, sizeof buffer);
  return os_error_text(message, code);
}

}  // namespace pellory::fs
