// The Windows argument list: the command line split by the system's rules, then image_arg.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "fs/args.h"
#include "fs/win32_args.h"
#include "fs/win32_text.h"
#include "lib/folders/normalize_path.h"
#include "lib/windows/hand_off.h"
#include "temp_tree.h"

namespace pellory {
namespace {

using fs::win32::split_command_line;
using Args = std::vector<std::string>;

TEST(Win32Args, SplitsByTheSystemsQuotingRules) {
  struct Case {
    std::wstring line;
    Args args;
  };
  const Case cases[] = {
      {L"p.exe a b", {"p.exe", "a", "b"}},
      {L"p.exe\ta   b ", {"p.exe", "a", "b"}},
      {L"\"C:\\Program Files\\p.exe\" \"C:\\My Pictures\\a b.jpg\"",
       {"C:\\Program Files\\p.exe", "C:\\My Pictures\\a b.jpg"}},
      // Backslashes are literal unless they stand before a quote.
      {L"p.exe C:\\dir\\ x", {"p.exe", "C:\\dir\\", "x"}},
      {L"p.exe \"C:\\dir\\\\\" x", {"p.exe", "C:\\dir\\", "x"}},
      {L"p.exe a\\\"b", {"p.exe", "a\"b"}},
      {L"p.exe a\\\\\\\"b", {"p.exe", "a\\\"b"}},
      {L"p.exe \"a b\"c", {"p.exe", "a bc"}},
      {L"p.exe \"\" x", {"p.exe", "", "x"}},
      // The classic trap: a quoted folder ending in a backslash swallows what follows.
      {L"p.exe \"C:\\dir\\\" x.png", {"p.exe", "C:\\dir\" x.png"}},
      // In the program name, backslashes are never escapes.
      {L"\"C:\\a\\\" b", {"C:\\a\\", "b"}},
      {L"p.exe -o --flag x", {"p.exe", "-o", "--flag", "x"}},
      // An unpaired surrogate (a file name Windows allows) becomes U+FFFD.
      {std::wstring(L"p.exe ") + wchar_t(0xD800) + L".jpg", {"p.exe", "\xEF\xBF\xBD.jpg"}},
      {L"p.exe \u00e9t\u00e9.png", {"p.exe", "\xC3\xA9t\xC3\xA9.png"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_command_line(c.line), c.args) << fs::win32::to_utf8(c.line).text;
  }
}

TEST(Win32Args, ProcessArgumentsAreThisProcesssCommandLine) {
  // The C runtime split the same command line into main's arguments.
  const std::vector<std::string> runtime = ::testing::internal::GetArgvs();
  const Args args = fs::process_arguments();
  ASSERT_EQ(args.size(), runtime.size());
  for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(args[i], runtime[i]) << i;
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("win32_tests"), std::string::npos) << args[0];
}

// A command line naming `paths`, each quoted, after a program name.
std::wstring command_line(const std::vector<std::string>& args) {
  std::wstring line = L"\"C:\\Program Files\\Pellory\\pellory.exe\"";
  for (const std::string& a : args) line += L" \"" + fs::win32::to_utf16(a) + L"\"";
  return line;
}

TEST(Win32Args, CommandLinesIntoImageArg) {
  test::TempTree t;
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.folder("dir with space"));
  ASSERT_TRUE(t.file("dir with space\\Photo 1.JPG"));
  ASSERT_TRUE(t.file("b.png"));
  ASSERT_TRUE(t.file("notes.txt"));
  ASSERT_TRUE(t.file(".png"));
  const std::string photo = normalize_path(t.path("dir with space\\Photo 1.JPG"));
  const std::string b = normalize_path(t.path("b.png"));
  ASSERT_NE(photo, b);

  struct Case {
    const char* what;
    std::wstring line;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"options skipped",
       command_line({"-x", "--flag", t.path("dir with space\\Photo 1.JPG"), t.path("b.png")}),
       photo},
      {"text file skipped", command_line({t.path("notes.txt"), t.path("b.png")}), b},
      {"folder, missing, dot-name, empty",
       command_line({t.path("dir with space"), t.path("gone.jpg"), t.path(".png"), ""}),
       std::nullopt},
      {"no arguments", L"pellory.exe", std::nullopt},
      // "nul.jpg" opens the NUL device wherever it is asked for; it is no file to show.
      {"device named like an image", command_line({"nul.jpg", "CON.png", t.path("b.png")}), b},
      {"forward slashes", command_line({t.root() + "/b.png"}), b},
      {"letter case as typed", command_line({t.path("B.PNG")}), b},
      // Unquoted: the path splits at its space and neither half exists.
      {"unquoted space", L"p.exe " + fs::win32::to_utf16(t.path("dir with space\\Photo 1.JPG")),
       std::nullopt},
      // The quoted folder's final backslash escapes the quote: one argument, no file.
      {"backslash before quote",
       L"p.exe \"" + fs::win32::to_utf16(t.path("dir with space")) + L"\\\" " +
           fs::win32::to_utf16(t.path("b.png")),
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image_arg(split_command_line(c.line), ""), c.file) << c.what;
  }
}

TEST(Win32Args, RelativeArgumentsResolveAgainstAWorkingFolder) {
  test::TempTree t;
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.folder("dir with space"));
  ASSERT_TRUE(t.file("dir with space\\Photo 1.JPG"));
  ASSERT_TRUE(t.file("b.png"));
  const std::string photo = normalize_path(t.path("dir with space\\Photo 1.JPG"));
  const Args relative = split_command_line(L"p.exe \"dir with space\\Photo 1.JPG\"");

  // Start-up: the process's own working folder, through the file API.
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(fs::win32::to_utf16(t.root()).c_str()));
  const std::optional<std::string> at_start = image_arg(relative, "");
  SetCurrentDirectoryW(before);
  EXPECT_EQ(at_start, photo);
  EXPECT_EQ(photo.substr(1, 2), ":\\") << photo;

  // A launch with a working folder given; an absolute argument ignores it.
  EXPECT_EQ(image_arg(relative, t.root()), photo);
  EXPECT_EQ(image_arg(split_command_line(L"p.exe ..\\b.png"), t.path("dir with space")),
            normalize_path(t.path("b.png")));
  EXPECT_EQ(image_arg(split_command_line(command_line({t.path("b.png")})), "C:\\windows"),
            normalize_path(t.path("b.png")));
}

}  // namespace
}  // namespace pellory
