// The result of a folder listing, as the page receives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellory {

struct FolderEntry {
  std::string name;
  std::string path;
};

struct ImageEntry {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  bool remote = false;
  std::uint64_t version = 0;  // content_version of the file (content_version.h)
};

struct Listing {
  std::string dir;
  std::optional<std::string> parent;  // none at a root: written as null, never left out
  std::vector<FolderEntry> folders;   // in natural_compare order (the page's)
  std::vector<ImageEntry> entries;    // in natural_compare order (the page's)
  // Images and visible folders left out because their names are not valid text (UTF-8 here):
  // the page cannot be sent them, but it can say how many there are.
  std::uint64_t invalid_names = 0;
  // The folder's token (fs::folder_stamp) read before its entries were: a window that starts
  // watching the folder later compares it with the token then, so that a change made between
  // the listing and the watch is not missed. None when it could not be read.
  std::optional<std::int64_t> stamp;
};

}  // namespace pellory
