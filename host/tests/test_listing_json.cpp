// The listing's wire form, byte for byte: member order, null parent, empty lists, escaping.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fs/fs.h"
#include "lib/folders/content_version.h"
#include "lib/folders/listing.h"
#include "lib/folders/listing_json.h"
#include "lib/folders/normalize_path.h"
#include "temp_tree.h"

namespace pellory {
namespace {

ContentFacts facts_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {static_cast<std::uint64_t>(st.st_size),
          std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
          std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec,
          static_cast<std::uint64_t>(st.st_ino)};
}

TEST(ListingJson, MemberOrderAndEscapingByteForByte) {
  Listing l;
  l.dir = "/p/quote\"back\\slash";
  l.parent = "/p";
  l.folders.push_back({"ctl\x01\x1f\b\f\n\r\t", "/p/ctl\x01\x1f\b\f\n\r\t"});
  l.entries.push_back({"caf\xc3\xa9 \xf0\x9f\x98\x80.png", "/p/caf\xc3\xa9 \xf0\x9f\x98\x80.png",
                       std::numeric_limits<std::uint64_t>::max(), true,
                       std::numeric_limits<std::uint64_t>::max()});
  l.entries.push_back({"a/b</script>.jpg", "/p/a.jpg", 0, false, 0x0123456789abcdefULL});
  const std::string want =
      R"({"dir":"/p/quote\"back\\slash","parent":"/p",)"
      R"("folders":[{"name":"ctl\u0001\u001F\b\f\n\r\t","path":"/p/ctl\u0001\u001F\b\f\n\r\t"}],)"
      "\"entries\":[{\"name\":\"caf\xc3\xa9 \xf0\x9f\x98\x80.png\","
      "\"path\":\"/p/caf\xc3\xa9 \xf0\x9f\x98\x80.png\",\"size\":18446744073709551615,"
      "\"remote\":true,\"v\":\"ffffffffffffffff\"},"
      R"({"name":"a/b</script>.jpg","path":"/p/a.jpg","size":0,"remote":false,)"
      R"("v":"0123456789abcdef"}],)"
      R"("invalidNames":7})";
  l.invalid_names = 7;
  EXPECT_EQ(listing_json(l), want);
}

TEST(ListingJson, NullParentAndEmptyListsAreWrittenNotLeftOut) {
  Listing l;
  l.dir = "/";
  EXPECT_EQ(listing_json(l),
            R"({"dir":"/","parent":null,"folders":[],"entries":[],"invalidNames":0})");
}

// The folder's token is past the page's exact integers (nanoseconds since 1970): it goes as text,
// after the members the page has always had, and only when it is known.
TEST(ListingJson, StampIsTextAndOnlyWhenKnown) {
  Listing l;
  l.dir = "/";
  l.stamp = 1'765'000'000'123'456'789;
  EXPECT_EQ(listing_json(l), R"({"dir":"/","parent":null,"folders":[],"entries":[],)"
                             R"("invalidNames":0,"stamp":"1765000000123456789"})");
  l.stamp = -1;
  EXPECT_EQ(listing_json(l), R"({"dir":"/","parent":null,"folders":[],"entries":[],)"
                             R"("invalidNames":0,"stamp":"-1"})");
}

// The token is read before the entries: a file deleted after the listing leaves the folder's
// token different from the listing's, which is how a watch started later knows it missed it.
TEST(ListingJson, StampChangesWithAnEntryDeletedAfterTheListing) {
  testing::TempTree t;
  t.dir("d");
  t.file("d/a.jpg", "a");
  t.file("d/b.jpg", "b");
  const auto before = build_listing(t.path("d/a.jpg"));
  ASSERT_TRUE(before.ok()) << before.error();
  ASSERT_TRUE(before.value().stamp.has_value());
  EXPECT_EQ(before.value().stamp, fs::folder_stamp(t.path("d")));
  // Folder times move in the kernel's coarse ticks (a few ms): a change within the listing's own
  // tick is not told apart, so this one comes a tick later.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(std::remove(t.path("d/b.jpg").c_str()), 0);
  EXPECT_NE(before.value().stamp, fs::folder_stamp(t.path("d")));
  // A folder that is gone has no token, and so lists nothing and stamps nothing.
  EXPECT_FALSE(build_listing(t.path("nowhere/x.jpg")).ok());
}

