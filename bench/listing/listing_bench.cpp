// Times list_images end to end (choosing the folder, enumerating, classifying, normalising,
// JSON text) on folders of many images, against a floor that only reads the directory with
// getdents64 and makes one fstatat per entry. Both run in the same process, interleaved, on a
// warm cache; the table shows medians. A third column resolves every entry's path on its own
// (realpath per entry), the way the listing would without joining names onto the resolved folder.
//
//   listing_bench [--root DIR] [--runs N] [--sizes 1000,10000,100000]
//
// The folders are made under DIR (default /tmp/pellory-listing-bench) on the first run and
// reused; remove DIR to get rid of them.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fs/fs.h"
#include "lib/folders/listing.h"
#include "lib/folders/listing_json.h"
#include "lib/folders/normalize_path.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string root = "/tmp/pellory-listing-bench";
  int runs = 15;
  std::vector<int> sizes = {1000, 10000, 100000};
};

constexpr int kSubFolders = 5;
constexpr int kOtherFiles = 3;

bool make_dir(const std::string& p) {
  return ::mkdir(p.c_str(), 0755) == 0 || errno == EEXIST;
}

// N images, a few sub-folders and a few non-images; reused when already complete.
std::string fixture(const std::string& root, int n) {
  const std::string dir = root + "/images-" + std::to_string(n);
  const std::string done = root + "/.complete-" + std::to_string(n);
  if (::access(done.c_str(), F_OK) == 0) return dir;
  std::fprintf(stderr, "making %s (once)\n", dir.c_str());
  if (!make_dir(root) || !make_dir(dir)) {
    std::perror(dir.c_str());
    std::exit(1);
  }
  char name[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "/IMG_%06d.jpg", i);
    const int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, "\xff\xd8\xff\xe0", 4) != 4) {
      std::perror(name);
      std::exit(1);
    }
    ::close(fd);
  }
  for (int i = 0; i < kSubFolders; ++i) make_dir(dir + "/folder " + std::to_string(i));
  for (int i = 0; i < kOtherFiles; ++i) std::ofstream(dir + "/notes-" + std::to_string(i) + ".txt");
  std::ofstream(done.c_str());
  return dir;
}

// The least any listing must do: read every record and ask the size of each entry.
std::size_t floor_pass(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) std::exit(1);
  alignas(8) static char buf[32768];  // glibc's readdir buffer size
  std::size_t seen = 0;
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      // struct linux_dirent64: d_ino (8), d_off (8), d_reclen (2), d_type (1), d_name
      unsigned short reclen;
      std::memcpy(&reclen, buf + off + 16, sizeof reclen);
      const char* name = buf + off + 19;
      if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))) {
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) ++seen;
      }
      off += reclen;
    }
  }
  ::close(fd);
  return seen;
}

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Processor time of this thread: on a shared, loaded machine the wall clock also counts the
// time other processes held the processor, so both are shown.
double cpu_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

std::vector<int> parse_sizes(const char* text) {
  std::vector<int> out;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    out.push_back(static_cast<int>(std::strtol(p, &end, 10)));
    p = *end == ',' ? end + 1 : end;
    if (end == p && *p) break;
  }
  return out;
}

// The listing with each entry's path resolved by itself instead of joined.
class RealpathEachEntry final : public pellory::ListingSink {
 public:
  RealpathEachEntry(pellory::ListingJsonWriter& out, std::string folder)
      : out_(out), folder_(std::move(folder)) {}
  void folder(std::string_view name, const std::string&) override {
    out_.folder(name, pellory::normalize_path(pellory::fs::join(folder_, name)));
  }
  void image(std::string_view name, const std::string&, std::uint64_t size, bool remote,
             std::uint64_t version) override {
    out_.image(name, pellory::normalize_path(pellory::fs::join(folder_, name)), size, remote,
               version);
  }

 private:
  pellory::ListingJsonWriter& out_;
  std::string folder_;
};

std::string list_resolving_each(const std::string& path, const std::string& folder) {
  pellory::ListingJsonWriter writer;
  RealpathEachEntry sink(writer, folder);
  auto listed = pellory::list_folder(path, sink);
  if (!listed) return {};
  return writer.finish(listed.value().dir, listed.value().parent);
}

struct Timing {
  std::vector<double> wall, cpu;
  template <typename F>
  void add(F&& f) {
    const auto t0 = Clock::now();
    const double c0 = cpu_ms();
    f();
    cpu.push_back(cpu_ms() - c0);
    wall.push_back(ms_since(t0));
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--root") o.root = argv[i + 1];
    if (a == "--runs") o.runs = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--sizes") o.sizes = parse_sizes(argv[i + 1]);
  }

  std::printf(
      "list_images against the getdents64 + fstatat floor, medians of %d warm runs, ms; wall "
      "clock, then thread CPU time\n",
      o.runs);
  std::printf("%9s | %8s %8s %6s %9s %6s | %8s %8s %6s %9s %6s | %9s\n", "entries", "floor",
              "listing", "ratio", "realpath", "ratio", "floor", "listing", "ratio", "realpath",
              "ratio", "JSON bytes");
  for (const int n : o.sizes) {
    const std::string dir = fixture(o.root, n);
    const std::string path = dir + "/IMG_000000.jpg";  // as the page sends it: a file
    // Warm the caches, and check that the listing sees what the floor sees and that both ways
    // of making entry paths give the same text.
    const std::size_t floor_entries = floor_pass(dir);
    auto warm = pellory::list_images(path);
    if (!warm.ok() || floor_entries != static_cast<std::size_t>(n + kSubFolders + kOtherFiles) ||
        warm.value() != list_resolving_each(path, dir)) {
      std::fprintf(stderr, "fixture %s is not as expected\n", dir.c_str());
      return 1;
    }
    Timing floor_t, list_t, each_t;
    std::size_t bytes = 0;
    for (int r = 0; r < o.runs; ++r) {
      floor_t.add([&] { floor_pass(dir); });
      list_t.add([&] {
        auto json = pellory::list_images(path);
        bytes = json.ok() ? json.value().size() : 0;
      });
      each_t.add([&] { list_resolving_each(path, dir); });
    }
    const double f = median(floor_t.wall), l = median(list_t.wall), e = median(each_t.wall);
    const double fc = median(floor_t.cpu), lc = median(list_t.cpu), ec = median(each_t.cpu);
    std::printf("%9d | %8.2f %8.2f %5.2fx %9.2f %5.2fx | %8.2f %8.2f %5.2fx %9.2f %5.2fx | %9zu\n",
                n, f, l, l / f, e, e / f, fc, lc, lc / fc, ec, ec / fc, bytes);
  }
  std::printf(
      "\nreproduce: bash scripts/build.sh && "
      "build/bench/listing/listing_bench --root %s --runs %d\n",
      o.root.c_str(), o.runs);
  return 0;
}
