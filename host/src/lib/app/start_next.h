// The start-up image's next picture in its folder, found in the first listing made after the
// start-up file is known (the folder listed for the page ahead of time), so that its decode can
// begin before the page could ask for it: the first key a user presses is most often "next".
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/folders/listing_types.h"

namespace pellory {

// The path of the entry after the one named `name`, wrapping round as stepping does; none when
// no entry has that name, it is the only one, or the next is remote.
std::optional<std::string> next_entry(const std::vector<ImageEntry>& entries,
                                      std::string_view name);

class StartNext {
 public:
  using Decode = std::function<void(const std::string& path)>;

  // The start-up file (a path) and what starts decoding a picture. Only the first call counts.
  void expect(const std::string& file, Decode decode);

  // Any thread, with every listing made: the first one after expect() decides, and the ones
  // after it are passed over.
  void listed(const Listing& listing);

 private:
  std::mutex mutex_;
  bool expected_ = false;
  bool done_ = false;
  std::string name_;
  Decode decode_;
};

}  // namespace pellory
