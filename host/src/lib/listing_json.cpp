/*
 * Encodes a finished Listing as one JSON object, in a single pass of a RapidJSON writer over a
 * growing buffer. The order of the calls fixes the order of the members, and each key needs
 * exactly one value after it.
 */
#include "lib/listing_json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace pellory {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The explicit length keeps a NUL inside a string from ending it early.
void write_string(JsonWriter& w, const std::string& s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

}  // namespace

std::string listing_json(const Listing& listing) {
  // 1000 folders and images together reserve 64 + 160000 = 160064 bytes; longer names and paths
  // only make the buffer grow.
  rapidjson::StringBuffer buffer;
  // Roughly what each entry takes, so that a large folder is not copied on every growth.
  buffer.Reserve(64 + (listing.folders.size() + listing.entries.size()) * 160);
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("dir");
  write_string(w, listing.dir);
  w.Key("parent");
  if (listing.parent) {
    write_string(w, *listing.parent);
  } else {
    w.Null();
  }
  w.Key("folders");
  w.StartArray();
  for (const auto& f : listing.folders) {
    w.StartObject();
    w.Key("name");
    write_string(w, f.name);
    w.Key("path");
    write_string(w, f.path);
    w.EndObject();
  }
  w.EndArray();
  w.Key("entries");
  w.StartArray();
  for (const auto& e : listing.entries) {
    w.StartObject();
    w.Key("name");
    write_string(w, e.name);
    w.Key("path");
    write_string(w, e.path);
    w.Key("size");
    w.Uint64(e.size);
    w.Key("remote");
    w.Bool(e.remote);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace pellory
