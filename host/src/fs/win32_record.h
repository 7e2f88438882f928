// What the attribute word and reparse tag of a Win32 file record say, apart from the calls
// that read them, so that records Wine cannot produce (links, placeholders) can be tested.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "fs/fs.h"
#include "lib/folders/content_version.h"

namespace pellory::fs::win32 {

// Symbolic links and junctions carry the name-surrogate bit in their reparse tag; cloud
// placeholders are reparse points without it and count as the file or folder they stand for.
inline constexpr DWORD kNameSurrogate = 0x20000000;
// FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_RECALL_ON_OPEN | FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
inline constexpr DWORD kRemoteMask = 0x00441000;

inline bool is_link(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (reparse_tag & kNameSurrogate) != 0;
}

// `regular` is false for devices and pipes, which only an opened handle can tell apart.
inline Attributes attributes_from(DWORD attributes, DWORD reparse_tag, bool regular = true) {
  const bool link = is_link(attributes, reparse_tag);
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  Attributes out;
  out.directory = folder && !link;
  out.regular_file = !folder && !link && regular && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
  return out;
}

// The reparse tag of an enumeration record: dwReserved0, meaningful only on reparse points.
inline DWORD reparse_tag_of(const WIN32_FIND_DATAW& record) {
  return (record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? record.dwReserved0 : 0;
}

// An enumeration record as the listing sees it; `name` (its name in UTF-8) must outlive the
// entry, which only refers to it.
inline DirEntry entry_from(const WIN32_FIND_DATAW& record, const std::string& name,
                           bool name_valid) {
  const DWORD attributes = record.dwFileAttributes;
  DirEntry entry;
  entry.name = name;
  entry.name_valid = name_valid;
  if (is_link(attributes, reparse_tag_of(record))) {
    entry.type = DirEntry::Type::Link;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    entry.type = DirEntry::Type::Directory;
  } else {
    entry.type = DirEntry::Type::File;
  }
  entry.hidden_or_system = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  entry.size = (static_cast<std::uint64_t>(record.nFileSizeHigh) << 32) | record.nFileSizeLow;
  entry.remote = (attributes & kRemoteMask) != 0;
  // The record has no file id; the last write time (100 ns units) and size stand for the content.
  const auto written = (static_cast<std::uint64_t>(record.ftLastWriteTime.dwHighDateTime) << 32) |
                       record.ftLastWriteTime.dwLowDateTime;
  entry.version = content_version({entry.size, static_cast<std::int64_t>(written), 0, 0});
  return entry;
}

}  // namespace pellory::fs::win32
