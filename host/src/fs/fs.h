// The file-system seam used by the folder listing and the hand-off.
// One implementation per platform: posix_fs.cpp (Linux) and win32_fs.cpp (Windows, built with
// mingw and tested under Wine). Paths are UTF-8 text in the platform's own form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pellory::fs {

// What the attribute query of a path says, with links followed.
struct Attributes {
  bool directory = false;     // a directory, and the path itself is not a link
  bool regular_file = false;  // a plain file (not a folder, device, pipe or socket)
};

// Attributes of `path` with links followed; nullopt when they cannot be read (missing, denied).
std::optional<Attributes> attributes(const std::string& path);

// One record of a directory enumeration, classified by the backend from the record alone.
struct DirEntry {
  enum class Type { Directory, Link, File, Other };
  std::string_view name;   // UTF-8; only valid while the callback runs
  bool name_valid = true;  // false when the name is not valid Unicode text
  Type type = Type::Other;
  // Windows attributes; always false on Linux (the core's dot rule covers it there).
  bool hidden_or_system = false;
  std::uint64_t size = 0;
  bool remote = false;  // content lives only in remote storage
  // What identifies the content of a file whose details were read (see WantsDetails): 0 when
  // they were not.
  std::uint64_t version = 0;
};

// A token of the folder that lists `path` (`path` itself when it is a folder, else its parent)
// that changes whenever an entry is added to it, removed from it or renamed in it: the folder's
// last-modified time. nullopt when it cannot be read.
std::optional<std::int64_t> folder_stamp(const std::string& path);

// Enumerates `folder` and calls `sink` once per entry ("." and ".." never reported).
// Returns the system error text ("message (os error N)") when the enumeration cannot start;
// an enumeration whose later reads keep failing still ends.
std::optional<std::string> enumerate(const std::string& folder,
                                     const std::function<void(const DirEntry&)>& sink);

// Which plain files the caller needs `size` and `remote` for, asked with the entry's raw name.
// Where the record does not carry them (POSIX: d_type only), reading them costs a system call per
// entry, so files this refuses come with size 0 and remote false; they are still reported.
// A backend whose records carry both (Windows) may ignore it and call the overload above.
using WantsDetails = std::function<bool(std::string_view name)>;
std::optional<std::string> enumerate(const std::string& folder, const WantsDetails& wants_details,
                                     const std::function<void(const DirEntry&)>& sink);

// The final path of `path` (links resolved, absolute) in the form the page sees (no
// extended-length prefix on Windows); the path unchanged when it cannot be had.
std::string final_path(const std::string& path);

// The path of an entry named `name` in a folder whose final path is `final_folder` and whose
// path as chosen is `folder`, in final form. Backends may resolve it themselves or join.
std::string entry_final_path(const std::string& folder, const std::string& final_folder,
                             std::string_view name);

// Lexical parent: the path less its last component; nullopt at a root or for an empty path.
std::optional<std::string> parent(const std::string& path);

// `folder` joined with `name` by the platform separator (none added after a trailing one).
std::string join(const std::string& folder, std::string_view name);

// "message (os error N)" for a system error code.
std::string error_text(int code);

// The longest path text (UTF-8 bytes) the system could take, and its error for a longer one.
// Windows: 32,767 UTF-16 units of an extended-length path, at most 3 bytes each in UTF-8, and
// ERROR_FILENAME_EXCED_RANGE; Linux: PATH_MAX less its terminating NUL, and ENAMETOOLONG.
#ifdef _WIN32
inline constexpr std::size_t kLongestPath = 32767 * 3;
inline constexpr int kPathTooLong = 206;
#else
inline constexpr std::size_t kLongestPath = 4095;
inline constexpr int kPathTooLong = 36;
#endif

}  // namespace pellory::fs
