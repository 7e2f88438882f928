// The "remote" rule on a real FUSE mount: tests/lib/remotefs.c shows a folder with chosen files
// reported as not yet downloaded (their size, no blocks) and logs every open and read. Skipped,
// visibly, where the machine cannot mount FUSE.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "lib/folders/listing.h"
#include "temp_tree.h"

extern char** environ;

namespace pellory {
namespace {

namespace fs = std::filesystem;

constexpr long kFuseMagic = 0x65735546;

bool on_fuse(const fs::path& dir) {
  struct statfs s {};
  return ::statfs(dir.c_str(), &s) == 0 && static_cast<long>(s.f_type) == kFuseMagic;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The test file system mounted over a folder of our own; stopped (and unmounted) on scope exit.
class RemoteMount {
 public:
  RemoteMount(const fs::path& source, const fs::path& mount, const fs::path& log,
              std::vector<std::string> remote_globs) {
    std::vector<std::string> args = {PELLORY_REMOTEFS, source, mount, "--log", log};
    for (auto& g : remote_globs) {
      args.push_back("--remote");
      args.push_back(g);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~RemoteMount() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  RemoteMount(const RemoteMount&) = delete;
  RemoteMount& operator=(const RemoteMount&) = delete;

  // Waits for the mount; false when the helper ended or nothing was mounted in time.
  bool wait(const fs::path& mount) {
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      if (on_fuse(mount)) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

TEST(ListingRemote, OnAFuseMountExactlyTheFilesWithSizeAndNoBlocksAreRemote) {
  if (std::string_view(PELLORY_REMOTEFS).empty()) GTEST_SKIP() << "built without libfuse3";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "FUSE unavailable: no /dev/fuse";
  // Declared before the mount, so that the mount is gone before the folder is removed.
  const testing::TempTree tree;
  const fs::path root = tree.root();
  const fs::path source = root / "source", mount = root / "mnt", log = root / "log";
  fs::create_directories(source / "cloudy folder");
  fs::create_directories(mount);
  const std::map<std::string, std::size_t> files = {
      {"cloud.png", 7000}, {"cloud-2.JPG", 3},      // remote
      {"local.png", 5000}, {"empty-cloud.png", 0},  // a remote empty file has nothing to fetch
      {"cloud.txt", 10},                            // not an image: not listed at all
  };
  for (const auto& [name, size] : files) std::ofstream(source / name) << std::string(size, 'x');

  {
    RemoteMount remote(source, mount, log, {"cloud*", "empty-*"});
    if (!remote.wait(mount)) {
      GTEST_SKIP()
          << "FUSE mount impossible on this machine (tests/lib/remotefs.c could not mount)";
    }
    const auto listing = build_listing((mount / "local.png").string());
    ASSERT_TRUE(listing) << listing.error();
    std::map<std::string, std::pair<std::uint64_t, bool>> seen;
    for (const auto& e : listing.value().entries) seen[e.name] = {e.size, e.remote};
    const std::map<std::string, std::pair<std::uint64_t, bool>> expected = {
        {"cloud.png", {7000, true}},
        {"cloud-2.JPG", {3, true}},
        {"local.png", {5000, false}},
        {"empty-cloud.png", {0, false}},
    };
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(listing.value().folders.size(), 1u);
    EXPECT_EQ(listing.value().folders[0].name, "cloudy folder");
  }
  // Listing reads names and attributes only: not one file was opened.
  EXPECT_EQ(read_text(log), "");
  EXPECT_FALSE(on_fuse(mount));
}

}  // namespace
}  // namespace pellory
