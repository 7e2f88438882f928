// Events held for a page until it subscribes: order, per-name hand-over, the bound.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lib/windows/held_events.h"

namespace pellory {
namespace {

// Checks a bounded queue of named events that is emptied by name or all at once. An event leaves
// the queue when it is taken, and the rest keep their order. Once the queue is full a new event is
// refused, so a caller has to look at the result of holding one. This helper turns the events into
// plain pairs that can be compared and printed.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<HeldEvent>& events) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const HeldEvent& e : events) out.emplace_back(e.name, e.json_payload);
  return out;
}

TEST(HeldEvents, HandedOverPerNameInTheOrderHeldAndOnlyOnce) {
  HeldEvents held;
  ASSERT_TRUE(held.hold("open-file", "\"/a.png\""));
  ASSERT_TRUE(held.hold("other", "1"));
  ASSERT_TRUE(held.hold("open-file", "\"/b.png\""));
  ASSERT_TRUE(held.hold("open-file", "\"/a.png\""));  // the same file twice is two launches

  EXPECT_EQ(
      pairs(held.take("open-file")),
      (std::vector<std::pair<std::string, std::string>>{
          {"open-file", "\"/a.png\""}, {"open-file", "\"/b.png\""}, {"open-file", "\"/a.png\""}}));
  EXPECT_TRUE(held.take("open-file").empty());
  // Names must match in full; a mere beginning of one takes nothing.
  EXPECT_TRUE(held.take("open-fil").empty());
  ASSERT_TRUE(held.hold("open-file", "\"/c.png\""));
  // "other" was passed over by the takes by name and is older than "/c.png", so it comes first.
  EXPECT_EQ(pairs(held.take_all()), (std::vector<std::pair<std::string, std::string>>{
                                        {"other", "1"}, {"open-file", "\"/c.png\""}}));
  EXPECT_EQ(held.size(), 0u);
}

TEST(HeldEvents, ManyLaunchesKeepTheirOrderUpToTheBound) {
  HeldEvents held;
  for (std::size_t i = 0; i < HeldEvents::kLimit; ++i) {
    ASSERT_TRUE(held.hold("open-file", std::to_string(i))) << i;
  }
  // The newcomer is turned away and no older event makes room for it, as the numbers 0 to the
  // limit less one show below.
  EXPECT_FALSE(held.hold("open-file", "one too many"));
  EXPECT_EQ(held.size(), HeldEvents::kLimit);
  const std::vector<HeldEvent> out = held.take("open-file");
  ASSERT_EQ(out.size(), HeldEvents::kLimit);
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].json_payload, std::to_string(i));
  // Taking the events freed their places, so holding works again.
  EXPECT_TRUE(held.hold("open-file", "room again"));
}

}  // namespace
}  // namespace pellory
