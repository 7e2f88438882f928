// list_images on Windows file-system semantics, under Wine: the platform-neutral listing core
// with the Win32 backend.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fs/fs.h"
#include "fs/win32_text.h"
#include "lib/folders/listing.h"
#include "lib/folders/natural_order.h"
#include "lib/folders/normalize_path.h"
#include "temp_tree.h"

namespace pellory {
namespace {

using test::TempTree;

std::vector<std::string> entry_names(const Listing& l) {
  std::vector<std::string> out;
  for (const ImageEntry& e : l.entries) out.push_back(e.name);
  return out;
}
std::vector<std::string> folder_names(const Listing& l) {
  std::vector<std::string> out;
  for (const FolderEntry& f : l.folders) out.push_back(f.name);
  return out;
}
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(Win32Listing, FileFolderAndMissingFilePathsListTheSameFolder) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.folder("Album\\Sub"));
  ASSERT_TRUE(t.file("Album\\Photo.jpg", 4321));
  const std::string album = t.path("Album");
  const std::string dir = normalize_path(album);
  ASSERT_FALSE(dir.empty());

  for (const std::string& path :
       {t.path("Album\\Photo.jpg"), album, album + "\\", t.path("Album\\gone.png")}) {
    const Result<Listing> got = build_listing(path);
    ASSERT_TRUE(got.ok()) << path << ": " << got.error();
    const Listing& l = got.value();
    EXPECT_EQ(l.dir, dir) << path;
    EXPECT_EQ(l.parent, normalize_path(t.root())) << path;
    ASSERT_EQ(l.entries.size(), 1u) << path;
    EXPECT_EQ(l.entries[0].name, "Photo.jpg");
    EXPECT_EQ(l.entries[0].path, normalize_path(t.path("Album\\Photo.jpg")));
    EXPECT_EQ(l.entries[0].path, dir + "\\Photo.jpg");
    EXPECT_EQ(l.entries[0].size, 4321u);
    EXPECT_FALSE(l.entries[0].remote);
    ASSERT_EQ(l.folders.size(), 1u) << path;
    EXPECT_EQ(l.folders[0].name, "Sub");
    EXPECT_EQ(l.folders[0].path, dir + "\\Sub");
  }
}

TEST(Win32Listing, MissingParentFailsWithTheFolderAndTheSystemText) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  const std::string folder = t.path("nope");
  const Result<Listing> got = build_listing(folder + "\\x.jpg");
  ASSERT_FALSE(got.ok());
  // Wine's words are not Windows' words: the composition and the code are what count.
  EXPECT_EQ(got.error(), folder + ": " + fs::error_text(ERROR_PATH_NOT_FOUND));
  const std::string tail = " (os error 3)";
  EXPECT_EQ(got.error().substr(got.error().size() - tail.size()), tail) << got.error();

  // The folder is named as it was chosen, not resolved: forward slashes stay.
  const std::string slashed = t.root() + "/nope/deeper";
  const Result<Listing> again = build_listing(slashed + "/x.jpg");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().rfind(slashed + ": ", 0), 0u) << again.error();
}

TEST(Win32Listing, NoParentDirectory) {
  const Result<std::string> empty = list_images("");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "no parent directory: ");
}

TEST(Win32Listing, DriveRootsHaveNoParent) {
  for (const std::string root : {"Z:\\", "C:\\", "c:\\"}) {
    const Result<std::string> json = list_images(root);
    ASSERT_TRUE(json.ok()) << root << ": " << json.error();
    rapidjson::Document d;
    d.Parse(json.value().c_str());
    ASSERT_TRUE(d.IsObject()) << json.value();
    std::string upper = root;
    upper[0] = static_cast<char>(std::toupper(upper[0]));
    EXPECT_EQ(std::string(d["dir"].GetString()), upper);
    ASSERT_TRUE(d.HasMember("parent"));
    EXPECT_TRUE(d["parent"].IsNull()) << json.value().substr(0, 200);
    // C:\ holds the prefix's "windows" and "users" folders; Z:\ is the Linux root.
    EXPECT_FALSE(d["folders"].GetArray().Empty()) << root;
  }
}

