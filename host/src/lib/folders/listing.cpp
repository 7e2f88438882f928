#include "lib/folders/listing.h"

#include <algorithm>

#include "fs/fs.h"
#include "lib/base/utf8.h"
#include "lib/folders/is_image.h"
#include "lib/folders/listing_json.h"
#include "lib/folders/natural_order.h"
#include "lib/folders/normalize_path.h"

namespace pellory {

namespace {

// At most this much of a path that is too long goes into its error text.
constexpr std::size_t kEchoedBytes = 256;

// The start of `path`, cut at a character boundary, and how long the whole was.
std::string shortened(const std::string& path) {
  std::size_t end = kEchoedBytes;
  while (end > 0 && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) --end;
  return path.substr(0, end) + "\u2026 (" + std::to_string(path.size()) + " bytes)";
}

}  // namespace

Result<ListedFolder> list_folder(const std::string& path, ListingSink& sink) {
  // The system reads a path up to its first NUL: "/a\0/b" would list /a, a folder nobody asked
  // for. Such a path names nothing.
  if (path.find('\0') != std::string::npos) {
    return Error{"invalid path: it contains a NUL character"};
  }
  // A path too long for the system names nothing either; without this its parent would be
  // listed instead (the working folder for a long name without a slash), and the error would
  // echo megabytes.
  if (path.size() > fs::kLongestPath) {
    return Error{shortened(path) + ": " + fs::error_text(fs::kPathTooLong)};
  }
  // 1. The folder: the path itself when it is a directory (links followed), else its parent.
  //    Why the attributes could not be read does not matter: a missing file still has a folder.
  std::string folder;
  const auto attrs = fs::attributes(path);
  if (attrs && attrs->directory) {
    folder = path;
  } else {
    auto up = fs::parent(path);
    if (!up) return Error{"no parent directory: " + path};
    folder = std::move(*up);
  }

  // Resolved once; entry paths are joined onto it instead of resolving each one again.
  ListedFolder listed;
  listed.dir = normalize_path(folder);
  std::uint64_t listed_invalid = 0;
  // Before the entries, so that any change made while they are read counts as after it.
  listed.stamp = fs::folder_stamp(folder);

  // 2 and 3. Enumerate and classify; both lists keep the file system's order. A folder that
  // fails part-way has fed the sink some entries; the callers drop the sink's work on failure.
  const auto wants_details = [](std::string_view name) { return is_image(name); };
  const auto entry_path = [&](std::string_view name) {
    // Same text as normalize_path of the joined path; the check is for a folder that could
    // not be resolved, whose entries the backend resolves one by one.
    std::string p = fs::entry_final_path(folder, listed.dir, name);
    if (!valid_utf8(p)) p = to_valid_utf8(p);
    return p;
  };
  const auto failure = fs::enumerate(folder, wants_details, [&](const fs::DirEntry& e) {
    if (!e.name_valid) {
      // Counted by the rules below, so a hidden folder or a text file is not among them.
      const bool listed = e.type == fs::DirEntry::Type::Directory
                              ? !e.hidden_or_system && e.name.front() != '.'
                              : e.type == fs::DirEntry::Type::File && is_image(e.name);
      if (listed) ++listed_invalid;
      return;
    }
    switch (e.type) {
      case fs::DirEntry::Type::Directory:
        if (e.hidden_or_system || e.name.front() == '.') return;
        sink.folder(e.name, entry_path(e.name));
        return;
      case fs::DirEntry::Type::File:
        // Hidden images stay: only the extension decides.
        if (!is_image(e.name)) return;
        sink.image(e.name, entry_path(e.name), e.size, e.remote, e.version);
        return;
      case fs::DirEntry::Type::Link:  // to a file or a folder, dangling or not
      case fs::DirEntry::Type::Other:
        return;
    }
  });
  if (failure) return Error{folder + ": " + *failure};
  listed.invalid_names = listed_invalid;

  // 4. The parent is taken from the folder as chosen, then resolved.
  if (auto up = fs::parent(folder)) listed.parent = normalize_path(*up);
  return listed;
}

namespace {

class ListingCollector final : public ListingSink {
 public:
  explicit ListingCollector(Listing& out) : out_(out) {}
  void folder(std::string_view name, const std::string& path) override {
    out_.folders.push_back({std::string(name), path});
  }
  void image(std::string_view name, const std::string& path, std::uint64_t size, bool remote,
             std::uint64_t version) override {
    out_.entries.push_back({std::string(name), path, size, remote, version});
  }

 private:
  Listing& out_;
};

}  // namespace

Result<Listing> build_listing(const std::string& path) {
  Listing listing;
  ListingCollector collector(listing);
  auto listed = list_folder(path, collector);
  if (!listed) return Error{listed.error()};
  listing.dir = std::move(listed.value().dir);
  listing.parent = std::move(listed.value().parent);
  listing.invalid_names = listed.value().invalid_names;
  listing.stamp = listed.value().stamp;
  // In the page's order, so that the page only checks it (one comparison per name) instead of
  // sorting; stable, so names the order holds equal keep the file system's order.
  const auto by_name = [](const auto& a, const auto& b) {
    return natural_compare(a.name, b.name) < 0;
  };
  std::stable_sort(listing.folders.begin(), listing.folders.end(), by_name);
  std::stable_sort(listing.entries.begin(), listing.entries.end(), by_name);
  return listing;
}

Result<std::string> list_images(const std::string& path) {
  auto listing = build_listing(path);
  if (!listing) return Error{listing.error()};
  return listing_json(listing.value());
}

}  // namespace pellory
