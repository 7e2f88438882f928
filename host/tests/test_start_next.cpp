// The start-up image's next in its folder: which entry it is, and that only the first listing
// after the start-up file is known decides.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/app/start_next.h"

namespace pellory {
namespace {

// Names ending in "~" stand for remote files (the "~" is not part of the name).
std::vector<ImageEntry> entries(std::initializer_list<const char*> names) {
  std::vector<ImageEntry> out;
  for (std::string n : names) {
    const bool remote = n.ends_with('~');
    if (remote) n.pop_back();
    out.push_back({n, "/d/" + n, 1, remote});
  }
  return out;
}

TEST(StartNext, TheEntryAfterTheStartWrappingRound) {
  struct Case {
    std::vector<ImageEntry> listed;
    const char* name;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {entries({"a.jpg", "b.jpg", "c.jpg"}), "a.jpg", "/d/b.jpg"},
      {entries({"a.jpg", "b.jpg", "c.jpg"}), "c.jpg", "/d/a.jpg"},  // stepping wraps round
      {entries({"a.jpg"}), "a.jpg", std::nullopt},                  // alone: no next
      {entries({"a.jpg", "b.jpg"}), "x.jpg", std::nullopt},         // not listed
      {entries({}), "a.jpg", std::nullopt},
      // A remote next is read only when the page asks, under its setting.
      {entries({"a.jpg", "cloud.png~", "c.jpg"}), "a.jpg", std::nullopt},
      {entries({"a.jpg~", "b.jpg"}), "b.jpg", std::nullopt},
      {entries({"a.jpg~", "b.jpg", "c.jpg"}), "a.jpg", "/d/b.jpg"},
      // Names compare whole and by case, as the listing's paths do here.
      {entries({"A.jpg", "a.jpg.jpg", "a.jpg"}), "a.jpg", "/d/A.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(next_entry(c.listed, c.name), c.want);
  }
}

TEST(StartNext, OnlyTheFirstListingAfterTheFileIsKnownDecides) {
  std::vector<std::string> decoded;
  StartNext next;
  Listing other;
  other.entries = entries({"a.jpg", "b.jpg"});
  next.listed(other);  // before the file is known: nothing
  next.expect("/d/b.jpg", [&](const std::string& p) { decoded.push_back(p); });
  next.expect("/d/a.jpg", [&](const std::string& p) { decoded.push_back("second " + p); });
  Listing first;
  first.entries = entries({"a.jpg", "b.jpg", "c.jpg"});
  next.listed(first);
  next.listed(first);
  EXPECT_EQ(decoded, std::vector<std::string>{"/d/c.jpg"});
}

}  // namespace
}  // namespace pellory
