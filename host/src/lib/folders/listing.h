// The list_images command: the images and visible sub-folders of the folder a path designates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/base/result.h"
#include "lib/folders/listing_types.h"

namespace pellory {

// Receives a folder's visible sub-folders and images, in enumeration order, as they are found.
class ListingSink {
 public:
  virtual ~ListingSink() = default;
  virtual void folder(std::string_view name, const std::string& path) = 0;
  // `version`: what identifies the file's content (content_version.h).
  virtual void image(std::string_view name, const std::string& path, std::uint64_t size,
                     bool remote, std::uint64_t version) = 0;
};

// The listed folder and its parent, in normalize_path form.
struct ListedFolder {
  std::string dir;
  std::optional<std::string> parent;
  std::uint64_t invalid_names = 0;    // see Listing::invalid_names
  std::optional<std::int64_t> stamp;  // see Listing::stamp
};

// Lists the folder that `path` designates into `sink`: the path itself when it is a directory,
// else its lexical parent. Fails with "no parent directory: <path>" or, when the folder cannot be
// enumerated (or its entries cannot be examined), "<folder as chosen>: <system message> (os error
// N)". After a failure the sink may hold some entries already: the caller drops them, so nothing
// is listed partially.
Result<ListedFolder> list_folder(const std::string& path, ListingSink& sink);

// The same, gathered into a Listing, folders and images each in natural_compare order.
Result<Listing> build_listing(const std::string& path);

// The command's answer: that Listing as JSON text.
Result<std::string> list_images(const std::string& path);

}  // namespace pellory
