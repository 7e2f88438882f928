// The POSIX enumeration: its read loop ends, its details are read only where wanted.
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fs/fs.h"
#include "fs/posix_entry.h"
#include "fs/read_loop.h"
#include "temp_tree.h"

namespace pellory::fs {
namespace {

TEST(DrainDirectory, EndsEvenWhenReadsKeepFailing) {
  using S = ReadStep;
  struct Case {
    const char* what;
    std::vector<S> script;  // what each read gives; past its end every read fails
    int reads;              // reads made before the loop ended
    int failures;
  };
  const Case cases[] = {
      {"empty", {S::End}, 1, 0},
      {"entries then end", {S::Entry, S::Entry, S::End}, 3, 0},
      {"one failure is skipped", {S::Entry, S::Failed, S::Entry, S::End}, 4, 1},
      {"failures apart are skipped", {S::Failed, S::Entry, S::Failed, S::Entry, S::End}, 5, 2},
      {"failing for good ends", {S::Entry, S::Entry}, 4, 2},
      {"failing from the start ends", {}, 2, 2},
  };
  for (const auto& c : cases) {
    int reads = 0;
    const int failures = drain_directory([&] {
      const auto i = static_cast<std::size_t>(reads++);
      if (reads > 1000) return S::End;  // a loop that never ends fails below, not by hanging
      return i < c.script.size() ? c.script[i] : S::Failed;
    });
    EXPECT_EQ(reads, c.reads) << c.what;
    EXPECT_EQ(failures, c.failures) << c.what;
  }
}

struct Seen {
  DirEntry::Type type;
  std::uint64_t size;
  bool remote;
  bool name_valid;
};

std::map<std::string, Seen> enumerate_all(const std::string& folder, const WantsDetails& wants) {
  std::map<std::string, Seen> out;
  const auto err = enumerate(folder, wants, [&](const DirEntry& e) {
    out[std::string(e.name)] = {e.type, e.size, e.remote, e.name_valid};
  });
  EXPECT_EQ(err, std::nullopt);
  return out;
}

// Folder "d" with one entry of each type: a folder named like an image, an image (3 bytes), a
// text file (4 bytes), a link to the image and a pipe.
void make_one_of_each(const testing::TempTree& t) {
  t.dir("d");
  t.dir("d/sub.png");
  t.file("d/a.png", "123");
  t.file("d/b.txt", "1234");
  t.link("a.png", "d/link.png");
  t.fifo("d/pipe.png");
}

TEST(PosixEnumerate, TypesAndDetailsOnlyWhereWanted) {
  testing::TempTree t;
  make_one_of_each(t);
  t.file("d/\xff.png", "12");
  // Sparse: a size and no blocks, like an unfetched cloud file, but not on a FUSE mount.
  const std::string sparse = t.path("d/sparse.png");
  {
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 10 << 20), 0);
    ::close(fd);
  }

  const auto seen = enumerate_all(t.path("d"), [](std::string_view n) { return n != "b.txt"; });
  ASSERT_EQ(seen.size(), 7u);  // "." and ".." are never reported
  using T = DirEntry::Type;
  EXPECT_EQ(seen.at("sub.png").type, T::Directory);
  EXPECT_EQ(seen.at("link.png").type, T::Link);
  EXPECT_EQ(seen.at("pipe.png").type, T::Other);
  EXPECT_EQ(seen.at("a.png").type, T::File);
  EXPECT_EQ(seen.at("a.png").size, 3u);
  EXPECT_EQ(seen.at("b.txt").type, T::File);
  EXPECT_EQ(seen.at("b.txt").size, 0u);  // not wanted: not read
  EXPECT_FALSE(seen.at("\xff.png").name_valid);
  EXPECT_TRUE(seen.at("a.png").name_valid);
  EXPECT_EQ(seen.at("sparse.png").size, 10u << 20);
  EXPECT_FALSE(seen.at("sparse.png").remote);

  // The overload without a filter reads every file's size.
  std::map<std::string, std::uint64_t> sizes;
  ASSERT_EQ(enumerate(t.path("d"), [&](const DirEntry& e) { sizes[std::string(e.name)] = e.size; }),
            std::nullopt);
  EXPECT_EQ(sizes.at("b.txt"), 4u);
}

