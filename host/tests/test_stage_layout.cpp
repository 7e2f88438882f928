// Where the page shows its start-up picture, as the host works it out: the frame read from the
// style sheet, the stage of a view, the rendition box the page will ask for and the fitted place.
#include <gtest/gtest.h>

#include <string>

#include "lib/app/embedded_page.h"
#include "lib/app/page_resources.h"
#include "lib/windows/stage_layout.h"

namespace pellory {
namespace {

TEST(StageLayout, TheFrameComesFromTheStyleSheetOrNotAtAll) {
  struct Case {
    const char* css;
    std::optional<StageFrame> frame;
  };
  const Case cases[] = {
      {":root {\n  --toolbar-h: 40px;\n  --status-h: 26px;\n  --sidebar-w: 280px;\n}",
       {{40, 26, 280}}},
      // Spacing, and the last declaration of a block without its semicolon.
      {":root{--toolbar-h :  0px;--status-h:26px;--sidebar-w:300px}", {{0, 26, 300}}},
      // A longer name that ends in ours is not ours; the real one follows.
      {":root { --x-toolbar-h: 99px; --toolbar-h: 40px; --status-h: 26px; --sidebar-w: 280px; }",
       {{40, 26, 280}}},
      // Uses of a property are not its declaration.
      {"a { height: var(--toolbar-h); } :root { --toolbar-h: 41px; --status-h: 1px; --sidebar-w: "
       "2px; }",
       {{41, 1, 2}}},
      // Anything the host cannot be sure of turns its picture off.
      {":root { --toolbar-h: 40px; --status-h: 26px; }", std::nullopt},
      {":root { --toolbar-h: 2.5rem; --status-h: 26px; --sidebar-w: 280px; }", std::nullopt},
      {":root { --toolbar-h: 40.5px; --status-h: 26px; --sidebar-w: 280px; }", std::nullopt},
      {":root { --toolbar-h: calc(40px); --status-h: 26px; --sidebar-w: 280px; }", std::nullopt},
      {":root { --toolbar-h: 40px 2px; --status-h: 26px; --sidebar-w: 280px; }", std::nullopt},
      {":root { --toolbar-h: -40px; --status-h: 26px; --sidebar-w: 280px; }", std::nullopt},
      {":root { --toolbar-h: 40px; --status-h: 26px; --sidebar-w: 280px", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stage_frame_from_css(c.css), c.frame) << c.css;
  }
}

// The page as shipped: a renamed property or a unit changed to rem must fail here, not leave
// the host drawing its picture in the wrong place.
TEST(StageLayout, TheShippedStyleSheetGivesTheFrame) {
  const PageResponse css = PageResources(shipped_page()).serve("/style.css", "");
  ASSERT_EQ(css.status, 200);
  const auto frame = stage_frame_from_css(css.body);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, (StageFrame{40, 26, 280}));
}

TEST(StageLayout, TheStageAndTheBoxThePageAsksFor) {
  const StageFrame frame{40, 26, 280};
  struct Case {
    ImageSize view;
    int scale;
    LayoutRect stage;
    ImageSize box;
  };
  const Case cases[] = {
      {{1280, 820}, 1, {0, 40, 1000, 754}, {1000, 754}},
      {{1280, 820}, 2, {0, 40, 1000, 754}, {2000, 1508}},
      {{1920, 1080}, 1, {0, 40, 1640, 1014}, {1640, 1014}},
      // Narrower than the side panel, lower than the bars: no stage at all.
      {{200, 50}, 1, {0, 40, 0, 0}, {0, 0}},
      // A scale below one is taken as one, as the page takes a missing ratio.
      {{381, 167}, 0, {0, 40, 101, 101}, {101, 101}},
      // Never a side the renditions refuse.
      {{9000, 9066}, 2, {0, 40, 8720, 9000}, {16384, 16384}},
  };
  for (const Case& c : cases) {
    const LayoutRect stage = stage_in(c.view, frame);
    EXPECT_EQ(stage, c.stage) << c.view.width << "x" << c.view.height;
    EXPECT_EQ(stage_box(stage, c.scale), c.box)
        << c.view.width << "x" << c.view.height << " @" << c.scale;
  }
}

TEST(StageLayout, APictureIsFittedCentredAndNeverEnlarged) {
  const LayoutRect stage{0, 40, 1000, 754};
  struct Case {
    ImageSize natural;
    LayoutRect place;
  };
  const Case cases[] = {
      // Width limits: the height is fractional and so is the top, as in the page.
      {{6000, 4000}, {0, 40 + (754 - 4000.0 / 6) / 2, 1000, 4000.0 / 6}},
      // Height limits.
      {{4000, 6000}, {(1000 - 754 * 4000.0 / 6000) / 2, 40, 754 * 4000.0 / 6000, 754}},
      // Exactly the stage, and smaller: as it is, centred.
      {{1000, 754}, {0, 40, 1000, 754}},
      {{300, 200}, {350, 40 + 277, 300, 200}},
      // A sliver keeps its thickness below one pixel.
      {{30000, 1}, {0, 40 + (754 - 1000.0 / 30000) / 2, 1000, 1000.0 / 30000}},
  };
  for (const Case& c : cases) {
    const LayoutRect got = fitted_on(stage, c.natural);
    EXPECT_NEAR(got.x, c.place.x, 1e-9) << c.natural.width << "x" << c.natural.height;
    EXPECT_NEAR(got.y, c.place.y, 1e-9) << c.natural.width << "x" << c.natural.height;
    EXPECT_NEAR(got.width, c.place.width, 1e-9) << c.natural.width << "x" << c.natural.height;
    EXPECT_NEAR(got.height, c.place.height, 1e-9) << c.natural.width << "x" << c.natural.height;
  }
  // Nothing to place: no size, or no stage.
  EXPECT_EQ(fitted_on(stage, {0, 10}), LayoutRect{});
  EXPECT_EQ(fitted_on({0, 40, 0, 0}, {6000, 4000}), LayoutRect{});
}

}  // namespace
}  // namespace pellory
