// list_images on real folders: choosing the folder, classifying entries, failure texts.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fs/fs.h"
#include "lib/base/utf8.h"
#include "lib/folders/is_image.h"
#include "lib/folders/listing.h"
#include "lib/folders/natural_order.h"
#include "lib/folders/normalize_path.h"
#include "temp_tree.h"

namespace pellory {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::TempTree;
using ::testing::UnorderedElementsAre;

std::vector<std::string> entry_names(const Listing& l) {
  std::vector<std::string> out;
  for (const auto& e : l.entries) out.push_back(e.name);
  return out;
}

std::vector<std::string> folder_names(const Listing& l) {
  std::vector<std::string> out;
  for (const auto& f : l.folders) out.push_back(f.name);
  return out;
}

Listing listed(const std::string& path) {
  auto r = build_listing(path);
  EXPECT_TRUE(r.ok()) << path << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : Listing{};
}

TEST(ListImages, FilePathListsItsFolder) {
  TempTree t;
  t.dir("d");
  t.dir("d/sub");
  const std::string image = t.file("d/a.png", "abc");
  t.file("d/b.JPG", "");
  const std::string dir = normalize_path(t.path("d"));

  const Listing l = listed(image);
  EXPECT_EQ(l.dir, dir);
  EXPECT_EQ(l.parent, normalize_path(t.root()));
  EXPECT_THAT(entry_names(l), UnorderedElementsAre("a.png", "b.JPG"));
  ASSERT_THAT(folder_names(l), UnorderedElementsAre("sub"));
  EXPECT_EQ(l.folders[0].path, dir + "/sub");
  for (const auto& e : l.entries) {
    if (e.name != "a.png") continue;
    EXPECT_EQ(e.path, normalize_path(image));  // the page finds the file it asked for by path
    EXPECT_EQ(e.size, 3u);
    EXPECT_FALSE(e.remote);
  }

  // The folder itself, with or without a trailing separator, and a missing file in it list the
  // same folder; a missing file is no error.
  for (const std::string& p : {t.path("d"), t.path("d/"), t.path("d/missing.png")}) {
    const Listing same = listed(p);
    EXPECT_EQ(same.dir, dir) << p;
    EXPECT_EQ(same.parent, normalize_path(t.root())) << p;
    EXPECT_THAT(entry_names(same), UnorderedElementsAre("a.png", "b.JPG")) << p;
  }
}

TEST(ListImages, LinkToImageListsTheFolderHoldingTheLink) {
  TempTree t;
  t.dir("other");
  t.file("other/real.png", "x");
  t.dir("links");
  t.file("links/keep.jpg", "y");
  const std::string link = t.link("../other/real.png", "links/l.png");

  const Listing l = listed(link);
  EXPECT_EQ(l.dir, normalize_path(t.path("links")));
  EXPECT_THAT(entry_names(l), UnorderedElementsAre("keep.jpg"));
}

TEST(ListImages, LinkToFolderAsThePathListsItsTarget) {
  TempTree t;
  t.dir("real");
  t.file("real/in.gif");
  const std::string link = t.link("real", "alias");
  const Listing l = listed(link);
  EXPECT_EQ(l.dir, normalize_path(t.path("real")));
  EXPECT_EQ(l.parent, normalize_path(t.root()));  // the folder as chosen was the link
  ASSERT_EQ(l.entries.size(), 1u);
  EXPECT_EQ(l.entries[0].path, normalize_path(t.path("real")) + "/in.gif");
}

TEST(ListImages, FailuresCarryTheFolderAsChosenAndTheSystemText) {
  TempTree t;
  t.file("plain.txt", "not a folder");
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"", "no parent directory: "},
      {t.path("nope/x.png"), t.path("nope") + ": No such file or directory (os error 2)"},
      {t.path("nope/deeper/"), t.path("nope") + ": No such file or directory (os error 2)"},
      // Running as root ignores permission bits; a path through a regular file fails for
      // anyone, so it stands for every folder that cannot be opened.
      {t.path("plain.txt/x.png"), t.path("plain.txt") + ": Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    const auto r = list_images(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.message);
  }
}

