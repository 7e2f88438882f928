// Input kept for a page that is not ready: order, folded motions, the bound, holding again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/windows/input_hold.h"

namespace pellory {
namespace {

// One call to hold(): the event text and the kind that decides whether it may fold.
struct Step {
  std::string event;
  InputKind kind;
};

constexpr InputKind M = InputKind::Motion;
constexpr InputKind O = InputKind::Other;

TEST(InputHold, KeepsWhatComesInOrderFoldingOnlyMotionsThatFollowAMotion) {
  struct Case {
    const char* name;
    std::vector<Step> in;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {"keys", {{"Right", O}, {"Right", O}, {"Left", O}}, {"Right", "Right", "Left"}},
      {"a drag keeps its last place between press and release",
       {{"press", O}, {"m1", M}, {"m2", M}, {"m3", M}, {"release", O}},
       {"press", "m3", "release"}},
      {"motions apart stay apart", {{"m1", M}, {"key", O}, {"m2", M}}, {"m1", "key", "m2"}},
      {"wheel notches are never folded", {{"up", O}, {"up", O}, {"up", O}}, {"up", "up", "up"}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    // A fresh hold per case, so a motion left at the end of one case cannot fold into the next.
    InputHold<std::string> hold;
    // A folded motion also returns true: in the drag case all five calls succeed, yet only three
    // events come out.
    for (const Step& s : c.in) EXPECT_TRUE(hold.hold(s.event, s.kind)) << c.name;
    EXPECT_EQ(hold.release(), c.out) << c.name;
    EXPECT_EQ(hold.size(), 0u) << c.name;
  }
}

TEST(InputHold, OnceReleasedInputGoesOnUntilHeldAgain) {
  InputHold<std::string> hold;
  // A new hold starts out holding, with no call needed to begin.
  ASSERT_TRUE(hold.holding());
  ASSERT_TRUE(hold.hold("a", O));
  EXPECT_EQ(hold.release(), std::vector<std::string>{"a"});
  EXPECT_FALSE(hold.holding());
  EXPECT_FALSE(hold.hold("b", O));  // the page is ready: the caller passes it on
  // The refused "b" was not stored, so a second release has nothing to give.
  EXPECT_TRUE(hold.release().empty());

  hold.hold_again();  // the page reloads after its process ended
  ASSERT_TRUE(hold.hold("c", M));
  ASSERT_TRUE(hold.hold("d", O));
  EXPECT_EQ(hold.release(), (std::vector<std::string>{"c", "d"}));
}

TEST(InputHold, StopsKeepingAtTheBoundButStillFoldsMotionIntoAKeptMotion) {
  InputHold<int> hold;
  // Fills all places but one with 0 to kLimit - 2, leaving the last for the motion below.
  for (std::size_t i = 0; i + 1 < InputHold<int>::kLimit; ++i) {
    ASSERT_TRUE(hold.hold(static_cast<int>(i), O));
  }
  ASSERT_TRUE(hold.hold(-1, M));  // the last place
  EXPECT_TRUE(hold.hold(-2, M));  // folds into it: no new place taken
  // False here means full, not released: the hold is still holding, and an Other event needs a
  // place of its own.
  EXPECT_FALSE(hold.hold(-3, O));
  EXPECT_EQ(hold.size(), InputHold<int>::kLimit);
  const std::vector<int> out = hold.release();
  ASSERT_EQ(out.size(), InputHold<int>::kLimit);
  EXPECT_EQ(out.front(), 0);
  // The last key before the motion is untouched, so the fold replaced only the final place.
  EXPECT_EQ(out[out.size() - 2], static_cast<int>(InputHold<int>::kLimit) - 2);
  EXPECT_EQ(out.back(), -2);
}

// A unique_ptr cannot be copied, so keeping, folding and releasing must all move the event or this
// test does not compile.
TEST(InputHold, HoldsMoveOnlyEvents) {
  InputHold<std::unique_ptr<int>> hold;
  ASSERT_TRUE(hold.hold(std::make_unique<int>(1), M));
  ASSERT_TRUE(hold.hold(std::make_unique<int>(2), M));
  ASSERT_TRUE(hold.hold(std::make_unique<int>(3), O));
  auto out = hold.release();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(*out[0], 2);
  EXPECT_EQ(*out[1], 3);
}

}  // namespace
}  // namespace pellory
