// The content version a listing gives each image: the same while the file is left alone,
// another one after every way an editor or a copy can save over it, even when the modification
// time and size come out as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "lib/folders/listing.h"
#include "temp_tree.h"

namespace pellory {
namespace {

using testing::TempTree;

// A modification time far from now, with nanoseconds, that a test can put back.
constexpr timespec kThen{1'600'000'000, 123'456'789};

void set_modified(const std::string& path, timespec when) {
  const timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Writes `content` over the file in place (same inode), truncating it.
void write_over(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  const auto wrote = ::write(fd, content.data(), content.size());
  ::close(fd);
  ASSERT_EQ(wrote, static_cast<ssize_t>(content.size()));
}

std::uint64_t version_of(const std::string& dir, const std::string& name) {
  const auto listing = build_listing(dir);
  EXPECT_TRUE(listing.ok());
  if (!listing) return 0;
  for (const auto& e : listing.value().entries) {
    if (e.name == name) return e.version;
  }
  ADD_FAILURE() << name << " not listed";
  return 0;
}

TEST(ContentVersion, ChangesWithEverySaveAndOnlyThen) {
  struct Case {
    const char* name;
    std::function<void(TempTree&, const std::string&)> change;
    bool changes;
  };
  const Case cases[] = {
      {"left alone", [](TempTree&, const std::string&) {}, false},
      {"read",
       [](TempTree&, const std::string& p) {
         std::FILE* f = std::fopen(p.c_str(), "rb");
         ASSERT_NE(f, nullptr);
         char buf[8];
         EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
         std::fclose(f);
       },
       false},
      {"written over in place, same size",
       [](TempTree&, const std::string& p) { write_over(p, "two"); }, true},
      {"written over in place, same size, the old time put back",
       [](TempTree&, const std::string& p) {
         write_over(p, "two");
         set_modified(p, kThen);
       },
       true},
      {"grown, the old time put back",
       [](TempTree&, const std::string& p) {
         write_over(p, "three");
         set_modified(p, kThen);
       },
       true},
      {"replaced by a file of the same size and time renamed over it",
       [](TempTree& t, const std::string& p) {
         const std::string incoming = t.file("d/.incoming", "two");
         set_modified(incoming, kThen);
         ASSERT_EQ(std::rename(incoming.c_str(), p.c_str()), 0);
       },
       true},
      {"only its time changed",
       [](TempTree&, const std::string& p) {
         set_modified(p, {kThen.tv_sec + 1, kThen.tv_nsec});
       },
       true},
      {"its time changed by a nanosecond",
       [](TempTree&, const std::string& p) {
         set_modified(p, {kThen.tv_sec, kThen.tv_nsec + 1});
       },
       true},
  };
  for (const Case& c : cases) {
    TempTree t;
    t.dir("d");
    const std::string path = t.file("d/a.png", "one");
    set_modified(path, kThen);
    const std::string dir = t.path("d");
    const std::uint64_t before = version_of(dir, "a.png");
    // The system's change time moves by its clock tick: a change in the same tick as the set-up
    // would not show in it, which no editor's save after a file was made ever meets.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.change(t, path);
    const std::uint64_t after = version_of(dir, "a.png");
    EXPECT_NE(before, 0u) << c.name;
    EXPECT_EQ(before != after, c.changes) << c.name;
  }
}

}  // namespace
}  // namespace pellory
