// Windows path texts: the lexical parent and join of the listing, and the form in which paths
// reach the Win32 API (extended-length prefix) and come back from it.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "fs/fs.h"
#include "fs/win32_path.h"
#include "fs/win32_text.h"

namespace pellory::fs {
namespace {

TEST(Win32Path, LexicalParent) {
  struct Case {
    const char* path;
    std::optional<std::string> parent;
  };
  const Case cases[] = {
      {"C:\\Pictures\\a.jpg", "C:\\Pictures"},
      {"C:\\Pictures\\", "C:\\"},
      {"C:\\Pictures", "C:\\"},
      {"C:\\a\\b\\\\", "C:\\a"},
      {"C:\\a\\\\b", "C:\\a"},
      {"C:\\a\\b\\.", "C:\\a"},
      {"C:/a/b.png", "C:/a"},  // forward slashes are separators too
      {"C:\\a/b\\c.png", "C:\\a/b"},
      {"C:\\", std::nullopt},  // drive roots have no parent
      {"Z:\\", std::nullopt},
      {"C:/", std::nullopt},
      {"C:", std::nullopt},
      {"C:x.png", "C:"},  // drive-relative
      {"\\\\server\\share\\a\\b.jpg", "\\\\server\\share\\a"},
      {"\\\\server\\share\\a", "\\\\server\\share\\"},
      {"\\\\server\\share\\", std::nullopt},  // share roots have no parent
      {"\\\\server\\share", std::nullopt},
      {"\\\\?\\C:\\a\\b.jpg", "\\\\?\\C:\\a"},
      {"\\\\?\\C:\\a", "\\\\?\\C:\\"},
      {"\\\\?\\C:\\", std::nullopt},
      {"\\\\?\\UNC\\server\\share\\a", "\\\\?\\UNC\\server\\share\\"},
      {"\\\\?\\UNC\\server\\share", std::nullopt},
      {"\\a\\b", "\\a"},
      {"\\", std::nullopt},
      {"", std::nullopt},
      {"a.jpg", ""},  // a bare name: its folder is the working folder
      {"dir\\a.jpg", "dir"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parent(c.path), c.parent) << "parent of " << c.path;
  }
}

TEST(Win32Path, JoinAddsOneBackslash) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"C:\\Pictures", "a.jpg", "C:\\Pictures\\a.jpg"},
      {"C:\\Pictures\\", "a.jpg", "C:\\Pictures\\a.jpg"},
      {"C:/Pictures/", "a.jpg", "C:/Pictures/a.jpg"},
      {"C:\\", "*", "C:\\*"},
      {"\\\\server\\share\\", "x", "\\\\server\\share\\x"},
      {"C:", "*", "C:*"},  // the drive's working folder, not its root
      {"", "a.jpg", "a.jpg"},
      // An absolute name is not put below the folder (a second launch's own full path).
      {"C:\\work", "D:\\b.png", "D:\\b.png"},
      {"C:\\work", "\\\\server\\share\\b.png", "\\\\server\\share\\b.png"},
      {"C:\\work", "..\\b.png", "C:\\work\\..\\b.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(join(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
  }
}

TEST(Win32Path, ExtendedLengthPrefixOnAndOff) {
  struct Case {
    const wchar_t* full;
    const wchar_t* extended;
  };
  const Case on[] = {
      {L"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
      {L"\\\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
      {L"\\\\?\\C:\\a", L"\\\\?\\C:\\a"},
      {L"\\\\.\\PhysicalDrive0", L"\\\\.\\PhysicalDrive0"},
  };
  for (const Case& c : on) EXPECT_EQ(win32::with_extended_prefix(c.full), c.extended);

  const Case off[] = {
      {L"\\\\?\\C:\\a\\b", L"C:\\a\\b"},
      {L"\\\\?\\UNC\\server\\share\\a", L"\\\\server\\share\\a"},
      {L"C:\\a", L"C:\\a"},
      {L"\\\\?\\", L""},
      {L"\\\\?", L"\\\\?"},
  };
  for (const Case& c : off) EXPECT_EQ(win32::without_extended_prefix(c.full), c.extended);
}

std::wstring working_folder() {
  wchar_t buffer[4096];
  const DWORD n = GetCurrentDirectoryW(4096, buffer);
  std::wstring out(buffer, n);
  if (!out.empty() && out.back() != L'\\') out += L'\\';
  return out;
}

TEST(Win32Path, ApiPathPrefixesRelativeAndLongPathsOnly) {
  const std::string short_path = "C:\\Pictures\\a.jpg";
  EXPECT_EQ(win32::api_path(short_path), L"C:\\Pictures\\a.jpg");

  // Relative: made absolute against the working folder, then prefixed.
  EXPECT_EQ(win32::api_path("sub\\a.jpg"), L"\\\\?\\" + working_folder() + L"sub\\a.jpg");

  // 259 units still fit the classic limit with the NUL; 260 do not.
  const std::string fits = "C:\\" + std::string(256, 'd');
  ASSERT_EQ(fits.size(), 259u);
  EXPECT_EQ(win32::api_path(fits), win32::to_utf16(fits));
  const std::string too_long = "C:\\" + std::string(100, 'd') + "/" + std::string(156, 'e');
  ASSERT_EQ(too_long.size(), 260u);
  // GetFullPathNameW turns "/" into "\": the prefix switches that normalisation off.
  EXPECT_EQ(win32::api_path(too_long),
            L"\\\\?\\C:\\" + std::wstring(100, L'd') + L"\\" + std::wstring(156, L'e'));

  const std::string long_share = "\\\\server\\share\\" + std::string(300, 's');
  EXPECT_EQ(win32::api_path(long_share), L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L's'));

  // Already extended: handed over as it is.
  const std::string verbatim = "\\\\?\\C:\\x\\..\\y";
  EXPECT_EQ(win32::api_path(verbatim), win32::to_utf16(verbatim));
}

}  // namespace
}  // namespace pellory::fs
