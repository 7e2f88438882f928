#include "lib/app/start_next.h"

#include <utility>

namespace pellory {

std::optional<std::string> next_entry(const std::vector<ImageEntry>& entries,
                                      std::string_view name) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name != name) continue;
    if (entries.size() < 2) return std::nullopt;
    const ImageEntry& next = entries[(i + 1) % entries.size()];
    // A file that only a download would bring (a cloud folder's placeholder) is the page's to
    // ask for, under its setting: never read ahead.
    if (next.remote) return std::nullopt;
    return next.path;
  }
  return std::nullopt;
}

void StartNext::expect(const std::string& file, Decode decode) {
  std::lock_guard lock(mutex_);
  if (expected_) return;
  expected_ = true;
  const std::size_t slash = file.find_last_of('/');
  name_ = slash == std::string::npos ? file : file.substr(slash + 1);
  decode_ = std::move(decode);
}

void StartNext::listed(const Listing& listing) {
  Decode decode;
  std::optional<std::string> next;
  {
    std::lock_guard lock(mutex_);
    if (!expected_ || done_) return;
    done_ = true;
    next = next_entry(listing.entries, name_);
    decode = std::move(decode_);
  }
  if (next && decode) decode(*next);
}

}  // namespace pellory