TEST(Win32Listing, EmptyFolderGivesEmptyLists) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.folder("empty"));
  // An empty folder still has "." and ".."; only a volume's root has no entries at all
  // (the first call's ERROR_FILE_NOT_FOUND), and Wine has no empty volume to show it.
  const Result<std::string> json = list_images(t.path("empty"));
  ASSERT_TRUE(json.ok()) << json.error();
  const std::string dir = normalize_path(t.path("empty"));
  ASSERT_FALSE(dir.empty());
  rapidjson::Document d;
  d.Parse(json.value().c_str());
  ASSERT_TRUE(d.IsObject()) << json.value();
  EXPECT_EQ(std::string(d["dir"].GetString()), dir);
  EXPECT_TRUE(d["folders"].IsArray() && d["folders"].Empty());
  EXPECT_TRUE(d["entries"].IsArray() && d["entries"].Empty());
}

TEST(Win32Listing, RootOfAnEmptyVolumeIsAnEmptyListing) {
  // scripts/test-win32.sh maps a drive onto an empty folder. Its root, like a Windows volume's,
  // has no "." and "..", so the first enumeration call fails with ERROR_FILE_NOT_FOUND.
  const char* drive = std::getenv("PELLORY_WIN32_EMPTY_DRIVE");
  if (drive == nullptr) GTEST_SKIP() << "no empty drive mapped (run through scripts/test-win32.sh)";
  WIN32_FIND_DATAW record;
  const HANDLE find = FindFirstFileExW((fs::win32::to_utf16(drive) + L"*").c_str(), FindExInfoBasic,
                                       &record, FindExSearchNameMatch, nullptr, 0);
  ASSERT_EQ(find, INVALID_HANDLE_VALUE) << "the drive's root is not empty";
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  const Result<Listing> got = build_listing(drive);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got.value().dir, normalize_path(drive));
  EXPECT_FALSE(got.value().dir.empty());
  EXPECT_FALSE(got.value().parent.has_value());
  EXPECT_TRUE(got.value().folders.empty());
  EXPECT_TRUE(got.value().entries.empty());
}

