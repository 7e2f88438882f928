#include "lib/folders/listing_json.h"

#include "lib/folders/content_version.h"

namespace pellory {
namespace {

template <typename W>
void write_string(W& w, std::string_view s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

}  // namespace

ListingJsonWriter::ListingJsonWriter() : folders_writer_(folders_), entries_writer_(entries_) {
  folders_writer_.StartArray();
  entries_writer_.StartArray();
}

void ListingJsonWriter::folder(std::string_view name, const std::string& path) {
  auto& w = folders_writer_;
  w.StartObject();
  w.Key("name");
  write_string(w, name);
  w.Key("path");
  write_string(w, path);
  w.EndObject();
}

void ListingJsonWriter::image(std::string_view name, const std::string& path, std::uint64_t size,
                              bool remote, std::uint64_t version) {
  auto& w = entries_writer_;
  w.StartObject();
  w.Key("name");
  write_string(w, name);
  w.Key("path");
  write_string(w, path);
  w.Key("size");
  w.Uint64(size);
  w.Key("remote");
  w.Bool(remote);
  w.Key("v");
  write_string(w, content_version_text(version));
  w.EndObject();
}

std::string ListingJsonWriter::finish(const std::string& dir,
                                      const std::optional<std::string>& parent,
                                      std::uint64_t invalid_names,
                                      std::optional<std::int64_t> stamp) {
  folders_writer_.EndArray();
  entries_writer_.EndArray();
  // Everything up to the entries, whose array is then appended once, without re-encoding.
  rapidjson::StringBuffer head;
  rapidjson::Writer<rapidjson::StringBuffer> w(head);
  w.StartObject();
  w.Key("dir");
  write_string(w, dir);
  w.Key("parent");
  if (parent) {
    write_string(w, *parent);
  } else {
    w.Null();
  }
  w.Key("folders");
  w.RawValue(folders_.GetString(), folders_.GetSize(), rapidjson::kArrayType);
  w.Key("entries");  // the writer puts the ':' before the value, which it does not see here
  std::string out;
  // After the members the page has always had, so that their order stays as it was.
  // The stamp goes as text: nanoseconds since 1970 are past the page's exact integers.
  std::string tail = ",\"invalidNames\":" + std::to_string(invalid_names);
  if (stamp) tail += ",\"stamp\":\"" + std::to_string(*stamp) + "\"";
  tail += '}';
  out.reserve(head.GetSize() + 1 + entries_.GetSize() + tail.size());
  out.append(head.GetString(), head.GetSize());
  out += ':';
  out.append(entries_.GetString(), entries_.GetSize());
  out += tail;
  return out;
}

std::string listing_json(const Listing& listing) {
  ListingJsonWriter writer;
  for (const auto& f : listing.folders) writer.folder(f.name, f.path);
  for (const auto& e : listing.entries) writer.image(e.name, e.path, e.size, e.remote, e.version);
  return writer.finish(listing.dir, listing.parent, listing.invalid_names, listing.stamp);
}

}  // namespace pellory