// Some file systems leave d_type unknown; the entry is then looked at once, and must come out as
// it would from a known type.
TEST(PosixEnumerate, UnknownRecordTypeIsLookedUp) {
  testing::TempTree t;
  make_one_of_each(t);
  const int fd = ::open(t.path("d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const WantsDetails images = [](std::string_view n) { return n.ends_with(".png"); };
  using T = DirEntry::Type;
  struct Case {
    const char* name;
    unsigned char known;  // what a file system that knows types reports
    T type;
    std::uint64_t size;  // with the type unknown: it is looked at anyway
    std::uint64_t size_if_known;
  };
  const Case cases[] = {
      {"sub.png", DT_DIR, T::Directory, 0, 0}, {"a.png", DT_REG, T::File, 3, 3},
      {"b.txt", DT_REG, T::File, 4, 0},        {"link.png", DT_LNK, T::Link, 0, 0},
      {"pipe.png", DT_FIFO, T::Other, 0, 0},
  };
  for (const auto& c : cases) {
    for (const unsigned char d_type : {static_cast<unsigned char>(DT_UNKNOWN), c.known}) {
      DirEntry e;
      ASSERT_TRUE(describe_entry(fd, c.name, d_type, false, images, e)) << c.name;
      EXPECT_EQ(e.type, c.type) << c.name << " d_type " << int(d_type);
      EXPECT_EQ(e.size, d_type == DT_UNKNOWN ? c.size : c.size_if_known) << c.name;
      EXPECT_FALSE(e.remote);
    }
  }
  DirEntry gone;
  EXPECT_FALSE(describe_entry(fd, "vanished.png", DT_REG, false, images, gone));
  ::close(fd);
}

// The folder's token moves with its entries, asked by the folder or by a file in it; a file's
// content is not an entry. (The clock behind it ticks every few milliseconds: the steps wait.)
TEST(PosixFs, FolderStampMovesWhenEntriesChange) {
  testing::TempTree t;
  t.dir("d");
  const std::string a = t.file("d/a.png", "abc");
  t.file("d/b.png", "abc");
  const auto settle = [] { ::usleep(30 * 1000); };
  settle();
  struct Step {
    const char* what;
    std::function<void()> change;
    bool moves;
  };
  const Step steps[] = {
      {"nothing", [] {}, false},
      {"a file's content",
       [&] {
         const int fd = ::open(t.path("d/b.png").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, "longer content", 14), 14);
         ::close(fd);
       },
       false},
      {"a file made", [&] { t.file("d/c.png", "x"); }, true},
      {"a file renamed", [&] { ::rename(t.path("d/c.png").c_str(), t.path("d/e.png").c_str()); },
       true},
      {"a file deleted", [&] { ::unlink(t.path("d/e.png").c_str()); }, true},
  };
  for (const Step& s : steps) {
    const std::optional<std::int64_t> before = folder_stamp(a);
    ASSERT_TRUE(before.has_value()) << s.what;
    EXPECT_EQ(folder_stamp(t.path("d")), before) << s.what << ": the folder and its file differ";
    s.change();
    settle();
    EXPECT_EQ(folder_stamp(a) != before, s.moves) << s.what;
  }
  EXPECT_EQ(folder_stamp(t.path("missing/a.png")), std::nullopt);
  EXPECT_EQ(folder_stamp(""), std::nullopt);
}

TEST(PosixFs, LexicalParentAndJoin) {
  struct Case {
    std::string path;
    std::optional<std::string> parent;
  };
  const Case cases[] = {
      {"/a/b/c.png", "/a/b"}, {"/a/b/", "/a"},      {"/a//b", "/a"},    {"/a", "/"},
      {"/", std::nullopt},    {"//", std::nullopt}, {"", std::nullopt}, {"/a/b/.", "/a"},
      {"/.", std::nullopt},   {"a/b", "a"},         {"a", ""},  // a bare name: the working folder
  };
  for (const auto& c : cases) EXPECT_EQ(parent(c.path), c.parent) << c.path;

  EXPECT_EQ(join("/a", "b.png"), "/a/b.png");
  EXPECT_EQ(join("/a/", "b.png"), "/a/b.png");
  EXPECT_EQ(join("/", "b.png"), "/b.png");
  EXPECT_EQ(join("", "b.png"), "b.png");
}

TEST(PosixFs, ErrorTextNamesTheCode) {
  EXPECT_EQ(error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace pellory::fs
