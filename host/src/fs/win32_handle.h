// Owners of Win32 handles, each closed by its own function.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace pellory::fs::win32 {

// A kernel handle from CreateFileW; INVALID_HANDLE_VALUE means none.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// An enumeration from FindFirstFileExW; INVALID_HANDLE_VALUE means none.
class FindHandle {
 public:
  explicit FindHandle(HANDLE h) : h_(h) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (valid()) FindClose(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Memory the system allocated with LocalAlloc (CommandLineToArgvW's array).
struct LocalFreeDeleter {
  void operator()(void* p) const { LocalFree(static_cast<HLOCAL>(p)); }
};
template <typename T>
using LocalPtr = std::unique_ptr<std::remove_pointer_t<T>, LocalFreeDeleter>;

}  // namespace pellory::fs::win32
