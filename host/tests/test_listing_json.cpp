// The listing's wire form, byte for byte: member order, null parent, empty lists, escaping.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <limits>
#include <string>

#include "lib/listing.h"
#include "lib/listing_json.h"
#include "lib/normalize_path.h"
#include "test_listing_tree.h"

namespace pellory {
namespace {

TEST(ListingJson, MemberOrderAndEscapingByteForByte) {
  Listing l;
  l.dir = "/p/quote\"back\\slash";
  l.parent = "/p";
  l.folders.push_back({"ctl\x01\x1f\b\f\n\r\t", "/p/ctl\x01\x1f\b\f\n\r\t"});
  l.entries.push_back({"caf\xc3\xa9 \xf0\x9f\x98\x80.png", "/p/caf\xc3\xa9 \xf0\x9f\x98\x80.png",
                       std::numeric_limits<std::uint64_t>::max(), true});
  l.entries.push_back({"a/b</script>.jpg", "/p/a.jpg", 0, false});
  const std::string want =
      R"({"dir":"/p/quote\"back\\slash","parent":"/p",)"
      R"("folders":[{"name":"ctl\u0001\u001F\b\f\n\r\t","path":"/p/ctl\u0001\u001F\b\f\n\r\t"}],)"
      "\"entries\":[{\"name\":\"caf\xc3\xa9 \xf0\x9f\x98\x80.png\","
      "\"path\":\"/p/caf\xc3\xa9 \xf0\x9f\x98\x80.png\",\"size\":18446744073709551615,"
      "\"remote\":true},"
      R"({"name":"a/b</script>.jpg","path":"/p/a.jpg","size":0,"remote":false}]})";
  EXPECT_EQ(listing_json(l), want);
}

TEST(ListingJson, NullParentAndEmptyListsAreWrittenNotLeftOut) {
  Listing l;
  l.dir = "/";
  EXPECT_EQ(listing_json(l), R"({"dir":"/","parent":null,"folders":[],"entries":[]})");
}

TEST(ListingJson, EmbeddedNulIsEscapedNotCut) {
  Listing l;
  l.dir = std::string("a\0b", 3);
  l.parent = "";
  EXPECT_EQ(listing_json(l), R"({"dir":"a\u0000b","parent":"","folders":[],"entries":[]})");
}

// A real folder through the whole command: what the page parses is exactly this text.
TEST(ListingJson, ListImagesEndToEnd) {
  testing::TempTree t;
  t.dir("d");
  t.dir("d/sub \"x\"");
  t.file("d/q\"b\\s\n\x01\xc3\xa9.png", "abc");
  const std::string dir = normalize_path(t.path("d"));
  const std::string parent = normalize_path(t.root());
  ASSERT_EQ(dir.find_first_of("\"\\"), std::string::npos) << "the fixture path needs escaping";

  const auto r = list_images(t.path("d/q\"b\\s\n\x01\xc3\xa9.png"));
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string want = "{\"dir\":\"" + dir + "\",\"parent\":\"" + parent +
                           "\",\"folders\":[{\"name\":\"sub \\\"x\\\"\",\"path\":\"" + dir +
                           "/sub \\\"x\\\"\"}],\"entries\":[{\"name\":\"q\\\"b\\\\s\\n\\u0001"
                           "\xc3\xa9.png\",\"path\":\"" +
                           dir +
                           "/q\\\"b\\\\s\\n\\u0001\xc3\xa9.png\",\"size\":3,\"remote\":false}]}";
  EXPECT_EQ(r.value(), want);

  // And it parses back to the same names.
  rapidjson::Document doc;
  doc.Parse(r.value().c_str(), r.value().size());
  ASSERT_FALSE(doc.HasParseError());
  EXPECT_EQ(std::string(doc["entries"][0]["name"].GetString()), "q\"b\\s\n\x01\xc3\xa9.png");
}

}  // namespace
}  // namespace pellory