// list_images of `path` in a child that has given root up (root reads and searches any folder):
// the error text, or "listed: " and the entry names.
std::string list_as_nobody(const std::string& path) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(fds[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    const auto r = build_listing(path);
    std::string text = r.ok() ? "listed:" : r.error();
    if (r.ok()) {
      for (const auto& e : r.value().entries) text += " " + e.name;
    }
    const bool written =
        ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(fds[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return "waitpid failed";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "child ended with status " + std::to_string(status);
  }
  return text;
}

TEST(ListImages, UnreadableFolderFailsWithPermissionDenied) {
  TempTree t;
  ASSERT_EQ(::chmod(t.root().c_str(), 0755), 0);
  const std::string locked = t.dir("locked");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  EXPECT_EQ(list_as_nobody(locked), locked + ": Permission denied (os error 13)");
}

// A folder with read but no search permission yields its names but no entry can be examined:
// it used to list as empty, with no word of why.
TEST(ListImages, FolderThatCannotBeSearchedSaysSo) {
  TempTree t;
  ASSERT_EQ(::chmod(t.root().c_str(), 0755), 0);
  struct Case {
    const char* folder;
    mode_t mode;
    bool denied;
  };
  const Case cases[] = {
      {"readable-only", 0444, true},      // r--: names, nothing more
      {"write-and-read", 0644, true},     // rw-: still not searchable
      {"searchable", 0755, false},        // the control: listed as usual
      {"search-by-others", 0445, false},  // r--r--r-x: others (us) may search
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string dir = t.dir(c.folder);
    t.file(std::string(c.folder) + "/photo.png", "x");
    t.file(std::string(c.folder) + "/notes.txt", "x");
    ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
    const std::string want =
        c.denied ? dir + ": Permission denied (os error 13)" : std::string("listed: photo.png");
    EXPECT_EQ(list_as_nobody(dir), want);
    // A file path in that folder lists the folder, with the same outcome.
    EXPECT_EQ(list_as_nobody(dir + "/photo.png"), want);
  }
}

// Paths the system cannot take fail with the system's error instead of listing some other
// folder, and a huge one is not echoed whole.
TEST(ListImages, PathsNoSystemCouldTake) {
  TempTree t;
  t.dir("shown");
  t.file("shown/a.png", "x");

  // Cut at the NUL, this would list "shown" (or its parent).
  for (const std::string& path :
       {t.path("shown") + std::string("\0/other", 7), t.path("shown/a.png") + std::string(1, '\0'),
        std::string(1, '\0')}) {
    const auto r = list_images(path);
    ASSERT_FALSE(r.ok()) << r.value();
    EXPECT_EQ(r.error(), "invalid path: it contains a NUL character");
  }

  const std::string too_long = ": File name too long (os error 36)";
  // 10 MB without a slash used to list the working folder, and a long path its parent.
  const std::string flat(10 << 20, 'x');
  std::string deep = "/";
  while (deep.size() <= fs::kLongestPath) deep += "ab/";
  for (const std::string& path : {flat, deep}) {
    const auto r = list_images(path);
    ASSERT_FALSE(r.ok()) << r.value().substr(0, 200);
    EXPECT_LT(r.error().size(), 400u);
    EXPECT_EQ(r.error().substr(0, 256), path.substr(0, 256));
    EXPECT_TRUE(r.error().ends_with(std::to_string(path.size()) + " bytes)" + too_long))
        << r.error();
  }

  // Right at the limit the system still has its say (the folder is missing); one byte more is
  // too long. A cut in the middle of a character keeps the character whole or leaves it out.
  std::string limit = t.path("nope");
  while (limit.size() + 2 <= fs::kLongestPath) limit += "/x";
  if (limit.size() < fs::kLongestPath) limit += "y";
  ASSERT_EQ(limit.size(), fs::kLongestPath);
  const auto at_limit = list_images(limit);
  ASSERT_FALSE(at_limit.ok());
  EXPECT_TRUE(at_limit.error().ends_with("(os error 2)")) << at_limit.error().substr(0, 300);
  const auto over = list_images(limit + "z");
  ASSERT_FALSE(over.ok());
  EXPECT_TRUE(over.error().ends_with(too_long));

  std::string wide = "/";
  while (wide.size() <= fs::kLongestPath) wide += "\u00e9";  // two bytes each
  wide = "/x" + wide;  // odd offset: byte 256 falls inside a character
  const auto r = list_images(wide);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(valid_utf8(r.error())) << r.error().substr(0, 300);
  EXPECT_EQ(r.error().substr(0, 255), wide.substr(0, 255));
}

TEST(ListImages, RootHasNoParent) {
  const Listing l = listed("/");
  EXPECT_EQ(l.dir, "/");
  EXPECT_EQ(l.parent, std::nullopt);
  for (const auto& f : l.folders) EXPECT_EQ(f.path, normalize_path("/" + f.name));
  const auto json = list_images("/");
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(json.value().rfind(R"({"dir":"/","parent":null,"folders":[)", 0), 0u)
      << json.value().substr(0, 80);
}

TEST(ListImages, KeepsImagesAndVisibleFoldersOnly) {
  TempTree t;
  t.dir("d");
  for (const char* name : {"PHOTO.JPG", "scan.Jfif", ".hidden.png", "a.webp", "notes.txt", "x.tif",
                           "archive.jpg.zip", "x.jpg ", ".png", "noext", "x."}) {
    t.file(std::string("d/") + name, "z");
  }
  for (const char* name : {"visible", ".git", ".hidden-dir", "album.png", "\xff-folder"}) {
    t.dir(std::string("d/") + name);
  }
  t.file("d/\xff\xfe.png");                // not UTF-8
  t.file("d/caf\xc3\xa9.gif");             // UTF-8, listed
  t.link("visible", "d/folder-link");      // a link to a folder
  t.link("PHOTO.JPG", "d/file-link.jpg");  // a link to an image
  t.link("nowhere.png", "d/dangling.png");
  t.link("/", "d/root-link");
  t.fifo("d/x.png");  // reading it would block the page forever
  {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string p = t.path("d/sock.png");
    ASSERT_LT(p.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
  }

  const Listing l = listed(t.path("d"));
  EXPECT_THAT(entry_names(l), UnorderedElementsAre("PHOTO.JPG", "scan.Jfif", ".hidden.png",
                                                   "a.webp", "caf\xc3\xa9.gif"));
  EXPECT_THAT(folder_names(l), UnorderedElementsAre("visible", "album.png"));
  for (const auto& e : l.entries) EXPECT_EQ(e.size, e.name == "caf\xc3\xa9.gif" ? 0u : 1u);
  // Left out but counted: the image and the visible folder whose names are not UTF-8.
  EXPECT_EQ(l.invalid_names, 2u);
}

// Only names the listing would have shown count: a hidden folder, a text file or a link whose
// name is not UTF-8 was never going to be listed.
TEST(ListImages, CountsOnlyShowableNamesThatAreNotUtf8) {
  TempTree t;
  t.dir("d");
  t.dir("d/.\xff-hidden");
  t.file("d/\xff.txt", "z");
  t.link("nowhere.png", "d/\xfe-link.png");
  t.file("d/ok.png", "z");
  EXPECT_EQ(listed(t.path("d")).invalid_names, 0u);
  t.file("d/\xfe.JPG", "z");
  t.file("d/\xfd.gif", "z");
  EXPECT_EQ(listed(t.path("d")).invalid_names, 2u);
}

TEST(ListImages, EmptyFolderGivesEmptyLists) {
  TempTree t;
  const Listing l = listed(t.dir("empty"));
  EXPECT_EQ(l.dir, normalize_path(t.path("empty")));
  EXPECT_THAT(l.entries, IsEmpty());
  EXPECT_THAT(l.folders, IsEmpty());
}

// Sorted for the page; names the order holds equal (case, leading zeros) keep the file system's
// order between them.
TEST(ListImages, InThePagesOrderWithTiesInTheFileSystemsOrder) {
  TempTree t;
  t.dir("d");
  for (int i = 0; i < 40; ++i) {
    t.file("d/img-" + std::to_string(i) + (i % 3 ? ".png" : ".txt"));
    if (i % 7 == 0) t.dir("d/sub-" + std::to_string(i));
  }
  for (const char* tie : {"IMG-1.png", "img-01.png", "img-001.png", "Img-2.png"}) {
    t.file(std::string("d/") + tie);
  }
  t.dir("d/SUB-0");
  std::vector<std::string> images, folders;
  DIR* raw = ::opendir(t.path("d").c_str());
  ASSERT_NE(raw, nullptr);
  while (const dirent* d = ::readdir(raw)) {
    const std::string name = d->d_name;
    if (name.rfind("sub-", 0) == 0 || name.rfind("SUB-", 0) == 0) folders.push_back(name);
    if (is_image(name)) images.push_back(name);
  }
  ::closedir(raw);
  const auto by_name = [](const std::string& a, const std::string& b) {
    return natural_compare(a, b) < 0;
  };
  std::stable_sort(images.begin(), images.end(), by_name);
  std::stable_sort(folders.begin(), folders.end(), by_name);

  const Listing l = listed(t.path("d"));
  EXPECT_THAT(entry_names(l), ElementsAreArray(images));
  EXPECT_THAT(folder_names(l), ElementsAreArray(folders));
  const auto names = entry_names(l);
  const auto at = [&](const char* n) {
    return std::find(names.begin(), names.end(), n) - names.begin();
  };
  EXPECT_LT(at("img-2.png"), at("img-10.png")) << "digits by value";
}

// Entry paths are the resolved folder joined with each name; this must give exactly what
// resolving every entry's own path gives, also when the folder is reached through links.
TEST(ListImages, JoinedEntryPathsEqualResolvingEachEntry) {
  TempTree t;
  t.dir("real");
  t.dir("real/a");
  t.dir("real/a/b");
  for (const char* name : {"one.png", "two.jpg", ".three.gif"}) {
    t.file(std::string("real/a/b/") + name, "img");
  }
  t.dir("real/a/b/inner");
  t.link("real", "l1");
  t.link("b", "real/a/l2");
  t.link(t.path("l1/a"), "abs");  // absolute link to a path that itself goes through a link

  for (const std::string& folder :
       {t.path("l1/a/l2"), t.path("l1/a/l2/"), t.path("l1/./a/../a/l2"), t.path("abs/l2"),
        t.root() + "//l1//a//b", t.path("real/a/b")}) {
    const Listing l = listed(folder);
    EXPECT_EQ(l.dir, normalize_path(t.path("real/a/b"))) << folder;
    EXPECT_EQ(l.entries.size(), 3u) << folder;
    EXPECT_EQ(l.folders.size(), 1u) << folder;
    for (const auto& e : l.entries) {
      EXPECT_EQ(e.path, normalize_path(fs::join(folder, e.name))) << folder;
    }
    for (const auto& f : l.folders) {
      EXPECT_EQ(f.path, normalize_path(fs::join(folder, f.name))) << folder;
    }
  }
}

// A folder may be reached through a link whose target's name is not UTF-8. The page only takes
// UTF-8 text: the folder is listed under the link, so that every path the page gets still opens
// (U+FFFD in its place named nothing). Only a path that is not UTF-8 itself shows U+FFFD.
TEST(ListImages, FolderNamedOutsideUtf8IsListedThroughItsLink) {
  TempTree t;
  t.dir("\xff-real");
  t.file("\xff-real/a.png", "1");
  t.dir("\xff-real/sub");
  t.file("\xff-real/sub/b.png", "2");
  const std::string link = t.link("\xff-real", "ok");

  const Listing l = listed(link);
  EXPECT_EQ(l.dir, link);
  EXPECT_EQ(l.parent, normalize_path(t.root()));
  ASSERT_EQ(l.entries.size(), 1u);
  EXPECT_EQ(l.entries[0].path, link + "/a.png");
  ASSERT_EQ(l.folders.size(), 1u);
  EXPECT_EQ(l.folders[0].path, link + "/sub");
  // What the page gets opens, and lists in turn, and names what the page asks for by it.
  const auto file = fs::attributes(l.entries[0].path);
  EXPECT_TRUE(file && file->regular_file);
  EXPECT_EQ(normalize_path(t.path("ok/a.png")), l.entries[0].path);
  const Listing sub = listed(l.folders[0].path);
  EXPECT_EQ(sub.dir, link + "/sub");
  EXPECT_EQ(sub.parent, link);
  ASSERT_EQ(sub.entries.size(), 1u);
  const auto inner = fs::attributes(sub.entries[0].path);
  EXPECT_TRUE(inner && inner->regular_file) << sub.entries[0].path;
  const auto json = list_images(link);
  ASSERT_TRUE(json.ok());
  EXPECT_TRUE(valid_utf8(json.value()));

  // Named by its own bytes, there is no UTF-8 path to it: replacement characters, still text.
  const std::string shown = normalize_path(t.root()) + "/\xef\xbf\xbd-real";
  const Listing raw = listed(t.path("\xff-real"));
  EXPECT_EQ(raw.dir, shown);
  ASSERT_EQ(raw.entries.size(), 1u);
  EXPECT_EQ(raw.entries[0].path, shown + "/a.png");
  const auto raw_json = list_images(t.path("\xff-real"));
  ASSERT_TRUE(raw_json.ok());
  EXPECT_TRUE(valid_utf8(raw_json.value()));
}

}  // namespace
}  // namespace pellory
