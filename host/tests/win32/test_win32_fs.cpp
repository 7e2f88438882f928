// The Win32 backend of the file-system seam on real files, under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "fs/fs.h"
#include "fs/win32_text.h"
#include "temp_tree.h"

namespace pellory::fs {
namespace {

using test::TempTree;

// Checks attribute lookup, final-path resolution, error texts and folder enumeration against real
// files and drives. Tests that need files build their own temporary tree and stop at once if a
// setup step fails. The two optional results read in opposite ways: an empty one from the
// attribute lookup means the path could not be read, while an empty one from an enumeration means
// success. A failed enumeration carries text in the form that the error-text tests pin down.
TEST(Win32Fs, AttributesFollowTheFileSystem) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.folder("sub"));
  ASSERT_TRUE(t.file("a.jpg", 3));
  struct Case {
    std::string path;
    bool readable, directory, regular_file;
  };
  const Case cases[] = {
      {t.path("a.jpg"), true, false, true},
      {t.path("sub"), true, true, false},
      {t.path("sub") + "\\", true, true, false},
      {t.root() + "/sub", true, true, false},
      {t.path("missing.jpg"), false, false, false},
      {t.path("nope\\missing.jpg"), false, false, false},
      {"", false, false, false},
      {"C:\\", true, true, false},
      {"Z:\\", true, true, false},
  };
  for (const Case& c : cases) {
    const auto a = attributes(c.path);
    // Fatal on a mismatch, because the flag checks below are meaningful only when the presence of
    // a value is as expected.
    ASSERT_EQ(a.has_value(), c.readable) << c.path;
    if (!a) continue;
    EXPECT_EQ(a->directory, c.directory) << c.path;
    EXPECT_EQ(a->regular_file, c.regular_file) << c.path;
  }
  // A device opens like a file, but nothing can be read from it as an image.
  const auto nul = attributes("NUL");
  // Passes whether the lookup gives no value or gives a record that is not a regular file.
  EXPECT_FALSE(nul && nul->regular_file);
}

TEST(Win32Fs, FinalPathIsAbsoluteWithStoredCaseAndNoPrefix) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.folder("Holiday Photos"));
  ASSERT_TRUE(t.file("Holiday Photos\\Beach.JPG"));
  // The reference text for every other spelling in this test.
  const std::string stored = final_path(t.path("Holiday Photos\\Beach.JPG"));
  ASSERT_GE(stored.size(), 3u);
  EXPECT_EQ(stored.substr(1, 2), ":\\") << stored;
  EXPECT_EQ(stored.find("\\\\?\\"), std::string::npos) << stored;
  // 25 is the length of "\Holiday Photos\Beach.JPG" (1 + 14 + 1 + 9), so the varying temporary
  // root is left out of the comparison.
  EXPECT_EQ(stored.substr(stored.size() - 25), "\\Holiday Photos\\Beach.JPG");

  // Other spellings of the same file give the same text.
  std::vector<std::string> spellings = {
      t.path("holiday photos\\beach.jpg"),     // letter case as stored on disk
      t.root() + "/Holiday Photos/Beach.JPG",  // forward slashes
      t.path("Holiday Photos\\..\\Holiday Photos\\Beach.JPG"),
  };
  wchar_t short_name[MAX_PATH];
  const std::wstring long_name = win32::to_utf16(t.path("Holiday Photos\\Beach.JPG"));
  // A zero result means no short form was obtained; that spelling is then left out and the others
  // still run.
  if (GetShortPathNameW(long_name.c_str(), short_name, MAX_PATH) != 0) {
    spellings.push_back(win32::to_utf8(short_name).text);  // 8.3 names expanded
  }
  // Relative to the working folder.
  const std::wstring root = win32::to_utf16(t.root());
  wchar_t before[MAX_PATH];
  // The working folder belongs to the whole process, so it is saved here and put back below. The
  // checks in between are non-fatal, so a mismatch cannot skip the restore.
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(root.c_str()));
  EXPECT_EQ(final_path("Holiday Photos\\Beach.JPG"), stored);
  // Dropping 10 characters removes "\Beach.JPG" and leaves the folder without a trailing
  // separator.
  EXPECT_EQ(final_path(".\\Holiday Photos"), stored.substr(0, stored.size() - 10));
  SetCurrentDirectoryW(before);
  for (const std::string& s : spellings) EXPECT_EQ(final_path(s), stored) << s;

  // Nothing to resolve: the text comes back unchanged, even a relative one.
  for (const std::string& s : {t.path("missing.jpg"), std::string("no\\such.png"), std::string()}) {
    EXPECT_EQ(final_path(s), s);
  }
}

