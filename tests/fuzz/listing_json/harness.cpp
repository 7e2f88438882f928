// The listing's wire form: whatever the names and paths hold, the text parses as JSON and gives
// back every name, path, size, flag and content version in order.
#include <rapidjson/document.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../fuzz_check.h"
#include "lib/folders/content_version.h"
#include "lib/folders/listing_json.h"

using namespace pellory;

namespace {

bool same(const rapidjson::Value& v, const std::string& s) {
  return v.IsString() && std::string(v.GetString(), v.GetStringLength()) == s;
}

// The first eight bytes as a little-endian number.
std::uint64_t fuzz_le64(const std::uint8_t* data) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | data[i];
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Fields: dir, parent, then name/path pairs; a pair whose name starts with "/" is a folder.
  // Names the listing would skip (not UTF-8) still must not break the text.
  std::vector<std::string> f = fuzz::fields(fuzz::bytes(data, size));
  if (f.size() < 2) return 0;
  const std::string dir = f[0];
  const std::optional<std::string> parent =
      f[1] == "-" ? std::nullopt : std::optional<std::string>(f[1]);
  struct Item {
    std::string name, path;
    std::uint64_t size;
    bool remote;
  };
  std::vector<Item> folders, entries;
  ListingJsonWriter writer;
  for (std::size_t i = 2; i + 1 < f.size(); i += 2) {
    if (f[i].starts_with("/")) {
      folders.push_back({f[i].substr(1), f[i + 1], 0, false});
      writer.folder(folders.back().name, folders.back().path);
    } else {
      std::uint64_t bits = 0;
      std::memcpy(&bits, f[i + 1].data(), std::min(sizeof bits, f[i + 1].size()));
      entries.push_back({f[i], f[i + 1], bits, (bits & 1) != 0});
      writer.image(entries.back().name, entries.back().path, bits, (bits & 1) != 0, ~bits);
    }
  }
  // The count of names left out rides along whole, whatever its size.
  const std::uint64_t invalid = size >= 8 ? fuzz_le64(data) : size;
  const std::string text = writer.finish(dir, parent, invalid);

  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  FUZZ_CHECK(!doc.HasParseError() && doc.IsObject());
  FUZZ_CHECK(doc.MemberCount() == 5);
  FUZZ_CHECK(doc["invalidNames"].IsUint64() && doc["invalidNames"].GetUint64() == invalid);
  FUZZ_CHECK(same(doc["dir"], dir));
  FUZZ_CHECK(parent ? same(doc["parent"], *parent) : doc["parent"].IsNull());
  const auto& fs = doc["folders"];
  const auto& es = doc["entries"];
  FUZZ_CHECK(fs.IsArray() && fs.Size() == folders.size());
  FUZZ_CHECK(es.IsArray() && es.Size() == entries.size());
  for (rapidjson::SizeType i = 0; i < fs.Size(); ++i) {
    FUZZ_CHECK(same(fs[i]["name"], folders[i].name) && same(fs[i]["path"], folders[i].path));
  }
  for (rapidjson::SizeType i = 0; i < es.Size(); ++i) {
    FUZZ_CHECK(same(es[i]["name"], entries[i].name) && same(es[i]["path"], entries[i].path));
    FUZZ_CHECK(es[i]["size"].IsUint64() && es[i]["size"].GetUint64() == entries[i].size);
    FUZZ_CHECK(es[i]["remote"].IsBool() && es[i]["remote"].GetBool() == entries[i].remote);
    FUZZ_CHECK(same(es[i]["v"], content_version_text(~entries[i].size)));
  }
  return 0;
}