TEST(ListingJson, EmbeddedNulIsEscapedNotCut) {
  Listing l;
  l.dir = std::string("a\0b", 3);
  l.parent = "";
  EXPECT_EQ(listing_json(l),
            R"({"dir":"a\u0000b","parent":"","folders":[],"entries":[],"invalidNames":0})");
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

  const std::string file = t.path("d/q\"b\\s\n\x01\xc3\xa9.png");
  const auto r = list_images(file);
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string want = "{\"dir\":\"" + dir + "\",\"parent\":\"" + parent +
                           "\",\"folders\":[{\"name\":\"sub \\\"x\\\"\",\"path\":\"" + dir +
                           "/sub \\\"x\\\"\"}],\"entries\":[{\"name\":\"q\\\"b\\\\s\\n\\u0001"
                           "\xc3\xa9.png\",\"path\":\"" +
                           dir +
                           "/q\\\"b\\\\s\\n\\u0001\xc3\xa9.png\",\"size\":3,\"remote\":false,"
                           "\"v\":\"" +
                           content_version_text(content_version(facts_of(file))) +
                           "\"}],\"invalidNames\":0,\"stamp\":\"" +
                           std::to_string(fs::folder_stamp(dir).value()) + "\"}";
  EXPECT_EQ(r.value(), want);

  // And it parses back to the same names.
  rapidjson::Document doc;
  doc.Parse(r.value().c_str(), r.value().size());
  ASSERT_FALSE(doc.HasParseError());
  EXPECT_EQ(std::string(doc["entries"][0]["name"].GetString()), "q\"b\\s\n\x01\xc3\xa9.png");
}

// The command writes JSON while it enumerates; build_listing gathers the same listing. Both must
// agree entry for entry, in the same order.
TEST(ListingJson, CommandAnswerMatchesTheGatheredListing) {
  testing::TempTree t;
  t.dir("d");
  for (int i = 0; i < 25; ++i) t.file("d/p" + std::to_string(i) + ".png", std::string(i, 'x'));
  for (const char* name : {"a\\b.gif", "tab\there.jpg", "skip.txt", ".dot.webp"}) {
    t.file(std::string("d/") + name, "12");
  }
  for (const char* name : {"one", "two \"2\"", ".hidden"}) t.dir(std::string("d/") + name);
  t.file("d/\xff.png", "1");

  const auto gathered = build_listing(t.path("d"));
  const auto answer = list_images(t.path("d"));
  ASSERT_TRUE(gathered.ok() && answer.ok());
  const Listing& l = gathered.value();
  rapidjson::Document doc;
  doc.Parse(answer.value().c_str(), answer.value().size());
  ASSERT_FALSE(doc.HasParseError());
  EXPECT_EQ(std::string(doc["dir"].GetString()), l.dir);
  ASSERT_TRUE(doc["parent"].IsString());
  EXPECT_EQ(std::string(doc["parent"].GetString()), l.parent.value_or("<none>"));
  ASSERT_EQ(doc["folders"].Size(), l.folders.size());
  for (rapidjson::SizeType i = 0; i < doc["folders"].Size(); ++i) {
    EXPECT_EQ(std::string(doc["folders"][i]["name"].GetString()), l.folders[i].name);
    EXPECT_EQ(std::string(doc["folders"][i]["path"].GetString()), l.folders[i].path);
  }
  ASSERT_EQ(doc["entries"].Size(), l.entries.size());
  ASSERT_EQ(l.entries.size(), 28u);
  for (rapidjson::SizeType i = 0; i < doc["entries"].Size(); ++i) {
    const auto& e = doc["entries"][i];
    EXPECT_EQ(std::string(e["name"].GetString()), l.entries[i].name);
    EXPECT_EQ(std::string(e["path"].GetString()), l.entries[i].path);
    EXPECT_EQ(e["size"].GetUint64(), l.entries[i].size);
    EXPECT_EQ(e["remote"].GetBool(), l.entries[i].remote);
    EXPECT_EQ(std::string(e["v"].GetString()), content_version_text(l.entries[i].version));
  }
  EXPECT_EQ(doc["invalidNames"].GetUint64(), 1u);
  EXPECT_EQ(l.invalid_names, 1u);
  EXPECT_EQ(answer.value(), listing_json(l));
}

}  // namespace
}  // namespace pellory

namespace pellory {
namespace {

// The answer comes in the page's order, whatever order the folder enumerates in.
TEST(ListingJson, NamesComeInThePagesOrder) {
  testing::TempTree t;
  t.dir("d");
  for (const char* name : {"img10.png", "img9.png", "IMG1.png", "a.png", "_b.png", "img01.png"}) {
    t.file(std::string("d/") + name, "z");
  }
  for (const char* name : {"sub10", "sub9", "Sub1"}) t.dir(std::string("d/") + name);
  const auto answer = list_images(t.path("d"));
  ASSERT_TRUE(answer.ok());
  rapidjson::Document doc;
  doc.Parse(answer.value().c_str(), answer.value().size());
  ASSERT_FALSE(doc.HasParseError());
  auto names = [&](const char* member) {
    std::vector<std::string> out;
    for (const auto& e : doc[member].GetArray()) out.emplace_back(e["name"].GetString());
    return out;
  };
  const auto entries = names("entries");
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 2),
            (std::vector<std::string>{"_b.png", "a.png"}));
  // IMG1 and img01 compare equal: either order is the page's.
  EXPECT_EQ(std::set<std::string>(entries.begin() + 2, entries.begin() + 4),
            (std::set<std::string>{"IMG1.png", "img01.png"}));
  EXPECT_EQ(std::vector<std::string>(entries.begin() + 4, entries.end()),
            (std::vector<std::string>{"img9.png", "img10.png"}));
  EXPECT_EQ(names("folders"), (std::vector<std::string>{"Sub1", "sub9", "sub10"}));
}

}  // namespace
}  // namespace pellory
