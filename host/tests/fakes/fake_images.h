// Stand-ins for the image service's seams: files held in memory, a decoder that counts its calls
// and can be held at a gate, the UI thread as a queue the test runs, and a clock the test moves.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "images/decode_ahead.h"
#include "images/image_decoder.h"
#include "images/image_files.h"
#include "images/image_scheduler.h"

namespace pellory::testing {

using images::Bytes;

// Waits for a condition with a deadline: a test that would hang fails instead.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Holds whoever passes until opened; counts who waits and the most at once. Opens when it goes,
// once every thread inside has left.
class Gate {
 public:
  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  ~Gate() {
    std::unique_lock lock(mutex_);
    open_ = true;
    opened_.notify_all();
    opened_.wait(lock, [this] { return inside_ == 0; });
  }
  void pass() {
    std::unique_lock lock(mutex_);
    ++inside_;
    most_ = std::max(most_, inside_);
    opened_.wait(lock, [this] { return open_; });
    --inside_;
    opened_.notify_all();
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  int inside() const {
    std::lock_guard lock(mutex_);
    return inside_;
  }
  int most() const {
    std::lock_guard lock(mutex_);
    return most_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  int inside_ = 0;
  int most_ = 0;
};

// Opens a gate when it goes: declared after what runs jobs, so that a test that stops early
// (a failed ASSERT) lets them end instead of hanging.
class OpenAtEnd {
 public:
  explicit OpenAtEnd(Gate& gate) : gate_(gate) {}
  OpenAtEnd(const OpenAtEnd&) = delete;
  OpenAtEnd& operator=(const OpenAtEnd&) = delete;
  ~OpenAtEnd() { gate_.open(); }

 private:
  Gate& gate_;
};

// The UI thread: what the service posts waits here until the test runs it.
class ManualUi {
 public:
  images::PostToUi poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(fn));
    };
  }
  std::size_t waiting() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }
  void run_all() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (calls_.empty()) return;
        fn = std::move(calls_.front());
        calls_.pop_front();
      }
      fn();
    }
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
};

class FakeClock {
 public:
  images::Clock clock() {
    return [this] {
      std::lock_guard lock(mutex_);
      return now_;
    };
  }
  void advance(std::chrono::seconds by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }

 private:
  std::mutex mutex_;
  std::chrono::steady_clock::time_point now_{};
};

struct FakeFile {
  Bytes bytes;
  images::FileStamp stamp;
  std::optional<images::ImageError> open_error;
  bool read_fails = false;
};

// Files by path, changed by the test at will; counts opens and whole reads.
class FakeFiles final : public images::ImageFiles {
 public:
  struct Shared {
    std::mutex mutex;
    std::map<std::string, FakeFile> files;
    std::map<std::string, Bytes> desktop;  // thumbnails the desktop made, by path
    int opens = 0;
    int whole_reads = 0;
  };

  explicit FakeFiles(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  images::Opened open(const std::string& path, std::uint64_t) override {
    std::lock_guard lock(shared_->mutex);
    ++shared_->opens;
    const auto it = shared_->files.find(path);
    if (it == shared_->files.end()) {
      return {nullptr, {images::ImageErrorKind::System, path + ": No such file (os error 2)", 2}};
    }
    if (it->second.open_error) return {nullptr, *it->second.open_error};
    return {std::make_unique<File>(it->second, shared_), {}};
  }

  std::optional<Bytes> desktop_thumbnail(const std::string& path, const images::FileStamp&, int,
                                         std::size_t) override {
    std::lock_guard lock(shared_->mutex);
    const auto it = shared_->desktop.find(path);
    if (it == shared_->desktop.end()) return std::nullopt;
    return it->second;
  }

 private:
  class File final : public images::OpenImage {
   public:
    File(FakeFile f, std::shared_ptr<Shared> shared)
        : f_(std::move(f)), shared_(std::move(shared)) {}
    const images::FileStamp& stamp() const override { return f_.stamp; }
    Result<Bytes> read_head(std::size_t n) override {
      if (f_.read_fails) return Error{"read failed (os error 5)"};
      if (n >= f_.bytes.size()) {
        std::lock_guard lock(shared_->mutex);
        ++shared_->whole_reads;
      }
      return Bytes(f_.bytes.begin(),
                   f_.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, f_.bytes.size())));
    }
    int release_descriptor() override { return -1; }

   private:
    FakeFile f_;
    std::shared_ptr<Shared> shared_;
  };

  std::shared_ptr<Shared> shared_;
};