// Without its separator, "C:" would mean the current folder on that drive, not the root. The
// lower-case "z:" must come back in upper case.
TEST(Win32Fs, FinalPathOfADriveRootKeepsItsSeparator) {
  EXPECT_EQ(final_path("C:\\"), "C:\\");
  EXPECT_EQ(final_path("z:\\"), "Z:\\");
}

TEST(Win32Fs, ErrorTextIsTheSystemMessageAndTheCode) {
  // Wine's words differ from Windows': only the composition is checked.
  for (int code : {2, 3, 5, 21}) {
    const std::string text = error_text(code);
    const std::string tail = " (os error " + std::to_string(code) + ")";
    // Strictly longer, so the subtractions below cannot wrap and some message is left before the
    // tail.
    ASSERT_GT(text.size(), tail.size()) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    const std::string message = text.substr(0, text.size() - tail.size());
    EXPECT_FALSE(message.empty());
    const char last = message.back();
    // Windows system messages normally end in a line break, which must be gone before the code is
    // appended.
    EXPECT_FALSE(last == ' ' || last == '\n' || last == '\r' || last == '\t') << text;
    EXPECT_EQ(message.find('\n'), std::string::npos) << text;
  }
  EXPECT_NE(error_text(2), error_text(3));
}

TEST(Win32Fs, ErrorTextWithoutASystemMessage) {
  // No system message exists for this code; the text says so and why.
  const std::string text = error_text(0x2ABCDEF);
  // 0x2ABCDEF is 44813807 in decimal. Searching backwards from position 0 can match only at the
  // start, so this is a prefix test.
  EXPECT_EQ(text.rfind("OS Error 44813807 (", 0), 0u) << text;
  EXPECT_EQ(text.back(), ')') << text;
  EXPECT_EQ(text.find("(os error"), std::string::npos) << text;
}

TEST(Win32Fs, EnumerationReportsRecordsWithoutDots) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.folder("sub"));
  ASSERT_TRUE(t.file("big.png", 70000));
  ASSERT_TRUE(t.file("notes.txt", 5));
  struct Seen {
    std::string name;
    DirEntry::Type type;
    std::uint64_t size;
    bool remote;
  };
  std::vector<Seen> seen;
  const auto failure = enumerate(t.root(), [&](const DirEntry& e) {
    EXPECT_TRUE(e.name_valid);
    // The name is copied into an owned string, so the list does not depend on the entry after the
    // callback returns.
    seen.push_back({std::string(e.name), e.type, e.size, e.remote});
  });
  ASSERT_FALSE(failure.has_value()) << *failure;
  // Exactly three: "." and ".." would make it five.
  ASSERT_EQ(seen.size(), 3u);
  for (const Seen& s : seen) {
    if (s.name == "sub") {
      EXPECT_EQ(s.type, DirEntry::Type::Directory);
    } else if (s.name == "big.png") {
      EXPECT_EQ(s.type, DirEntry::Type::File);
      // 70000 does not fit in 16 bits; a size cut to that width would read 4464.
      EXPECT_EQ(s.size, 70000u);
    } else {
      EXPECT_EQ(s.name, "notes.txt");
      EXPECT_EQ(s.size, 5u);
    }
    EXPECT_FALSE(s.remote) << s.name;
  }
}

TEST(Win32Fs, EnumerationOfAMissingOrNonFolderFails) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.file("a.jpg"));
  // Shared by both callbacks: a failing enumeration must not report an entry first.
  int calls = 0;
  const auto missing = enumerate(t.path("nope"), [&](const DirEntry&) { ++calls; });
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(*missing, error_text(ERROR_PATH_NOT_FOUND));
  // "a.jpg\*" names nothing that can exist: Windows says so with error 3 or 267.
  const auto file = enumerate(t.path("a.jpg"), [&](const DirEntry&) { ++calls; });
  ASSERT_TRUE(file.has_value());
  EXPECT_NE(file->find("(os error "), std::string::npos) << *file;
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace pellory::fs
