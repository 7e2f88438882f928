#include "lib/listing.h"

#include "fs/fs.h"
#include "lib/is_image.h"
#include "lib/listing_json.h"
#include "lib/normalize_path.h"

namespace pellory {

Result<Listing> build_listing(const std::string& path) {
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
  Listing listing;
  listing.dir = normalize_path(folder);

  // 2 and 3. Enumerate and classify; both lists keep the file system's order.
  const auto wants_details = [](std::string_view name) { return is_image(name); };
  const auto failure = fs::enumerate(folder, wants_details, [&](const fs::DirEntry& e) {
    if (!e.name_valid) return;
    switch (e.type) {
      case fs::DirEntry::Type::Directory:
        if (e.hidden_or_system || e.name.front() == '.') return;
        listing.folders.push_back(
            {std::string(e.name), fs::entry_final_path(folder, listing.dir, e.name)});
        return;
      case fs::DirEntry::Type::File:
        // Hidden images stay: only the extension decides.
        if (!is_image(e.name)) return;
        listing.entries.push_back({std::string(e.name),
                                   fs::entry_final_path(folder, listing.dir, e.name), e.size,
                                   e.remote});
        return;
      case fs::DirEntry::Type::Link:  // to a file or a folder, dangling or not
      case fs::DirEntry::Type::Other:
        return;
    }
  });
  if (failure) return Error{folder + ": " + *failure};

  // 4. The parent is taken from the folder as chosen, then resolved.
  if (auto up = fs::parent(folder)) listing.parent = normalize_path(*up);
  return listing;
}

Result<std::string> list_images(const std::string& path) {
  auto listing = build_listing(path);
  if (!listing) return Error{listing.error()};
  return listing_json(listing.value());
}

}  // namespace pellory
