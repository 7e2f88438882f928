// The Win32 backend of the file-system seam (Windows; tested under Wine).
#include <windows.h>

#include <string>
#include <vector>

#include "fs/fs.h"
#include "fs/read_loop.h"
#include "fs/win32_handle.h"
#include "fs/win32_path.h"
#include "fs/win32_record.h"
#include "fs/win32_text.h"

namespace pellory::fs {
namespace {

// No access rights: enough for attributes and the final name, and it does not fail on files
// that others hold open. Backup semantics lets folders open too.
win32::FileHandle open_for_query(const std::wstring& api_path) {
  return win32::FileHandle(
      CreateFileW(api_path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

win32::FindHandle find_first(const std::wstring& api_path, WIN32_FIND_DATAW& record) {
  return win32::FindHandle(FindFirstFileExW(api_path.c_str(), FindExInfoBasic, &record,
                                            FindExSearchNameMatch, nullptr, 0));
}

bool is_dot_or_dot_dot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

}  // namespace

std::optional<std::int64_t> folder_stamp(const std::string& path) {
  if (path.empty()) return std::nullopt;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(win32::api_path(path).c_str(), GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    std::optional<std::string> up = parent(path);
    if (!up || !GetFileAttributesExW(win32::api_path(*up).c_str(), GetFileExInfoStandard, &data)) {
      return std::nullopt;
    }
  }
  // A folder's last write time moves when an entry is made, removed or renamed in it.
  return (std::int64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

std::optional<Attributes> attributes(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const std::wstring api = win32::api_path(path);
  const win32::FileHandle file = open_for_query(api);
  if (file.valid()) {
    // Devices and pipes open too; only a disk file is a file the page can read.
    const bool disk = GetFileType(file.get()) == FILE_TYPE_DISK;
    FILE_ATTRIBUTE_TAG_INFO tag_info{};
    if (GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag_info,
                                     sizeof tag_info)) {
      return win32::attributes_from(tag_info.FileAttributes, tag_info.ReparseTag, disk);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file.get(), &info)) {
      return win32::attributes_from(info.dwFileAttributes, 0, disk);
    }
    return std::nullopt;
  }
  // A file that refuses even an open without rights still has its directory record.
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return std::nullopt;
  WIN32_FIND_DATAW record{};
  const win32::FindHandle found = find_first(api, record);
  if (!found.valid()) return std::nullopt;
  return win32::attributes_from(record.dwFileAttributes, win32::reparse_tag_of(record));
}

std::optional<std::string> enumerate(const std::string& folder,
                                     const std::function<void(const DirEntry&)>& sink) {
  WIN32_FIND_DATAW record{};
  const win32::FindHandle find = find_first(win32::api_path(join(folder, "*")), record);
  if (!find.valid()) {
    const DWORD error = GetLastError();
    // A folder with no entries at all (a volume's root has no "." and "..") reports this.
    if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
    return error_text(static_cast<int>(error));
  }

  std::string name;  // reused: entries only refer to it while the sink runs
  bool first = true;
  drain_directory([&] {
    if (!first && !FindNextFileW(find.get(), &record)) {
      return GetLastError() == ERROR_NO_MORE_FILES ? ReadStep::End : ReadStep::Failed;
    }
    first = false;
    if (is_dot_or_dot_dot(record.cFileName)) return ReadStep::Entry;
    win32::Utf8 text = win32::to_utf8(record.cFileName);
    name = std::move(text.text);
    sink(win32::entry_from(record, name, text.valid));
    return ReadStep::Entry;
  });
  return std::nullopt;
}

std::optional<std::string> enumerate(const std::string& folder, const WantsDetails&,
                                     const std::function<void(const DirEntry&)>& sink) {
  // Every record carries size and attributes already: nothing to save by asking.
  return enumerate(folder, sink);
}

std::string final_path(const std::string& path) {
  if (path.empty()) return path;
  const win32::FileHandle file = open_for_query(win32::api_path(path));
  if (!file.valid()) return path;
  // The call says how many units it needs (NUL included) when the buffer is too small; the
  // name can change between calls, so ask again until it fits.
  std::vector<wchar_t> buffer(512);
  for (;;) {
    const DWORD n =
        GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (n == 0) return path;
    if (n < buffer.size()) {
      return win32::to_utf8(win32::without_extended_prefix(std::wstring_view(buffer.data(), n)))
          .text;
    }
    buffer.resize(n);
  }
}

std::string entry_final_path(const std::string& folder, const std::string&, std::string_view name) {
  // Resolved on its own: the joined path may be relative or carry short (8.3) folder names,
  // and only the system knows the final form.
  return final_path(join(folder, name));
}

}  // namespace pellory::fs
