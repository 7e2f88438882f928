// The second name that keeps the web view's stored settings through a full disk, on real files:
// the web view deleting its file, a new file in its place, leftovers, files that are not ours.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fs/storage_keeper.h"
#include "temp_tree.h"

namespace pellory {
namespace {

using testing::TempTree;

const std::string kHeader("SQLite format 3\0", 16);

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return in ? out.str() : "<missing>";
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

ino_t inode(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(StorageKeeper, TheRecordOutlivesTheWebViewDeletingItsFile) {
  TempTree t;
  const std::string store = t.file("pellory_app_0.localstorage", kHeader + "settings v1");
  const std::string kept = store + ".kept";

  fs::keep_local_storage(t.root());
  ASSERT_TRUE(exists(kept));
  EXPECT_EQ(inode(kept), inode(store));  // a second name, not a copy
  fs::keep_local_storage(t.root());      // again: nothing changes
  EXPECT_EQ(inode(kept), inode(store));

  // What the web view does on a full disk when it shuts down: the file and its journals go.
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((store + suffix).c_str());
  t.file("pellory_app_0.localstorage-wal", "a journal of some other database");
  t.file("pellory_app_0.localstorage-shm", "its index");

  fs::keep_local_storage(t.root());
  EXPECT_EQ(read(store), kHeader + "settings v1");
  EXPECT_EQ(inode(store), inode(kept));
  EXPECT_FALSE(exists(store + "-wal"));  // would be replayed onto the restored file
  EXPECT_FALSE(exists(store + "-shm"));
}

TEST(StorageKeeper, ANewFileInThePlaceOfTheOldOneIsKeptInstead) {
  TempTree t;
  const std::string store = t.file("a.localstorage", kHeader + "old");
  fs::keep_local_storage(t.root());
  ::unlink(store.c_str());
  t.file("a.localstorage", kHeader + "new");  // made by the web view while the old was away

  fs::keep_local_storage(t.root());
  EXPECT_EQ(read(store), kHeader + "new");
  EXPECT_EQ(read(store + ".kept"), kHeader + "new");
  EXPECT_EQ(inode(store), inode(store + ".kept"));
  EXPECT_FALSE(exists(store + ".kept.new"));
}

TEST(StorageKeeper, LeavesAloneWhatIsNotAStoreOrNotADatabase) {
  TempTree t;
  t.file("notes.txt", "x");
  t.file("x.localstorage-wal", "x");
  t.file(".localstorage", kHeader);  // no origin name
  t.file("damaged.localstorage.kept", "not a database at all");
  t.file("gone.localstorage.kept.new", "left by an interrupted start");
  t.dir("dir.localstorage");

  fs::keep_local_storage(t.root());
  EXPECT_FALSE(exists(t.path("notes.txt.kept")));
  EXPECT_FALSE(exists(t.path("x.localstorage-wal.kept")));
  EXPECT_FALSE(exists(t.path(".localstorage.kept")));
  EXPECT_FALSE(exists(t.path("dir.localstorage.kept")));
  // A kept file that is no database is not given back: the web view would delete it again.
  EXPECT_FALSE(exists(t.path("damaged.localstorage")));
  EXPECT_TRUE(exists(t.path("damaged.localstorage.kept")));
  EXPECT_FALSE(exists(t.path("gone.localstorage.kept.new")));

  fs::keep_local_storage(t.path("no-such-folder"));  // a first start: nothing there yet
}

}  // namespace
}  // namespace pellory
