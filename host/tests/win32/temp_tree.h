// A scratch folder for tests under Wine, removed with everything in it at the end. Built with
// the Win32 API and extended-length paths so that it can hold folders deeper than 260 units.
#pragma once

#include <windows.h>

#include <string>

#include "fs/win32_handle.h"
#include "fs/win32_text.h"

namespace pellory::test {

class TempTree {
 public:
  TempTree() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    std::wstring base(temp, n);
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    static int serial = 0;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      const std::wstring candidate = base + L"pellory-" + std::to_wstring(GetCurrentProcessId()) +
                                     L"-" + std::to_wstring(++serial);
      if (CreateDirectoryW(candidate.c_str(), nullptr)) root_ = candidate;
    }
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree() {
    if (!root_.empty()) remove_all(L"\\\\?\\" + root_);
  }

  bool ok() const { return !root_.empty(); }
  // The root as a UTF-8 path with backslashes, no trailing separator.
  std::string root() const { return fs::win32::to_utf8(root_).text; }
  std::string path(const std::string& relative) const { return root() + "\\" + relative; }

  // Creates a folder (and its parents) below the root; `relative` uses backslashes.
  bool folder(const std::string& relative) const {
    const std::wstring rel = fs::win32::to_utf16(relative);
    for (std::size_t i = 0; i <= rel.size(); ++i) {
      if (i == rel.size() || rel[i] == L'\\') {
        const std::wstring p = extended(rel.substr(0, i));
        if (!CreateDirectoryW(p.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
          return false;
        }
      }
    }
    return true;
  }

  // Creates a file of `size` bytes below the root; the folder must exist.
  bool file(const std::string& relative, DWORD size = 0) const {
    return file_w(fs::win32::to_utf16(relative), size);
  }
  bool file_w(const std::wstring& relative, DWORD size = 0) const {
    const std::wstring p = extended(relative);
    const fs::win32::FileHandle h(CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return false;
    const std::string bytes(size, 'x');
    DWORD written = 0;
    return size == 0 ||
           (WriteFile(h.get(), bytes.data(), size, &written, nullptr) && written == size);
  }

  // Adds attribute bits (hidden, system, offline...) to an entry below the root.
  bool add_attributes(const std::string& relative, DWORD bits) const {
    const std::wstring p = extended(fs::win32::to_utf16(relative));
    const DWORD now = GetFileAttributesW(p.c_str());
    return now != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(p.c_str(), now | bits);
  }
  DWORD attributes_of(const std::string& relative) const {
    return GetFileAttributesW(extended(fs::win32::to_utf16(relative)).c_str());
  }

 private:
  std::wstring extended(const std::wstring& relative) const {
    return L"\\\\?\\" + root_ + L"\\" + relative;
  }

  static void remove_all(const std::wstring& dir) {
    WIN32_FIND_DATAW record;
    const fs::win32::FindHandle find(FindFirstFileW((dir + L"\\*").c_str(), &record));
    if (find.valid()) {
      do {
        const std::wstring name = record.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring child = dir + L"\\" + name;
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          remove_all(child);
        } else {
          DeleteFileW(child.c_str());
        }
      } while (FindNextFileW(find.get(), &record));
    }
    SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(dir.c_str());
  }

  std::wstring root_;
};

}  // namespace pellory::test