// A decoder whose renditions name what they were made from; counts calls, and holds every call
// at `gate` when one is set.
class FakeDecoder final : public images::ImageDecoder {
 public:
  struct Shared {
    std::mutex mutex;
    int renders = 0;
    int decodes = 0;
    int finishes = 0;
    int embedded_asks = 0;
    std::vector<std::string> rendered;  // the first bytes (as text) of each file rendered
    std::vector<std::string> centres;   // the files whose centre was decoded ahead, by identity
    std::vector<std::string> calls;     // "render", "tile" or "centre" and the file, in order
    std::vector<std::string> tile_identities;  // what each tile's bands were kept under
    std::optional<Error> render_error;
    std::optional<Rendition> embedded;  // what a JPEG's EXIF copy gives, if any
    Gate* gate = nullptr;               // rendering and decoding wait here
    int most_at_once = 0;
    int at_once = 0;
  };

  explicit FakeDecoder(std::shared_ptr<Shared> shared) : s_(std::move(shared)) {}

  Result<Rendition> render(Span file, ImageSize box) override {
    enter();
    {
      std::lock_guard lock(s_->mutex);
      ++s_->renders;
      s_->rendered.emplace_back(file.begin(), file.end());
      s_->calls.push_back("render " + std::string(file.begin(), file.end()));
    }
    leave();
    std::lock_guard lock(s_->mutex);
    if (s_->render_error) return *s_->render_error;
    return Rendition{
        {4000, 3000}, false, "image/jpeg", Bytes{'R', static_cast<std::uint8_t>(box.width % 251)}};
  }
  std::optional<Rendition> embedded_thumbnail(Span, ImageSize) override {
    std::lock_guard lock(s_->mutex);
    ++s_->embedded_asks;
    return s_->embedded;
  }
  Result<DecodedImage> decode_for(Span, ImageSize cover) override {
    enter();
    {
      std::lock_guard lock(s_->mutex);
      ++s_->decodes;
    }
    leave();
    DecodedImage d;
    d.kind = ImageKind::Jpeg;
    d.natural = {4000, 3000};
    d.stored = {4000, 3000};
    const ImageSize size = {std::min(cover.width, 4000), std::min(cover.height, 3000)};
    d.pixels = Pixels{
        size.width, size.height, 3,
        std::vector<std::uint8_t>(
            static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 3, 128)};
    return d;
  }
  std::optional<Result<Rendition>> finish(DecodedImage d, ImageSize box) override {
    std::lock_guard lock(s_->mutex);
    ++s_->finishes;
    return Result<Rendition>{
        Rendition{d.natural, false, "image/jpeg",
                  Bytes{'A', static_cast<std::uint8_t>(d.pixels ? d.pixels->width % 251 : 0),
                        static_cast<std::uint8_t>(box.width % 251)}}};
  }
  // Files whose first byte is 'C' carry a colour profile.
  bool changes_colours(ImageKind, Span head) override { return !head.empty() && head[0] == 'C'; }
  Result<ImageSize> natural_size(Span) override { return ImageSize{640, 480}; }
  // A tile names its place, from the bytes `read` gives.
  Result<EncodedTile> render_tile(TileRequest t, TileBands&, const std::string& identity,
                                  const std::function<Result<Bytes>()>& read) override {
    {
      std::lock_guard lock(s_->mutex);
      s_->tile_identities.push_back(identity);
    }
    enter();
    auto bytes = read();
    if (bytes) {
      std::lock_guard lock(s_->mutex);
      s_->calls.push_back("tile " + std::string(bytes.value().begin(), bytes.value().end()));
    }
    leave();
    if (!bytes) return Error{bytes.error()};
    return EncodedTile{
        {4000, 3000},
        "image/png",
        Bytes{'T', static_cast<std::uint8_t>(t.col), static_cast<std::uint8_t>(t.row),
              static_cast<std::uint8_t>(t.level), bytes.value().at(0)}};
  }
  Result<int> decode_centre_bands(TileBands&, const std::string& identity, ImageSize,
                                  const std::function<Result<Bytes>()>& read) override {
    enter();
    auto bytes = read();
    {
      std::lock_guard lock(s_->mutex);
      s_->centres.push_back(identity);
      if (bytes) {
        s_->calls.push_back("centre " + std::string(bytes.value().begin(), bytes.value().end()));
      }
    }
    leave();
    if (!bytes) return Error{bytes.error()};
    return 1;
  }

 private:
  void enter() {
    {
      std::lock_guard lock(s_->mutex);
      s_->most_at_once = std::max(s_->most_at_once, ++s_->at_once);
    }
    if (s_->gate) s_->gate->pass();
  }
  void leave() {
    std::lock_guard lock(s_->mutex);
    --s_->at_once;
  }
  std::shared_ptr<Shared> s_;
};

}  // namespace pellory::testing
