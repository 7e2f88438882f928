// Classification of Win32 file records. Wine cannot produce most of these: it shows a Unix
// symbolic link to a file as that file, one to a folder as a reparse-point folder whose tag is 0,
// and leaves a dangling one out; it has no junctions or cloud placeholders and keeps no offline
// or recall bits. The records are built here by hand.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "fs/win32_record.h"

namespace pellory::fs::win32 {
namespace {

constexpr DWORD kSymlink = 0xA000000C;   // IO_REPARSE_TAG_SYMLINK
constexpr DWORD kJunction = 0xA0000003;  // IO_REPARSE_TAG_MOUNT_POINT
constexpr DWORD kCloud = 0x9000001A;     // IO_REPARSE_TAG_CLOUD_6: no name-surrogate bit
constexpr DWORD kDedup = 0x80000013;     // IO_REPARSE_TAG_DEDUP
constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
constexpr DWORD kDir = FILE_ATTRIBUTE_DIRECTORY;

WIN32_FIND_DATAW record(DWORD attributes, DWORD reserved0, DWORD size_high, DWORD size_low) {
  WIN32_FIND_DATAW r;
  std::memset(&r, 0, sizeof r);
  r.dwFileAttributes = attributes;
  r.dwReserved0 = reserved0;
  r.nFileSizeHigh = size_high;
  r.nFileSizeLow = size_low;
  return r;
}

TEST(Win32Record, EnumerationRecordsClassifyByAttributesAndTag) {
  using Type = DirEntry::Type;
  struct Case {
    const char* what;
    DWORD attributes;
    DWORD reserved0;
    DWORD high, low;
    Type type;
    bool hidden_or_system;
    std::uint64_t size;
    bool remote;
  };
  const Case cases[] = {
      {"plain file", FILE_ATTRIBUTE_ARCHIVE, 0, 0, 1234, Type::File, false, 1234, false},
      {"plain folder", kDir, 0, 0, 0, Type::Directory, false, 0, false},
      {"hidden folder", kDir | FILE_ATTRIBUTE_HIDDEN, 0, 0, 0, Type::Directory, true, 0, false},
      {"system folder", kDir | FILE_ATTRIBUTE_SYSTEM, 0, 0, 0, Type::Directory, true, 0, false},
      {"hidden file", FILE_ATTRIBUTE_HIDDEN, 0, 0, 7, Type::File, true, 7, false},
      {"symlink to a file", kReparse, kSymlink, 0, 0, Type::Link, false, 0, false},
      {"symlink to a folder", kReparse | kDir, kSymlink, 0, 0, Type::Link, false, 0, false},
      {"junction", kReparse | kDir, kJunction, 0, 0, Type::Link, false, 0, false},
      // Placeholders are what they stand for; their full logical size is in the record.
      {"cloud file, content elsewhere", kReparse | 0x00400000, kCloud, 1, 5, Type::File, false,
       (1ull << 32) + 5, true},
      {"cloud folder", kReparse | kDir | 0x00400000, kCloud, 0, 0, Type::Directory, false, 0, true},
      {"recall on open", 0x00040000, 0, 0, 9, Type::File, false, 9, true},
      {"offline", FILE_ATTRIBUTE_OFFLINE, 0, 0, 9, Type::File, false, 9, true},
      {"deduplicated file", kReparse, kDedup, 0, 3, Type::File, false, 3, false},
      // dwReserved0 means nothing without the reparse attribute.
      {"stale tag without reparse bit", kDir, kSymlink, 0, 0, Type::Directory, false, 0, false},
      {"largest size", 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, Type::File, false, ~0ull, false},
  };
  const std::string name = "x.jpg";
  for (const Case& c : cases) {
    const DirEntry e = entry_from(record(c.attributes, c.reserved0, c.high, c.low), name, true);
    EXPECT_EQ(e.type, c.type) << c.what;
    EXPECT_EQ(e.hidden_or_system, c.hidden_or_system) << c.what;
    EXPECT_EQ(e.size, c.size) << c.what;
    EXPECT_EQ(e.remote, c.remote) << c.what;
    EXPECT_EQ(e.name, name) << c.what;
  }
}

TEST(Win32Record, AttributesFollowOnlyWhatIsNotALink) {
  struct Case {
    const char* what;
    DWORD attributes;
    DWORD tag;
    bool disk;
    bool directory;
    bool regular_file;
  };
  const Case cases[] = {
      {"folder", kDir, 0, true, true, false},
      {"file", FILE_ATTRIBUTE_NORMAL, 0, true, false, true},
      // The record of a link itself (the fall-back when the open was refused) is neither.
      {"link to a folder", kDir | kReparse, kSymlink, true, false, false},
      {"junction", kDir | kReparse, kJunction, true, false, false},
      {"link to a file", kReparse, kSymlink, true, false, false},
      {"cloud folder", kDir | kReparse, kCloud, true, true, false},
      {"cloud file", kReparse, kCloud, true, false, true},
      {"device", FILE_ATTRIBUTE_DEVICE, 0, true, false, false},
      {"pipe or console", FILE_ATTRIBUTE_NORMAL, 0, false, false, false},
  };
  for (const Case& c : cases) {
    const Attributes a = attributes_from(c.attributes, c.tag, c.disk);
    EXPECT_EQ(a.directory, c.directory) << c.what;
    EXPECT_EQ(a.regular_file, c.regular_file) << c.what;
  }
}

}  // namespace
}  // namespace pellory::fs::win32
