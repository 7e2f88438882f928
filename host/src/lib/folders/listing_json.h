// The wire form of a Listing: one JSON object, members in a fixed order.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <optional>
#include <string>

#include "lib/folders/listing.h"
#include "lib/folders/listing_types.h"

namespace pellory {

// {"dir":…,"parent":…|null,"folders":[{"name","path"}…],"entries":[{"name","path","size",
// "remote","v"}…],"invalidNames":N,"stamp":"T"}, every member present but the stamp (the
// folder's token as decimal text, left out when unknown), ordinary JSON escaping ("v": the content
// version, content_version_text). Entries are encoded as they come, so a large folder is never
// held twice.
class ListingJsonWriter final : public ListingSink {
 public:
  ListingJsonWriter();
  void folder(std::string_view name, const std::string& path) override;
  void image(std::string_view name, const std::string& path, std::uint64_t size, bool remote,
             std::uint64_t version) override;
  // The whole object; the writer is spent afterwards.
  std::string finish(const std::string& dir, const std::optional<std::string>& parent,
                     std::uint64_t invalid_names = 0,
                     std::optional<std::int64_t> stamp = std::nullopt);

 private:
  rapidjson::StringBuffer folders_;
  rapidjson::StringBuffer entries_;
  rapidjson::Writer<rapidjson::StringBuffer> folders_writer_;
  rapidjson::Writer<rapidjson::StringBuffer> entries_writer_;
};

std::string listing_json(const Listing& listing);

}  // namespace pellory