TEST(Win32Listing, HiddenAndDotFoldersOutHiddenAndDotImagesIn) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  for (const char* f : {"Visible", "Hidden", "System", ".git"}) ASSERT_TRUE(t.folder(f));
  for (const char* f : {"shown.png", "hidden.png", "system.jpg", ".dot.png", ".png"}) {
    ASSERT_TRUE(t.file(f));
  }
  ASSERT_TRUE(t.add_attributes("Hidden", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(t.add_attributes("System", FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(t.add_attributes("hidden.png", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(t.add_attributes("system.jpg", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN));
  // Wine keeps these two bits (in an extended attribute); without them the test shows nothing.
  ASSERT_TRUE(t.attributes_of("Hidden") & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(t.attributes_of("System") & FILE_ATTRIBUTE_SYSTEM);
  // With ShowDotFiles set, a dot-name is not hidden: the dot rule alone removes ".git".
  ASSERT_FALSE(t.attributes_of(".git") & FILE_ATTRIBUTE_HIDDEN);

  const Result<Listing> got = build_listing(t.root());
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(folder_names(got.value()), std::vector<std::string>{"Visible"});
  EXPECT_EQ(sorted(entry_names(got.value())),
            (std::vector<std::string>{".dot.png", "hidden.png", "shown.png", "system.jpg"}));
}

TEST(Win32Listing, OnlyTheTenExtensionsInAnyLetterCase) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  const std::vector<std::string> images = {"PHOTO.JPG", "scan.Jfif", "x.Jpeg", "a.webp", "b.GIF",
                                           "c.avif",    "d.bmp",     "e.svg",  "f.ico",  "g.png"};
  const std::vector<std::string> others = {"notes.txt", "x.tif", "archive.jpg.zip",
                                           "jpg",       "png.",  "y.jpg.txt"};
  for (const auto& n : images) ASSERT_TRUE(t.file(n)) << n;
  for (const auto& n : others) ASSERT_TRUE(t.file(n)) << n;
  ASSERT_TRUE(t.folder("folder.jpg"));  // a folder named like an image is a folder

  const Result<Listing> got = build_listing(t.root());
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(sorted(entry_names(got.value())), sorted(images));
  EXPECT_EQ(folder_names(got.value()), std::vector<std::string>{"folder.jpg"});
}

TEST(Win32Listing, NamesBeyondAsciiComeOutAsUtf8) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  // A name with an unpaired surrogate cannot be made under Wine (its file names are UTF-8 on
  // disk: CreateFileW fails), so names that Windows allows and the listing leaves out are shown
  // only by the conversion's own tests; here, well-formed names from the real enumeration.
  const std::wstring lone = std::wstring{0xD800} + L".png";
  ASSERT_FALSE(t.file_w(lone)) << "Wine made a lone-surrogate name: test the listing with it";
  const std::vector<std::string> names = {"caf\xC3\xA9.jpg", "\xF0\x9F\x98\x80 smile.png",
                                          "\xE5\x86\x99\xE7\x9C\x9F.gif"};
  for (const auto& n : names) ASSERT_TRUE(t.file(n)) << n;
  ASSERT_TRUE(
      t.folder("\xC3\x9C"
               "bersicht"));
  const Result<Listing> got = build_listing(t.root());
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(sorted(entry_names(got.value())), sorted(names));
  for (const ImageEntry& e : got.value().entries) {
    EXPECT_EQ(e.path, got.value().dir + "\\" + e.name);
  }
  EXPECT_EQ(folder_names(got.value()), std::vector<std::string>{"\xC3\x9C"
                                                                "bersicht"});
}

// The enumeration's names in the page's order; names it holds equal keep the enumeration's order.
TEST(Win32Listing, EnumerationSortedInThePagesOrder) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  for (const char* n : {"b.png", "a10.png", "A2.png", "c.jpg", "a1.png", "A01.png"}) {
    ASSERT_TRUE(t.file(n));
  }
  for (const char* n : {"zeta", "Alpha", "beta"}) ASSERT_TRUE(t.folder(n));
  std::vector<std::string> files, folders;
  const auto failure = fs::enumerate(t.root(), [&](const fs::DirEntry& e) {
    (e.type == fs::DirEntry::Type::Directory ? folders : files).emplace_back(e.name);
  });
  ASSERT_FALSE(failure.has_value()) << *failure;
  const auto by_name = [](const std::string& a, const std::string& b) {
    return natural_compare(a, b) < 0;
  };
  std::stable_sort(files.begin(), files.end(), by_name);
  std::stable_sort(folders.begin(), folders.end(), by_name);
  const Result<Listing> got = build_listing(t.root());
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(entry_names(got.value()), files);
  EXPECT_EQ(folder_names(got.value()), folders);
  EXPECT_EQ(folders, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  EXPECT_EQ(files.back(), "c.jpg");
}

TEST(Win32Listing, FolderBeyondTheClassicLimit) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  std::string relative;
  for (char c = 'a'; c < 'a' + 6; ++c)
    relative += std::string(relative.empty() ? "" : "\\") + std::string(45, c);
  ASSERT_TRUE(t.folder(relative + "\\inner"));
  ASSERT_TRUE(t.file(relative + "\\deep.png", 99));
  const std::string deep = t.path(relative);
  ASSERT_GE(deep.size(), 260u);

  // Wine resolves no final name longer than about 260 units (GetFinalPathNameByHandleW fails
  // with ERROR_MORE_DATA whatever the buffer), so here the paths are the joined fall-back; on
  // Windows the final names are the same texts.
  for (const std::string& path : {deep, deep + "\\deep.png", deep + "\\missing.jpg"}) {
    const Result<Listing> got = build_listing(path);
    ASSERT_TRUE(got.ok()) << got.error();
    const Listing& l = got.value();
    EXPECT_EQ(l.dir, deep);
    ASSERT_EQ(entry_names(l), std::vector<std::string>{"deep.png"});
    EXPECT_EQ(l.entries[0].path, deep + "\\deep.png");
    EXPECT_EQ(l.entries[0].size, 99u);
    EXPECT_EQ(folder_names(l), std::vector<std::string>{"inner"});
    EXPECT_EQ(l.parent, normalize_path(*fs::parent(deep)));
  }
}

TEST(Win32Listing, RemoteIsFalseForLocalFiles) {
  TempTree t;
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.file("local.png", 10));
  ASSERT_TRUE(t.file("offline.png", 10));
  // Wine accepts FILE_ATTRIBUTE_OFFLINE and the recall bits but keeps none of them, so no
  // record under Wine is remote; the records that are live in test_win32_record.cpp.
  ASSERT_TRUE(t.add_attributes("offline.png", FILE_ATTRIBUTE_OFFLINE));
  const bool kept = (t.attributes_of("offline.png") & FILE_ATTRIBUTE_OFFLINE) != 0;
  const Result<Listing> got = build_listing(t.root());
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_EQ(got.value().entries.size(), 2u);
  for (const ImageEntry& e : got.value().entries) {
    EXPECT_EQ(e.remote, e.name == "offline.png" && kept) << e.name;
    EXPECT_EQ(e.size, 10u);
  }
}

}  // namespace
}  // namespace pellory
